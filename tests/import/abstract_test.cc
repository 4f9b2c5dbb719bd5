// The abstract export: the capture "temp.txt" and its copy "abstract.txt".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

TEST(AbstractTest, WritesOneLinePerPublicationWithAnAbstract) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat({
                             Record({"AB Text."}),
                             Record({"TI No abstract"}),
                             Record({"AB "}),
                             Record({"AB  Begins with a blank"}),
                             Record({"AB Second", "   abstract."}),
                             Record({"AB Third."}),
                         }))),
            0);
  const std::string want = "n1      | Text.\r\nn5      | Second abstract.\r\nn6      | Third.";
  EXPECT_EQ(t.fs.GetFile("temp.txt"), "\r\n" + want);
  EXPECT_EQ(t.fs.GetFile("abstract.txt"), want);
}

TEST(AbstractTest, NoAbstractGivesEmptyFiles) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record({"TI Nothing else"}))), 0);
  ASSERT_TRUE(t.fs.Exists("temp.txt"));
  ASSERT_TRUE(t.fs.Exists("abstract.txt"));
  EXPECT_EQ(t.fs.GetFile("temp.txt"), "");
  EXPECT_EQ(t.fs.GetFile("abstract.txt"), "");
}

// "abstract.txt" is "temp.txt" from its third byte on, whatever lies at the
// 512-byte piece boundaries (a blank at byte 512 is kept).
TEST(AbstractTest, CopiesEveryByteAfterTheLeadingLineEnd) {
  // The capture is CR LF, the key (8), "| " and the abstract: the abstract's
  // character k (from 0) is byte 13 + k of "temp.txt".
  struct Case {
    const char* name;
    size_t length;
    size_t blank_at;  // abstract position of a blank run's last byte, or 0
  };
  const Case cases[] = {
      {"blank at byte 512", 600, 499},
      {"blank run ending at byte 512", 600, 499},
      {"blank at byte 511", 600, 498},
      {"capture of exactly 512 bytes", 500, 0},
      {"capture of exactly 1024 bytes", 1012, 0},
      {"blank at byte 1024", 1100, 1011},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string abstract = Words(c.length, 2);
    for (char& ch : abstract) {
      if (ch == ' ') ch = '-';  // the only blanks are the case's own
    }
    if (c.blank_at > 0) {
      abstract[c.blank_at] = ' ';
      if (std::string(c.name).find("run") != std::string::npos) abstract[c.blank_at - 1] = ' ';
    }
    TestRuntime t;
    ASSERT_EQ(RunImport(t, Download(Record({"AB " + abstract}))), 0);
    const std::string capture = t.fs.GetFile("temp.txt");
    ASSERT_EQ(capture, "\r\nn1      | " + abstract);
    EXPECT_EQ(t.fs.GetFile("abstract.txt"), capture.substr(2));
  }
}

// With threads to spare both files are written beside the category
// profile: byte for byte those of one thread (publications without an
// abstract or with a blank one among them), also when the thread beside
// could not write one and the run's thread wrote them again.
TEST(AbstractTest, WrittenBesideTheCategoryProfileAsByOneThread) {
  std::vector<std::vector<std::string>> records;
  for (int p = 0; p < 300; ++p) {
    std::vector<std::string> lines = {"AU Smith, J" + std::to_string(p), "TI Title"};
    if (p % 5 == 1) lines.push_back("AB    ");
    if (p % 5 > 1) lines.push_back("AB " + Words(600 + p % 400, p));
    if (p % 7 == 0) lines.push_back("   " + Words(300, p + 1));
    lines.push_back("PY 2001");
    records.push_back(Record(lines));
  }
  ExpectOneThreadsTablesBeside(Download(Concat(records)), "abstract.txt", 3);
}

}  // namespace
}  // namespace wos::testing
