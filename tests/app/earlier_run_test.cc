// Whole runs in memory on the files of an earlier run: a download that
// cannot be opened or rewritten, damaged and deleted records in the address
// table, and the analysis files an earlier run left.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/dbf_format.h"
#include "support/test_runtime.h"

namespace wos::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Three publications, four institutions; the first address of the first
// publication is the only one of its institution.
constexpr const char* kDownload =
    "FN Test\r\nVR 1.0\r\n"
    "PT J\r\nAU Smith, J\r\nTI One\r\n"
    "C1 Alpha Univ, Dept A, Amsterdam, Netherlands.\r\n"
    "   Beta Univ, Dept B, Leiden, Netherlands.\r\nPY 2001\r\nER\r\n"
    "PT J\r\nAU Jones, K\r\nTI Two\r\n"
    "C1 Beta Univ, Dept C, Leiden, Netherlands.\r\n"
    "   Gamma Inst, Lab, Delft, Netherlands.\r\nPY 2002\r\nER\r\n"
    "PT J\r\nAU Brown, L\r\nTI Three\r\n"
    "C1 Gamma Inst, Lab, Delft, Netherlands.\r\n"
    "   Delta Univ, Dept D, Utrecht, Netherlands.\r\n"
    "   Beta Univ, Dept E, Leiden, Netherlands.\r\nPY 2003\r\nER\r\nEF\r\n";

// A download whose records have no address: the analysis stops at once.
constexpr const char* kNoAddresses =
    "FN Test\r\nVR 1.0\r\nPT J\r\nTI A title\r\nPY 2001\r\nER\r\nEF\r\n";

// The analysis files, as an earlier complete run leaves them.
const std::vector<std::string> kAnalysisFiles = {
    "cs1.dbf",    "words.txt",  "words.dbf",  "matrix.dbf", "matrix2.dbf", "coocc.dbf",
    "cosine.dbf", "coocc.dat",  "cosine.dat", "labels.sps", "matrix.txt"};

Files AllFiles(MemFileSystem& fs) {
  Files files;
  for (const std::string& name : fs.ListPlainFiles()) files[name] = fs.GetFile(name);
  return files;
}

// The files of a complete unattended run of `download`.
const Files& RunOf(const std::string& download) {
  static std::map<std::string, Files> runs;
  auto it = runs.find(download);
  if (it != runs.end()) return it->second;
  TestRuntime t;
  t.fs.SetFile("data.txt", download);
  EXPECT_EQ(t.Run(MAIN), 0);
  EXPECT_TRUE(t.errors.raised().empty());
  return runs[download] = AllFiles(t.fs);
}

std::unique_ptr<TestRuntime> RuntimeWith(const Files& files) {
  auto t = std::make_unique<TestRuntime>();
  for (const auto& [name, bytes] : files) t->fs.SetFile(name, bytes);
  return t;
}

std::string ErrorOf(const ErrorInfo& info) {
  return info.subsystem + "/" + std::to_string(info.subcode) + " " + info.filename + " " +
         std::to_string(info.os_code);
}

// --- The download that cannot be opened, its rewrite that cannot be made ---

