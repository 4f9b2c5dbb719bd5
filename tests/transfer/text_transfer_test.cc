// Fixed-width and delimited transfer between tables and text files, on an
// in-memory file system with scripted error answers.
#include "services/text_transfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/error.h"
#include "services/mem_file_system.h"
#include "services/settings.h"
#include "services/value.h"
#include "store/work_areas.h"
#include "support/scripted_errors.h"

namespace wos {
namespace {

using ::wos::testing::ScriptedErrors;

struct NewField {
  std::string name;
  std::string type;  // "c" or "n"
  int width;
  int decimals;
};

using Row = std::vector<std::string>;  // C fields as text, N fields via VAL

class TextTransferTest : public ::testing::Test {
 protected:
  // Creates `name` with the given fields through a structure table; the new
  // table is open in the current work area.
  void MakeTable(const std::string& name, const std::vector<NewField>& fields) {
    ASSERT_TRUE(db_.DBCREATE("struct"));
    for (const NewField& f : fields) {
      db_.DBAPPEND();
      db_.Put("FIELD_NAME", f.name);
      db_.Put("FIELD_TYPE", f.type);
      db_.Put("FIELD_LEN", Number::Int(f.width));
      db_.Put("FIELD_DEC", Number::Int(f.decimals));
    }
    ASSERT_TRUE(db_.DBCREATE(name, "struct"));
    ASSERT_TRUE(db_.IsOpen());
  }

  // Appends one record; a value goes to an N field as a number.
  void AddRow(const Row& values) {
    db_.DBAPPEND();
    const std::vector<FieldDef>& fields = *db_.Fields();
    for (size_t i = 0; i < values.size() && i < fields.size(); ++i) {
      const int pos = static_cast<int>(i) + 1;
      if (fields[i].type == 'N') {
        db_.PutAt(pos, VAL(values[i]));
      } else {
        db_.PutAt(pos, values[i]);
      }
    }
  }

  // Every record of the current table, C fields as stored (blank-padded).
  std::vector<Row> Records() {
    std::vector<Row> rows;
    for (int64_t r = 1; r <= db_.LASTREC(); ++r) {
      db_.DBGOTO(r);
      Row row;
      for (int pos = 1; pos <= db_.FCOUNT(); ++pos) row.push_back(db_.StrAt(pos));
      rows.push_back(row);
    }
    return rows;
  }

  static std::string Pad(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
  }

