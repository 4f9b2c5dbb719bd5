#include "store/record_block.h"

#include <gtest/gtest.h>

#include <string>

#include "store_fixture.h"

namespace wos::testing {
namespace {

class RecordBlockTest : public StoreTest {
 protected:
  void SetUp() override {
    const std::vector<FieldDef> fields = {
        {"NAME", 'C', 6, 0, 0}, {"N", 'N', 4, 0, 0}, {"X", 'N', 6, 2, 0}, {"NOTE", 'C', 3, 0, 0}};
    Create("byfield", fields);
    Create("block", fields);
  }
};

// The records built in a block and appended at once are the bytes that
// DBAPPEND and a write of each field leave: texts cut and filled, numbers
// in their widths, fields never written blank; over more than one block.
TEST_F(RecordBlockTest, AppendsTheRecordsOfDbappendAndItsWrites) {
  const auto name = [](int i) { return "name-" + std::to_string(i); };  // cut at 6
  ASSERT_TRUE(db.DBUSEAREA("byfield"));
  for (int i = 0; i < 40000; ++i) {
    db.DBAPPEND();
    db.Put("name", name(i));
    db.Put("n", Int(i % 10000));
    if (i % 3 == 0) db.Put("x", Dbl(i % 700 / 7.0, 2));
    if (i % 5 == 0) db.Put("note", "ab");
  }
  db.DBCLOSEAREA();

  db.DBSELECTAREA(2);
  ASSERT_TRUE(db.DBUSEAREA("block"));
  db.DBSELECTAREA(1);
  RecordBlock block(db, 2);
  ASSERT_TRUE(block.ok());
  int appends = 0;
  for (int i = 0; i < 40000; ++i) {
    block.Add();
    EXPECT_TRUE(block.PutText(1, name(i)));
    EXPECT_TRUE(block.PutNumber(2, Int(i % 10000)));
    if (i % 3 == 0) {
      EXPECT_TRUE(block.PutNumber(3, Dbl(i % 700 / 7.0, 2)));
    }
    if (i % 5 == 0) {
      EXPECT_TRUE(block.PutText(4, "ab"));
    }
    if (block.Full()) {
      ASSERT_TRUE(block.AppendTo(db));
      ++appends;
    }
  }
  ASSERT_TRUE(block.AppendTo(db));
  EXPECT_GT(appends, 1);
  EXPECT_EQ(db.current_area(), 1);  // the block's area was selected only for the append
  db.DBCLOSEALL();
  EXPECT_TRUE(errors.raised().empty());
  EXPECT_EQ(fs.GetFile("block.dbf"), fs.GetFile("byfield.dbf"));
}

// A field of the other type or a number too wide is refused; the record is
// then taken out, and the records before it still go to the table.
TEST_F(RecordBlockTest, RefusesWhatTheFieldCannotHold) {
  ASSERT_TRUE(db.DBUSEAREA("block"));
  RecordBlock block(db, 1);
  block.Add();
  EXPECT_TRUE(block.PutText(1, "kept"));
  block.Add();
  EXPECT_FALSE(block.PutText(2, "12"));
  EXPECT_FALSE(block.PutNumber(1, Int(1)));
  EXPECT_FALSE(block.PutNumber(2, Int(12345)));
  block.Drop();
  ASSERT_TRUE(block.AppendTo(db));
  EXPECT_EQ(db.LASTREC(), 1);
  EXPECT_EQ(db.Str("name"), "kept  ");
  EXPECT_TRUE(db.Str("n").empty() || db.Str("n") == "    ");

  RecordBlock none(db, 7);  // nothing open there
  EXPECT_FALSE(none.ok());
}

}  // namespace
}  // namespace wos::testing
