// The empty tables of the import and their fields.
#include <gtest/gtest.h>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

// Pairs a table name with its expected fields in the form Describe() builds: "NR C 8" is a
// character field NR of width 8. Whole strings are compared in order, so case and field order
// count.
struct Schema {
  const char* table;
  std::vector<std::string> fields;  // "NAME type width"
};

const Schema kSchemas[] = {
    {"data", {"DATA C 210", "FIELDN C 3"}},
    {"au", {"NR C 8", "AU C 80", "AUNR N 4"}},
    {"af", {"NR C 8", "AU C 80", "AUNR N 4"}},
    {"em", {"NR C 8", "AU C 80", "AUNR N 4"}},
    {"cs", {"NR C 8", "CSNR N 6", "CS C 254", "COUNTRY C 80"}},
    {"cr", {"NR C 8", "CR C 254", "RAU C 254", "RPY N 5", "JOURNALCR C 40", "DOI C 90"}},
    {"core", {"NR C 8",   "TI C 254", "SO C 154", "SE C 154", "LA C 10",  "DT C 50",   "AB M 10",
              "SN C 15",  "PU C 50",  "TC N 6",   "BP C 10",  "EP C 10",  "PG C 3",    "J9 C 40",
              "PY C 10",  "PD C 10",  "VL C 10",  "IS C 5",   "UT C 30",  "PMID C 10", "RP C 254",
              "DE C 254", "NREF N 5", "WC C 254", "SC C 254", "ID C 254", "FU C 254",  "FX C 254",
              "Z9 N 6",   "U1 N 6",   "U2 N 6",   "GA C 10",  "CR C 80"}},
    {"csau", {"NR C 8", "AFNR N 6", "CSNR N 6"}},
};

// The strings leave out decimals, so those are checked here: a nonzero count fails the calling
// test, yet the description is still returned.
std::vector<std::string> Describe(const DbfTable& t) {
  std::vector<std::string> out;
  for (const DbfField& f : t.fields) {
    out.push_back(f.name + " " + f.type + " " + std::to_string(f.width));
    EXPECT_EQ(f.decimals, 0) << f.name;
  }
  return out;
}

// An older table of the same name with other fields.
void PutOldTable(TestRuntime& t, const std::string& name) {
  WorkAreas& db = t.db;
  db.DBSELECTAREA(1);
  db.DBCREATE("old");
  db.DBAPPEND();
  // The single record of "old" describes one field, zz of type c and length 5, and the second
  // DBCREATE takes its structure from it.
  db.Put("FIELD_NAME", "zz");
  db.Put("FIELD_TYPE", "c");
  db.Put("FIELD_LEN", Number::Int(5));
  db.DBCREATE(name, "old");
  db.DBAPPEND();
  db.Put("zz", "stale");
  db.DBCLOSEALL();
}

TEST(GenerateTest, CreatesTheEightTablesEmptyWithTheirFields) {
  TestRuntime t;
  // A table that GENERATE failed to replace would show up below through its field zz or its one
  // record.
  for (const Schema& s : kSchemas) PutOldTable(t, s.table);
  t.fs.SetFile("temp.dbf", "not a table");
  ASSERT_EQ(t.Run([](Runtime& rt) { GENERATE(rt); }), 0);
  EXPECT_TRUE(t.errors.raised().empty());
  for (const Schema& s : kSchemas) {
    SCOPED_TRACE(s.table);
    const DbfTable table = ReadDbf(t.fs, s.table);
    ASSERT_TRUE(table.ok) << table.error;
    EXPECT_EQ(Describe(table), s.fields);
    EXPECT_EQ(table.header_count, 0u);
    // 0x83 marks a table with a memo file; among these tables only core has an M field, AB.
    EXPECT_EQ(table.version, std::string(s.table) == "core" ? 0x83 : 0x03);
  }
  // A memo file without texts is just its 512-byte header block.
  EXPECT_EQ(t.fs.GetFile("core.dbt").size(), 512u);
  EXPECT_FALSE(t.fs.Exists("temp.dbf"));
  for (int area = 1; area <= 9; ++area) {
    t.db.DBSELECTAREA(area);
    EXPECT_FALSE(t.db.IsOpen()) << "area " << area;
  }
}

TEST(GenerateTest, TheImportLeavesTheSameFieldsBehind) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record({"AU Smith, J", "TI A title"}))), 0);
  // Only the fields are compared, since the tables may now hold records.
  for (const Schema& s : kSchemas) {
    SCOPED_TRACE(s.table);
    const DbfTable table = ReadDbf(t.fs, s.table);
    ASSERT_TRUE(table.ok) << table.error;
    EXPECT_EQ(Describe(table), s.fields);
  }
}

}  // namespace
}  // namespace wos::testing
