// CSAU on hand-made name tables: the links of one author group, and the
// same links from the variant that reads each publication's names once.
#include "app/csau.h"

#include <gtest/gtest.h>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

// One row for af or au; both tables take the same three fields, nr, au and aunr.
struct NameRecord {
  const char* key;
  std::string name;
  int number;
};

// One call of CSAU. The group starts with its bracket but has no closing one, names are separated
// by semicolons, and n is the address number that ends up in csnr.
struct Call {
  const char* key;
  std::string group;
  int n;
};

struct Scenario {
  const char* name;
  std::vector<NameRecord> af;
  std::vector<NameRecord> au;
  std::vector<Call> calls;
};

// Pads or cuts to the 8 bytes of the key: "n1" becomes "n1" and six blanks.
std::string Key(const char* key) { return (std::string(key) + "        ").substr(0, 8); }

// Leaves the table open in its area with the index built over all rows, since CSAU searches these
// areas. No rows give an empty table with an index.
void Fill(WorkAreas& db, int area, const std::string& table, const std::vector<NameRecord>& rows,
          const char* index, const char* key_text) {
  db.DBSELECTAREA(area);
  db.DBUSEAREA(table);
  for (const NameRecord& r : rows) {
    db.DBAPPEND();
    db.Put("nr", r.key);
    db.Put("au", r.name);
    db.Put("aunr", Number::Int(r.number));
  }
  db.DBCREATEINDEX(index, key_text);
}

// The links (nr, afnr, csnr) that the calls make, with or without the
// publication's names kept.
std::vector<std::string> Links(const Scenario& s, bool keep_names) {
  TestRuntime t;
  t.Run([](Runtime& rt) { GENERATE(rt); });
  WorkAreas& db = t.db;
  db.DBSELECTAREA(3);
  db.DBUSEAREA("csau");
  Fill(db, 8, "af", s.af, "au8", "au");
  Fill(db, 9, "au", s.au, "au9", "upper(au)");
  PublicationNames names;
  // Has to come after both tables are filled, as it reads the names from them. The same object
  // then serves all calls.
  if (keep_names) names.SurveyNames(db);
  for (const Call& c : s.calls) {
    if (keep_names) {
      CSAU(t.rt, c.group, Key(c.key), c.n, names);
    } else {
      CSAU(t.rt, c.group, Key(c.key), c.n);
    }
    // Both variants must leave area 5 selected, also after a call that links nothing; Fill last
    // selected area 9.
    EXPECT_EQ(db.current_area(), 5);
  }
  // Closed first because ReadDbf reads the file itself, not the open work area.
  db.DBCLOSEALL();
  const DbfTable csau = ReadDbf(t.fs, "csau");
  std::vector<std::string> out;
  for (size_t i = 0; i < csau.size(); ++i) {
    out.push_back(csau.Text(i, "nr") + " " + csau.Text(i, "afnr") + " " + csau.Text(i, "csnr"));
  }
  return out;
}

TEST(CsauTest, LinksTheNamesOfTheSamePublication) {
  const Scenario s = {
      "shared names",
      {{"n1", "Smith, J", 1},
       {"n1", "Jones, B", 2},
       {"n2", "Smith, J", 1},
       {"n2", "Smith, J", 2},
       {"n2", "Kim, Jonathan", 3},
       {"n3", "Smith, John", 1},
       {"n5", "Smith, J", 4}},
      {{"n1", "SMITH, J", 1}, {"n2", "KIM, JO", 1}, {"n3", "Kim, Jo", 1}, {"n4", "LEE, KA", 2}},
      {{"n1", "[Smith, J; Jones, B", 1},
       {"n1", "[Jones, B ;  Smith, J", 2},
       {"n2", "[Smith, J; Kim, Jong", 1},
       {"n3", "[Smith, J", 2},             // the name belongs to others only
       {"n3", "[Smith, Jo", 1},            // a longer name begins so: no search in au
       {"n3", "[Kim, Jong", 3},            // au has it only as "Kim, Jo"
       {"n4", "[Lee, Kate; ; Nobody", 1},  // found in au as "LEE, KA"
       {"n5", "[Smith, J", 7},
       {"n5", "", 8}},
  };
  // Links follow the order of names in the group: the second call names Jones first and gives "n1
  // 2 2" before "n1 1 2". Smith, J stands twice in af for n2, so one name gives two links; the
  // next "n2 1 1" is Kim, Jong, found through "KIM, JO" in au.
  const std::vector<std::string> want = {
      "n1 1 1", "n1 2 1", "n1 2 2", "n1 1 2", "n2 1 1", "n2 2 1", "n2 1 1", "n4 2 1", "n5 4 7",
  };
  EXPECT_EQ(Links(s, false), want);
  EXPECT_EQ(Links(s, true), want);
}

// There are no written expectations here: the variant without kept names is the measure for the
// other one, and the test above pins down both.
TEST(CsauTest, BothWaysGiveTheSameLinks) {
  const std::vector<Scenario> scenarios = {
      {"a control byte after a name sorts first",
       {{"n1", "Smith, J\x01", 1}, {"n2", "Smith, J", 1}, {"n3", "Smith, J", 2}},
       {{"n2", "SMITH, J", 1}},
       {{"n2", "[Smith, J", 1}, {"n3", "[Smith, J", 1}, {"n3", "[Smith, J\x01", 2}}},
      {"empty and blank names",
       {{"n1", "", 1}, {"n1", "A, B", 2}, {"n2", "", 1}},
       {{"n1", "", 1}},
       {{"n1", "[", 1}, {"n1", "[;;A, B", 2}, {"n2", "[ ", 1}, {"n3", "[", 1}}},
      {"names at and beyond the key's width, trailing blanks",
       {{"n1", std::string(80, 'W'), 1},
        {"n1", "Lee, A", 2},
        {"n2", std::string(79, 'W') + "V", 1},
        {"n2", "Lee, Ann", 2}},
       {{"n2", "LEE, AN", 1}},
       {{"n1", "[" + std::string(85, 'W'), 1},
        {"n1", "[" + std::string(80, 'W') + "  ", 2},
        {"n1", "[Lee, A  ; Lee", 3},
        {"n2", "[" + std::string(79, 'W'), 1},
        {"n2", "[Lee, A", 2},
        {"n2", "[Lee, An", 3}}},
      {"publications without names in between",
       {{"n2", "X, Y", 1}, {"n7", "X, Y", 1}, {"n9", "X, Y", 3}},
       {},
       {{"n1", "[X, Y", 1},
        {"n2", "[X, Y", 1},
        {"n5", "[X, Y", 1},
        {"n9", "[X, Y", 2},
        {"n10", "[X, Y", 1}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Each side builds its own runtime and tables. The scenarios reach the edges of a search, such
    // as a group name of 85 letters against a stored one of 80, or key n10, which is called last
    // but sorts before n2.
    EXPECT_EQ(Links(s, true), Links(s, false));
  }
}

}  // namespace
}  // namespace wos::testing
