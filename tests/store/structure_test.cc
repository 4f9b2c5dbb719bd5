/*
 * Checks both directions between a table and its description kept as rows of another table:
 * DBCREATE builds fields from rows, DBCOPYXSTRUCT writes rows from fields, and DBCOPYSTRUCT and
 * DBCOPY carry a structure over directly, without or with the records. WriteRows fills the
 * description and closes it, DBCREATE then leaves the new table open in the current area, and
 * FieldList reads its fields from there. Files live in memory, so tests can compare raw bytes once
 * a table is closed.
 */
#include <gtest/gtest.h>

#include <optional>

#include "store/dbf_format.h"
#include "tests/store/store_fixture.h"

namespace wos::testing {
namespace {

// For a C field wider than 255, len holds the low byte of the width and dec the high byte: 1000 is
// given as 232 and 3, since 3 * 256 + 232 = 1000.
struct Row {
  std::string name, type;
  std::optional<int> len, dec;  // nullopt: left blank
};

class StructureTest : public StoreTest {
 protected:
  // Fills the structure table "temp" with `rows`, closed afterwards.
  void WriteRows(const std::vector<Row>& rows) {
    ASSERT_TRUE(db.DBCREATE("temp"));
    for (const Row& r : rows) {
      db.DBAPPEND();
      db.Put("field_name", r.name);
      db.Put("field_type", r.type);
      if (r.len) db.Put("field_len", Int(*r.len));
      if (r.dec) db.Put("field_dec", Int(*r.dec));
    }
    db.DBCLOSEAREA();
  }
  std::vector<std::string> FieldList() {
    std::vector<std::string> out;
    for (const FieldDef& f : *db.Fields()) {
      out.push_back(f.name + " " + f.type + " " + std::to_string(f.width) + " " +
                    std::to_string(f.decimals));
    }
    return out;
  }
};

TEST_F(StructureTest, StructureTableLayout) {
  ASSERT_TRUE(db.DBCREATE("temp"));
  EXPECT_EQ(FieldList(), (std::vector<std::string>{"FIELD_NAME C 10 0", "FIELD_TYPE C 1 0",
                                                   "FIELD_LEN N 3 0", "FIELD_DEC N 3 0"}));
  EXPECT_TRUE(db.Eof());
  EXPECT_EQ(db.LASTREC(), 0);
}

TEST_F(StructureTest, CreateFromRows) {
  // The expected header_length is 34 plus 32 per field, so 66 for one field and 98 for two. The
  // record_length is the deletion flag plus the widths, as in 1 + 210 + 3 = 214. A memo row with a
  // blank length gets width 10.
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<std::string> fields;
    int header_length, record_length;
  } cases[] = {
      {"line table", {{"data", "c", 210, {}}, {"fieldn", "c", 3, {}}},
       {"DATA C 210 0", "FIELDN C 3 0"}, 98, 214},
      {"memo", {{"ab", "m", {}, {}}}, {"AB M 10 0"}, 66, 11},
      {"numeric", {{"v1", "n", 12, 3}}, {"V1 N 12 3"}, 66, 13},
      {"wide character", {{"abstract", "C", 1000 % 256, 1000 / 256}}, {"ABSTRACT C 1000 0"},
       66, 1001},
      {"name cleaned", {{" \t\r\nabc", "n", 4, {}}}, {"ABC N 4 0"}, 66, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRows(c.rows);
    ASSERT_TRUE(db.DBCREATE("data", "temp"));
    EXPECT_EQ(FieldList(), c.fields);
    EXPECT_TRUE(db.Eof());
    db.DBCLOSEAREA();
    const std::string f = fs.GetFile("data.dbf");
    EXPECT_EQ(GetLe16(&f[8]), c.header_length);
    EXPECT_EQ(GetLe16(&f[10]), c.record_length);
    // The type letter follows the first space, like the M in "AB M 10 0". Looking at the first
    // field is enough because the memo case has no other.
    EXPECT_EQ(fs.Exists("data.dbt"), c.fields[0][c.fields[0].find(' ') + 1] == 'M');
    int os = 0;
    // A memo file left from one case could upset the Exists check of the next. The result is
    // ignored, as cases without a memo have nothing to remove.
    fs.Remove("data.dbt", &os);
  }
  EXPECT_TRUE(errors.raised().empty());
}

TEST_F(StructureTest, DeletedRowStillCounts) {
  WriteRows({{"a", "c", 1, {}}, {"b", "c", 2, {}}});
  ASSERT_TRUE(db.DBUSEAREA("temp"));
  db.DBGOTO(1);
  db.DBDELETE();
  db.DBCLOSEAREA();
  ASSERT_TRUE(db.DBCREATE("out", "temp"));
  EXPECT_EQ(FieldList(), (std::vector<std::string>{"A C 1 0", "B C 2 0"}));
}

TEST_F(StructureTest, RefusedRows) {
  const std::vector<Row> cases[] = {
      {{"v", "n", 256, {}}},
      {{"x", "q", 3, {}}},
      {{"x", " ", 3, {}}},
  };
  for (const auto& rows : cases) {
    SCOPED_TRACE(rows[0].type);
    errors.clear();
    WriteRows(rows);
    EXPECT_FALSE(db.DBCREATE("out", "temp"));
    EXPECT_EQ(Raised(), std::vector<std::string>{"DBCMD/1/1014"});
    // A refused create leaves the area empty: neither the new table nor the description stays
    // open.
    EXPECT_FALSE(db.IsOpen());
  }
  errors.clear();
  EXPECT_FALSE(db.DBCREATE("out", "missing"));
  EXPECT_EQ(Raised(), std::vector<std::string>{"DBFNTX/21/1001"});
}

TEST_F(StructureTest, CreateClosesTheCurrentTable) {
  Create("other", {{"A", 'C', 1, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("other"));
  db.DBAPPEND();
  db.Put("a", "x");
  ASSERT_TRUE(db.DBCREATE("temp"));
  db.DBAPPEND();
  db.Put("field_name", "nr");
  db.DBCLOSEAREA();
  // Records start at byte 66 in a table of one field. The record appended before DBCREATE took
  // over the area must be there, followed by the end byte 0x1A.
  EXPECT_EQ(fs.GetFile("other.dbf").substr(66), " x\x1A");
  ASSERT_TRUE(db.DBUSEAREA("temp"));
  EXPECT_EQ(db.LASTREC(), 1);
  EXPECT_EQ(db.Str("field_name"), "nr        ");
}

TEST_F(StructureTest, CopyXStructDescribesTheTable) {
  Create("src", {{"NR", 'C', 8, 0, 0}, {"V1", 'N', 12, 3, 0}, {"AB", 'M', 10, 0, 0},
                 {"WIDE", 'C', 1000, 0, 0}});
  db.DBSELECTAREA(2);
  ASSERT_TRUE(db.DBUSEAREA("src"));
  for (int i = 0; i < 3; ++i) db.DBAPPEND();
  db.DBGOTO(2);
  ASSERT_TRUE(db.DBCOPYXSTRUCT("temp"));
  EXPECT_EQ(db.current_area(), 2);
  EXPECT_EQ(db.RECNO(), 2);
  db.DBSELECTAREA(1);
  EXPECT_FALSE(db.IsOpen());
  ASSERT_TRUE(db.DBUSEAREA("temp"));
  std::vector<std::string> rows;
  db.DBEVAL([&] {
    rows.push_back(db.Str("field_name") + db.Str("field_type") + STR(db.Num("field_len")) +
                   STR(db.Num("field_dec")));
  });
  EXPECT_EQ(rows, (std::vector<std::string>{"NR        C  8  0", "V1        N 12  3",
                                            "AB        M 10  0", "WIDE      C232  3"}));
  // The rows recreate the same fields.
  db.DBCLOSEAREA();
  ASSERT_TRUE(db.DBCREATE("again", "temp"));
  EXPECT_EQ(FieldList(), (std::vector<std::string>{"NR C 8 0", "V1 N 12 3", "AB M 10 0",
                                                   "WIDE C 1000 0"}));
  db.DBCLOSEAREA();
  EXPECT_FALSE(db.DBCOPYXSTRUCT("none"));  // no table in the area
  EXPECT_FALSE(fs.Exists("none.dbf"));
}

TEST_F(StructureTest, CopyStructCreatesEmptyTable) {
  Create("src", {{"NR", 'C', 8, 0, 0}, {"AB", 'M', 10, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("src"));
  db.DBAPPEND();
  ASSERT_TRUE(db.DBCOPYSTRUCT("de"));
  EXPECT_EQ(db.RECNO(), 1);
  EXPECT_FALSE(db.Eof());
  // The size is 34 plus 32 for each of two fields plus the end byte, so the source's record was
  // not copied; the memo file is just its header block.
  EXPECT_EQ(fs.GetFile("de.dbf").size(), 34u + 64 + 1);
  EXPECT_EQ(fs.GetFile("de.dbt").size(), 512u);
}

TEST_F(StructureTest, CopyKeepsDeletedRecordsAndMemoTexts) {
  Create("src", {{"NR", 'C', 3, 0, 0}, {"AB", 'M', 10, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("src"));
  for (int i = 1; i <= 5; ++i) {
    db.DBAPPEND();
    db.Put("nr", "n" + std::to_string(i));
    // Lengths from 200 to 1000 make some texts span two memo blocks, and a letter per record, 'b'
    // to 'f', makes a swapped text show.
    db.Put("ab", std::string(static_cast<size_t>(i) * 200, static_cast<char>('a' + i)));
  }
  for (int64_t r : {2, 4}) {
    db.DBGOTO(r);
    db.DBDELETE();
  }
  // The copy is asked for at record 3 yet takes all five; the source then stands past its end, at
  // 5 + 1 = 6.
  db.DBGOTO(3);
  ASSERT_TRUE(db.DBCOPY("cs1"));
  EXPECT_TRUE(db.Eof());
  EXPECT_EQ(db.RECNO(), 6);
  EXPECT_EQ(db.current_area(), 1);
  db.DBSELECTAREA(2);
  ASSERT_TRUE(db.DBUSEAREA("cs1"));
  EXPECT_EQ(db.LASTREC(), 5);
  int i = 0;
  db.DBEVAL([&] {
    ++i;
    SCOPED_TRACE(i);
    EXPECT_EQ(db.Str("nr"), "n" + std::to_string(i) + " ");
    EXPECT_EQ(db.Deleted(), i == 2 || i == 4);
    EXPECT_EQ(db.Str("ab"), std::string(static_cast<size_t>(i) * 200, static_cast<char>('a' + i)));
  });
  EXPECT_EQ(i, 5);
}

TEST_F(StructureTest, CopyWithoutMemoCopiesBytes) {
  OneFieldTable("src", 4, {"ab", "cd"});
  ASSERT_TRUE(db.DBCOPY("matrix2"));
  db.DBCLOSEAREA();
  const std::string src = fs.GetFile("src.dbf"), copy = fs.GetFile("matrix2.dbf");
  // The first 32 bytes are left out because they include the date of the last update; the record
  // count, at byte 4, is checked on its own.
  EXPECT_EQ(copy.substr(32), src.substr(32));
  EXPECT_EQ(GetLe32(&copy[4]), 2u);
}

}  // namespace
}  // namespace wos::testing