  MemFileSystem fs_;
  Settings settings_;
  ScriptedErrors errors_;
  WorkAreas db_{fs_, errors_, settings_};
};

// ---------------------------------------------------------------------------
// Fixed-width export.

TEST_F(TextTransferTest, SdfExportWritesFixedColumnsCrLfAndEndMark) {
  MakeTable("t", {{"name", "c", 5, 0}, {"num", "n", 6, 2}});
  AddRow({"ab", "1.5"});
  AddRow({"abcdefg", "-12.345"});  // the C field keeps 5 bytes; -12.345 -> -12.35
  AddRow({"", "0"});
  ASSERT_TRUE(DBSDFExport(db_, "out.txt"));
  EXPECT_EQ(fs_.GetFile("out.txt"),
            "ab     1.50\r\n"
            "abcde-12.35\r\n"
            "       0.00\r\n"
            "\x1a");
  EXPECT_TRUE(errors_.raised().empty());
}

TEST_F(TextTransferTest, SdfExportDropsDeletedRecordsWithoutEmptyLines) {
  MakeTable("t", {{"name", "c", 3, 0}});
  for (const char* v : {"one", "two", "thr", "fou"}) AddRow({v});
  struct Case {
    std::vector<int64_t> deleted;  // marked in addition to the earlier cases'
    std::string want;
  };
  const std::vector<Case> cases = {
      {{2}, "one\r\nthr\r\nfou\r\n\x1a"},
      {{1, 4}, "thr\r\n\x1a"},
      {{3}, ""},  // no line written: no end mark either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    for (int64_t r : c.deleted) {
      db_.DBGOTO(r);
      db_.DBDELETE();
    }
    ASSERT_TRUE(DBSDFExport(db_, "out.txt"));
    EXPECT_EQ(fs_.GetFile("out.txt"), c.want);
    EXPECT_TRUE(fs_.Exists("out.txt"));
  }
}

TEST_F(TextTransferTest, SdfExportOfEmptyTableCreatesEmptyFile) {
  MakeTable("t", {{"name", "c", 3, 0}});
  fs_.SetFile("out.txt", "old contents");
  ASSERT_TRUE(DBSDFExport(db_, "out.txt"));
  EXPECT_TRUE(fs_.Exists("out.txt"));
  EXPECT_EQ(fs_.GetFile("out.txt"), "");
}

TEST_F(TextTransferTest, SdfExportUsesNamedFieldsInGivenOrderAndLeavesTableAtEnd) {
  MakeTable("t", {{"a", "c", 2, 0}, {"b", "c", 3, 0}, {"c", "n", 3, 0}});
  AddRow({"xy", "pqr", "7"});
  AddRow({"z", "s", "42"});
  db_.DBSELECTAREA(1);
  ASSERT_TRUE(DBSDFExport(db_, "out", {"C", "a"}));  // no extension: ".txt"
  EXPECT_EQ(fs_.GetFile("out.txt"), "  7xy\r\n 42z \r\n\x1a");
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(db_.RECNO(), 3);
  EXPECT_EQ(db_.current_area(), 1);
}

TEST_F(TextTransferTest, SdfExportSkipsMemoFields) {
  MakeTable("t", {{"k", "c", 2, 0}, {"ab", "m", 10, 0}, {"n", "n", 2, 0}});
  AddRow({"n1", "a long memo text", "5"});
  ASSERT_TRUE(DBSDFExport(db_, "out.txt"));
  EXPECT_EQ(fs_.GetFile("out.txt"), "n1 5\r\n\x1a");
}

// "words.txt": one 80-byte line per distinct name in ascending order.
TEST_F(TextTransferTest, SdfExportFollowsUniqueControllingOrder) {
  MakeTable("cs1", {{"nr", "c", 8, 0}, {"country", "c", 80, 0}});
  for (const char* name :
       {"UnivLeiden", "MaxPlanckInst", "UnivLeiden", "", "King'sCollLondon", "MaxPlanckInst"}) {
    AddRow({"n1", name});
  }
  ASSERT_TRUE(db_.DBCREATEINDEX("ucountry", "country", true));
  ASSERT_TRUE(DBSDFExport(db_, "words.txt", {"country"}));
  const std::string want = Pad("", 80) + "\r\n" + Pad("King'sCollLondon", 80) + "\r\n" +
                           Pad("MaxPlanckInst", 80) + "\r\n" + Pad("UnivLeiden", 80) + "\r\n" +
                           "\x1a";
  EXPECT_EQ(fs_.GetFile("words.txt"), want);
  EXPECT_TRUE(db_.Eof());
}

TEST_F(TextTransferTest, ExportCreateFailureReportsAndGivesUp) {
  MakeTable("t", {{"a", "c", 2, 0}});
  AddRow({"xy"});
  int os_code = 0;
  auto holder = fs_.Open("busy.txt", OpenMode::kCreateExclusive, &os_code);
  ASSERT_NE(holder, nullptr);
  struct Case {
    const char* subsystem;
    bool (*run)(WorkAreas&);
  };
  const std::vector<Case> cases = {
      {"SDF", [](WorkAreas& db) { return DBSDFExport(db, "busy.txt"); }},
      {"DELIM", [](WorkAreas& db) { return DBDELIMExport(db, "busy.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsystem);
    errors_.clear();
    errors_.Script(ScriptedErrors::Answer::kRetry);
    errors_.Script(ScriptedErrors::Answer::kDefault);
    EXPECT_FALSE(c.run(db_));
    ASSERT_EQ(errors_.raised().size(), 2u);  // first try, then the retry
    const ErrorInfo& e = errors_.raised()[0];
    EXPECT_EQ(e.subsystem, c.subsystem);
    EXPECT_EQ(e.gencode, kErrCreate);
    EXPECT_EQ(e.subcode, 1004);
    EXPECT_EQ(e.filename, "busy.txt");
    EXPECT_EQ(e.os_code, kOsSharingViolation);
    EXPECT_TRUE(e.can_retry);
    EXPECT_TRUE(e.can_default);
  }
}

TEST_F(TextTransferTest, ExportWriteFailureRaisesWriteError) {
  MakeTable("t", {{"a", "c", 50, 0}});
  for (int i = 0; i < 10; ++i) AddRow({"some text"});
  db_.DBGOTOP();  // commit the records before the disk fills
  fs_.SetWriteBudget(100);
  EXPECT_THROW(DBSDFExport(db_, "full.txt"), RunEnd);  // Quit: no retry, no default
  fs_.SetWriteBudget(-1);
  ASSERT_EQ(errors_.raised().size(), 1u);
  const ErrorInfo& e = errors_.raised()[0];
  EXPECT_EQ(e.subsystem, "SDF");
  EXPECT_EQ(e.gencode, kErrWrite);
  EXPECT_EQ(e.subcode, 1011);
  EXPECT_EQ(e.filename, "full.txt");
  EXPECT_FALSE(e.can_retry);
  EXPECT_FALSE(e.can_default);
}

TEST_F(TextTransferTest, TransferWithoutOpenTableRaisesWorkareaNotInUse) {
  db_.DBSELECTAREA(4);
  struct Case {
    const char* what;
    bool (*run)(WorkAreas&);
  };
  const std::vector<Case> cases = {
      {"sdf export", [](WorkAreas& db) { return DBSDFExport(db, "a.txt"); }},
      {"sdf import", [](WorkAreas& db) { return DBSDFImport(db, "a.txt"); }},
      {"delim export", [](WorkAreas& db) { return DBDELIMExport(db, "a.txt"); }},
  };
  fs_.SetFile("a.txt", "line\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    EXPECT_FALSE(c.run(db_));
    ASSERT_EQ(errors_.raised().size(), 1u);
    EXPECT_EQ(errors_.raised()[0].subsystem, "DBCMD");
    EXPECT_EQ(errors_.raised()[0].gencode, kErrNotInUse);
    EXPECT_EQ(errors_.raised()[0].subcode, 2001);
  }
  EXPECT_EQ(fs_.GetFile("a.txt"), "line\r\n");
}

// ---------------------------------------------------------------------------
// Delimited export.

TEST_F(TextTransferTest, DelimExportFormatsEachFieldKind) {
  MakeTable("t", {{"name", "c", 10, 0}, {"v", "n", 12, 3}});
  struct Case {
    std::string name;
    std::string number;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ab", "0", "\"ab\",0.000"},
      {"", "-0.5", "\"\",-0.500"},
      {"  lead", "12", "\"  lead\",12.000"},
      {"a\"b", "0.3333", "\"a\"b\",0.333"},
      {"exactly10!", "-1.25", "\"exactly10!\",-1.250"},
  };
  std::string want;
  for (const Case& c : cases) {
    AddRow({c.name, c.number});
    want += c.want + "\r\n";
  }
  ASSERT_TRUE(DBDELIMExport(db_, "d.txt"));
  EXPECT_EQ(fs_.GetFile("d.txt"), want + "\x1a");
}

// "matrix.txt": the values of v1, v2, ... with 3 decimals, in record order.
TEST_F(TextTransferTest, DelimExportOfMatrix) {
  MakeTable("matrix", {{"v1", "n", 12, 3}, {"v2", "n", 12, 3}, {"v3", "n", 12, 3}});
  AddRow({"1", "0", "0.333"});
  AddRow({"0.5", "0.5", ""});
  AddRow({"0.999", "1.002", "7"});
  db_.DBGOTO(2);
  db_.DBDELETE();
  ASSERT_TRUE(DBDELIMExport(db_, "matrix.txt"));
  EXPECT_EQ(fs_.GetFile("matrix.txt"), "1.000,0.000,0.333\r\n0.999,1.002,7.000\r\n\x1a");
  EXPECT_TRUE(db_.Eof());
}

TEST_F(TextTransferTest, DelimExportOfEmptyTableCreatesEmptyFile) {
  MakeTable("matrix", {{"v1", "n", 12, 3}});
  ASSERT_TRUE(DBDELIMExport(db_, "matrix.txt"));
  EXPECT_TRUE(fs_.Exists("matrix.txt"));
  EXPECT_EQ(fs_.GetFile("matrix.txt"), "");
}

// ---------------------------------------------------------------------------
// Fixed-width import.

TEST_F(TextTransferTest, SdfImportSplitsLinesAtCrLfOnly) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<Row> want;  // fields (C 5, C 3) as stored
  };
  const std::vector<Case> cases = {
      {"two full lines", "abcdefgh\r\nxy\r\n", {{"abcde", "fgh"}, {"xy   ", "   "}}},
      {"exactly the record width", "12345678\r\n", {{"12345", "678"}}},
      {"last line without CR LF", "a\r\nb", {{"a    ", "   "}, {"b    ", "   "}}},
      {"CR LF and 26 at the end", "a\r\nbc\r\n\x1a", {{"a    ", "   "}, {"bc   ", "   "}}},
      {"26 at the end without CR LF", "a\x1a", {{"a    ", "   "}}},
      {"26 that is not last",
       "a\x1a"
       "b\r\n",
       {{"a\x1a"
         "b  ",
         "   "}}},
      {"two 26 at the end", "a\r\n\x1a\x1a", {{"a    ", "   "}, {"\x1a    ", "   "}}},
      {"empty line", "a\r\n\r\nb\r\n", {{"a    ", "   "}, {"     ", "   "}, {"b    ", "   "}}},
      {"only CR LF", "\r\n", {{"     ", "   "}}},
      {"longer line cut", "abcdefghijk\r\nz\r\n", {{"abcde", "fgh"}, {"z    ", "   "}}},
      {"lone LF kept", "ab\ncd\r\n", {{"ab\ncd", "   "}}},
      {"lone CR kept", "ab\rcd\r\n", {{"ab\rcd", "   "}}},
      {"CR CR LF", "ab\r\r\n", {{"ab\r  ", "   "}}},
      {"CR at the very end", "ab\r", {{"ab\r  ", "   "}}},
      {"LF CR", "ab\n\rcd", {{"ab\n\rc", "d  "}}},
      {"tabs and high bytes", "\t\xff\xfe x\r\n", {{"\t\xff\xfe x", "   "}}},
      {"empty file", "", {}},
      {"only 26", "\x1a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTable("lines", {{"data", "c", 5, 0}, {"fieldn", "c", 3, 0}});
    fs_.SetFile("in.txt", c.file);
    ASSERT_TRUE(DBSDFImport(db_, "in.txt"));
    if (c.want.empty()) {
      EXPECT_TRUE(db_.Eof());
    } else {
      EXPECT_EQ(db_.RECNO(), db_.LASTREC());  // on the last appended record
      EXPECT_FALSE(db_.Eof());
    }
    EXPECT_EQ(Records(), c.want);
  }
  EXPECT_TRUE(errors_.raised().empty());
}

TEST_F(TextTransferTest, SdfImportAppendsAfterExistingRecords) {
  MakeTable("t", {{"a", "c", 4, 0}});
  AddRow({"old"});
  fs_.SetFile("in.txt", "new\r\n");
  ASSERT_TRUE(DBSDFImport(db_, "in"));  // ".txt" added
  EXPECT_EQ(Records(), (std::vector<Row>{{"old "}, {"new "}}));
}

TEST_F(TextTransferTest, SdfImportFillsNumericFieldFromItsColumn) {
  MakeTable("t", {{"a", "c", 2, 0}, {"n", "n", 4, 0}});
  fs_.SetFile("in.txt", "ab  12\r\ncd\r\n");
  ASSERT_TRUE(DBSDFImport(db_, "in.txt"));
  EXPECT_EQ(Records(), (std::vector<Row>{{"ab", "  12"}, {"cd", "    "}}));
}

TEST_F(TextTransferTest, SdfImportOpenFailureReportsAndImportsNothing) {
  MakeTable("t", {{"a", "c", 4, 0}});
  errors_.Script(ScriptedErrors::Answer::kRetry);
  fs_.SetFile("late.txt", "x\r\n");  // still missing under the asked name
  EXPECT_FALSE(DBSDFImport(db_, "missing.txt"));
  ASSERT_EQ(errors_.raised().size(), 2u);
  const ErrorInfo& e = errors_.raised()[0];
  EXPECT_EQ(e.subsystem, "SDF");
  EXPECT_EQ(e.gencode, kErrOpen);
  EXPECT_EQ(e.subcode, 1001);
  EXPECT_EQ(e.filename, "missing.txt");
  EXPECT_EQ(e.os_code, kOsFileNotFound);
  EXPECT_TRUE(e.can_retry);
  EXPECT_TRUE(e.can_default);
  EXPECT_EQ(db_.LASTREC(), 0);
}

// Splits a whole file the plain way, for comparison with the streamed import.
std::vector<Row> SplitWhole(const std::string& file, size_t data_width, size_t tag_width) {
  std::string body = file;
  if (!body.empty() && body.back() == '\x1a') body.pop_back();
  std::vector<Row> rows;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find("\r\n", start);
    const bool last = end == std::string::npos;
    if (last) end = body.size();
    std::string line = body.substr(start, end - start);
    line.resize(data_width + tag_width, ' ');
    rows.push_back({line.substr(0, data_width), line.substr(data_width, tag_width)});
    start = last ? end : end + 2;
  }
  return rows;
}

// A download-sized line table import (C 210, C 3) across block boundaries:
// CR LF pairs and end marks fall at and around every 64 KB boundary.
TEST_F(TextTransferTest, SdfImportOfLineTableMatchesWholeFileSplit) {
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(seed >> 33);
  };
  for (size_t first_line : {65533u, 65534u, 65535u, 65536u, 131070u}) {
    SCOPED_TRACE(first_line);
    std::string file(first_line, 'x');
    file += "\r\n";
    while (file.size() < 300000) {
      const size_t length = next() % 216;  // up to 215: some beyond 213
      for (size_t i = 0; i < length; ++i) {
        const unsigned r = next() % 40;
        file += r == 0 ? '\n' : r == 1 ? '\r' : r == 2 ? '\x1a' : static_cast<char>('A' + r);
      }
      file += "\r\n";
    }
    file += "last line";
    if (first_line % 2 == 0) file += "\r\n\x1a";
    MakeTable("data", {{"data", "c", 210, 0}, {"fieldn", "c", 3, 0}});
    fs_.SetFile("data2.txt", file);
    ASSERT_TRUE(DBSDFImport(db_, "data2.txt"));
    EXPECT_EQ(Records(), SplitWhole(file, 210, 3));
  }
}

