#include <string>
#include <vector>

#include "store/store_fixture.h"

namespace wos::testing {
namespace {

class StrViewTest : public StoreTest {};

// Every field of every record, by name and by position, reads as Str and
// StrAt read it (blanks, numbers and memo texts included); each view is
// compared before the next operation, as its contract allows.
TEST_F(StrViewTest, ViewsReadAsCopiesRead) {
  Create("v", {{"NAME", 'C', 6, 0, 0}, {"N", 'N', 5, 1, 0}, {"TEXT", 'M', 10, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("v"));
  const struct {
    const char* name;
    double n;
    std::string text;
  } kRows[] = {{"ab", 1.5, "a memo"}, {"", -3, ""}, {"sixsix", 123.4, std::string(900, 'x')}};
  for (const auto& r : kRows) {
    db.DBAPPEND();
    db.Put("name", r.name);
    db.Put("n", Dbl(r.n, 1));
    db.Put("text", r.text);
  }
  const std::vector<std::string> kNames = {"name", "N", "Text"};
  for (db.DBGOTOP(); !db.Eof(); db.DBSKIP(1)) {
    for (size_t i = 0; i < kNames.size(); ++i) {
      SCOPED_TRACE(kNames[i] + " at " + std::to_string(db.RECNO()));
      const std::string by_name = db.Str(kNames[i]);
      EXPECT_EQ(db.StrView(kNames[i]), by_name);
      const std::string at = db.StrAt(static_cast<int>(i) + 1);
      EXPECT_EQ(db.StrView(static_cast<int>(i) + 1), at);
    }
  }
  db.DBGOTO(3);
  EXPECT_EQ(db.StrView("text"), std::string(900, 'x'));
  EXPECT_EQ(db.StrView("name"), "sixsix");
  // The phantom record reads as blanks.
  db.DBGOTO(4);
  EXPECT_EQ(db.StrView("name"), std::string(6, ' '));
  EXPECT_TRUE(errors.raised().empty());
}

TEST_F(StrViewTest, MissingFieldsAndAreas) {
  Create("v", {{"A", 'C', 3, 0, 0}});
  EXPECT_EQ(db.StrView("a"), "");  // no table open here: defaults to ""
  EXPECT_EQ(db.StrView(1), "");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"DBCMD/35/2001", "DBCMD/35/2001"}));
  errors.clear();
  ASSERT_TRUE(db.DBUSEAREA("v"));
  db.DBAPPEND();
  db.Put("a", "xyz");
  for (int pos : {0, -1, 2}) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(db.StrView(pos), "");
  }
  EXPECT_TRUE(errors.raised().empty());
  // An unknown name is asked about again on Retry, as Str does.
  errors.Script(ScriptedErrors::Answer::kRetry);
  errors.Script(ScriptedErrors::Answer::kQuit);
  EXPECT_THROW(db.StrView("nosuch"), RunEnd);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"BASE/14/1003", "BASE/14/1003"}));
  EXPECT_EQ(db.StrView(1), "xyz");
}

}  // namespace
}  // namespace wos::testing