TEST(EarlierRunTest, FailedOpenOrCreateOfTheRewriteKeepsTheEarlierTables) {
  struct Case {
    const char* held;  // held open without sharing, as by another program
    const char* error;
  } cases[] = {
      {"data.txt", "FILE/1001 data.txt 32"},
      {"data2.txt", "FILE/1004 data2.txt 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    const Files& earlier = RunOf(kDownload);
    std::unique_ptr<TestRuntime> t = RuntimeWith(earlier);
    t->fs.SetFile("data.txt", kNoAddresses);  // a new download
    int os_code = 0;
    std::unique_ptr<File> holder = t->fs.Open(c.held, OpenMode::kReadWriteExclusive, &os_code);
    ASSERT_NE(holder, nullptr);
    t->errors.Script(ScriptedErrors::Answer::kRetry);  // still held: raised again
    t->errors.Script(ScriptedErrors::Answer::kQuit);
    EXPECT_EQ(t->Run(MAIN), 1);
    ASSERT_EQ(t->errors.raised().size(), 2u);
    EXPECT_EQ(ErrorOf(t->errors.raised()[0]), c.error);
    EXPECT_EQ(t->errors.raised()[0].gencode, std::string(c.held) == "data.txt" ? 21 : 20);
    EXPECT_FALSE(t->errors.raised()[0].can_default);
    holder.reset();
    Files after = AllFiles(t->fs);
    after["data.txt"] = earlier.at("data.txt");
    EXPECT_EQ(after, earlier);
  }
}

// --- Damaged and deleted records in cs -------------------------------------

// cs.dbf of the earlier run with `at` set to `byte`.
Files WithCsByte(const Files& earlier, size_t at, int byte) {
  Files files = earlier;
  files["cs.dbf"][at] = static_cast<char>(byte);
  return files;
}

TEST(EarlierRunTest, DamagedHeaderOfCsIsTheCorruptionErrorAndWritesNoResults) {
  const Files& earlier = RunOf(kDownload);
  const std::string& cs = earlier.at("cs.dbf");
  const int h = StatedHeaderLength(cs);
  const int fields = (h - kDbfHeaderSize - kDescriptorTrailerSize) / kFieldDescriptorSize;
  ASSERT_EQ(fields, 4);  // nr, csnr, cs, country
  struct Case {
    std::string what;
    Files files;
  };
  std::vector<Case> cases;
  for (int delta : {1, 32, 65535 - h}) {
    Files files = earlier;
    PutLe16(files["cs.dbf"].data() + 8, static_cast<uint16_t>(h + delta));
    cases.push_back({"header length " + std::to_string(h + delta), files});
  }
  for (int field = 0; field < fields; ++field) {
    for (int width : {0, 1, 255}) {
      cases.push_back({"field " + std::to_string(field + 1) + " width " + std::to_string(width),
                       WithCsByte(earlier, kDbfHeaderSize + field * kFieldDescriptorSize + 16,
                                  width)});
    }
  }
  for (int delta : {-1, 1}) {
    Files files = earlier;
    const int r = GetLe16(cs.data() + 10);
    PutLe16(files["cs.dbf"].data() + 10, static_cast<uint16_t>(r + delta));
    cases.push_back({"record length " + std::to_string(r + delta), files});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TestRuntime> t = RuntimeWith(c.files);
    t->terminal.PushText("y");  // skip the import
    t->errors.Script(ScriptedErrors::Answer::kQuit);
    EXPECT_EQ(t->Run(MAIN), 1);
    ASSERT_FALSE(t->errors.raised().empty());
    EXPECT_EQ(ErrorOf(t->errors.raised()[0]), "DBFNTX/1012 cs.dbf 0");
    EXPECT_EQ(t->errors.raised()[0].gencode, kErrCorruption);
    for (const std::string& name : kAnalysisFiles) {
      EXPECT_FALSE(t->fs.Exists(name)) << name;
    }
  }
}

TEST(EarlierRunTest, DeletedAddressCountsLikeTheOthers) {
  const Files& earlier = RunOf(kDownload);
  const int h = StatedHeaderLength(earlier.at("cs.dbf"));
  const int r = GetLe16(earlier.at("cs.dbf").data() + 10);
  // The first address (the only one of its institution), a middle one and
  // the last one.
  for (int record : {1, 3, 7}) {
    SCOPED_TRACE(record);
    Files files = WithCsByte(earlier, static_cast<size_t>(h + (record - 1) * r), '*');
    std::unique_ptr<TestRuntime> t = RuntimeWith(files);
    t->terminal.PushText("y");
    EXPECT_EQ(t->Run(MAIN), 0);
    EXPECT_TRUE(t->errors.raised().empty()) << ErrorOf(t->errors.raised()[0]);
    // The same analysis as without the mark: every result file alike.
    Files after = AllFiles(t->fs);
    for (const std::string& name : kAnalysisFiles) {
      ASSERT_EQ(after.count(name), 1u) << name;
      EXPECT_EQ(after[name], earlier.at(name)) << name;
    }
    EXPECT_EQ(after["cs.dbf"], files["cs.dbf"]);  // the source keeps its mark
  }
}

// --- The analysis files of an earlier run ---------------------------------

TEST(EarlierRunTest, RunThatStopsBeforeTheExportsLeavesNoEarlierResults) {
  std::string limit = "FN Test\r\nVR 1.0\r\nPT J\r\nTI Many\r\nC1 ";
  for (int k = 0; k < 1030; ++k) {
    if (k > 0) limit += "   ";
    limit += "Inst" + std::to_string(k) + " Univ, Dept, City, Netherlands.\r\n";
  }
  limit += "PY 2001\r\nER\r\nEF\r\n";
  struct Case {
    const char* what;
    std::string download;
    std::vector<std::string> written;  // the analysis files this run writes
  } cases[] = {
      {"no addresses", kNoAddresses, {"cs1.dbf", "words.txt", "words.dbf", "matrix.dbf"}},
      {"institution limit", limit, {"cs1.dbf", "words.txt", "words.dbf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TestRuntime> t = RuntimeWith(RunOf(kDownload));
    t->fs.SetFile("data.txt", c.download);
    EXPECT_EQ(t->Run(MAIN), 0);
    EXPECT_TRUE(t->errors.raised().empty());
    const Files& fresh = RunOf(c.download);
    for (const std::string& name : kAnalysisFiles) {
      SCOPED_TRACE(name);
      ASSERT_EQ(t->fs.Exists(name), fresh.count(name) == 1);
      if (fresh.count(name) == 1) {
        EXPECT_EQ(t->fs.GetFile(name), fresh.at(name));
      }
    }
    for (const std::string& name : c.written) EXPECT_EQ(fresh.count(name), 1u) << name;
  }
}

TEST(EarlierRunTest, EarlierResultThatCannotBeRemovedIsItsCreateError) {
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"matrix.dbf", "DBFNTX/1004 matrix.dbf 32"}, {"words.txt", "SDF/1004 words.txt 32"},
      {"cosine.dat", "TERM/2014 cosine.dat 32"},   {"labels.sps", "TERM/2013 labels.sps 32"},
      {"matrix.txt", "DELIM/1004 matrix.txt 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TestRuntime> t = RuntimeWith(RunOf(kDownload));
    t->fs.SetFile("data.txt", kNoAddresses);
    int os_code = 0;
    std::unique_ptr<File> holder = t->fs.Open(c.name, OpenMode::kReadWriteExclusive, &os_code);
    ASSERT_NE(holder, nullptr);
    t->errors.Script(ScriptedErrors::Answer::kQuit);
    EXPECT_EQ(t->Run(MAIN), 1);
    ASSERT_EQ(t->errors.raised().size(), 1u);
    EXPECT_EQ(ErrorOf(t->errors.raised()[0]), c.error);
    EXPECT_TRUE(t->errors.raised()[0].can_retry);
    EXPECT_TRUE(t->errors.raised()[0].can_default);
  }
}

}  // namespace
}  // namespace wos::testing