TEST_F(TextTransferTest, WordsRoundTripThroughFixedWidthText) {
  MakeTable("cs1", {{"country", "c", 80, 0}});
  const std::string long_name = "A" + std::string(49, 'b') + "0123456789XYZ";  // 63 bytes
  for (const std::string& name : {std::string("TexasAmUniv"), long_name, std::string("Cnrs")}) {
    AddRow({name});
  }
  ASSERT_TRUE(db_.DBCREATEINDEX("ucountry", "country", true));
  ASSERT_TRUE(DBSDFExport(db_, "words.txt", {"country"}));
  MakeTable("words", {{"word", "c", 50, 0}, {"varname", "c", 10, 0}});
  ASSERT_TRUE(DBSDFImport(db_, "words.txt"));
  EXPECT_EQ(Records(), (std::vector<Row>{{long_name.substr(0, 50), "0123456789"},
                                         {Pad("Cnrs", 50), Pad("", 10)},
                                         {Pad("TexasAmUniv", 50), Pad("", 10)}}));
}

// Real downloads with CR LF line ends load line by line as they are.
TEST_F(TextTransferTest, SdfImportOfRealDownloads) {
  const std::filesystem::path dir = WOS_SAMPLES_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample downloads";
  int imported = 0;
  struct Sample {
    const char* name;
    int records;
  };
  for (const Sample& sample : {Sample{"isi_export_2007_garfield_99rec_crlf.txt", 99},
                               Sample{"tr_wos_2010_2rec_crlf.txt", 2}}) {
    const char* name = sample.name;
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) continue;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MakeTable("data", {{"data", "c", 210, 0}, {"fieldn", "c", 3, 0}});
    fs_.SetFile("data2.txt", file);
    ASSERT_TRUE(DBSDFImport(db_, "data2.txt"));
    const std::vector<Row> rows = Records();
    EXPECT_EQ(rows, SplitWhole(file, 210, 3));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0].substr(0, 3), "FN ");
    int records = 0;
    for (const Row& row : rows) records += row[0].compare(0, 3, "PT ") == 0;
    EXPECT_EQ(records, sample.records);
    ++imported;
  }
  if (imported == 0) GTEST_SKIP() << "sample downloads missing";
}

}  // namespace
}  // namespace wos
