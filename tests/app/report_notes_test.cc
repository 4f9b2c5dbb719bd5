// The final report's added lines: the counts that went into it and where
// the files are.
#include "app/report_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_runtime.h"

namespace wos::testing {
namespace {

TEST(ReportNotesTest, LinesBreakTheFolderAtTheWidthAndCutWhatIsLeft) {
  const std::string counts = "The report covers 5 publications, 9 addresses and 4 institutions.";
  struct Case {
    std::string folder;
    int width;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"/home/ann/study", 80, {counts, "The files are in /home/ann/study"}},
      {"", 80, {counts, "The files are in this folder"}},
      {"/a/bcdef", 10, {counts, "The files ", "are in /a/", "bcdef"}},
      {"/a/bcdefghijklmnop", 10, {counts, "The files ", "are in /a/", "bcdefgh..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ReportNoteLines(5, 9, 4, c.folder, c.width), c.want);
  }
}

// Three publications, two of them with addresses (three in all) at two
// institutions: the report counts what went into its matrix.
TEST(ReportNotesTest, AWholeRunShowsItsCountsBesideTheReport) {
  TestRuntime t;
  t.fs.SetFile("data.txt",
               "FN Test\r\nVR 1.0\r\n"
               "PT J\r\nTI One\r\nC1 Univ A, Dept X, Amsterdam, Netherlands\r\n"
               "   Univ B, Dept Y, Oslo, Norway\r\nER\r\n"
               "PT J\r\nTI Two\r\nC1 Univ A, Dept Z, Amsterdam, Netherlands\r\nER\r\n"
               "PT J\r\nTI Three\r\nER\r\nEF\r\n");
  ASSERT_EQ(t.Run(MAIN), 0);
  const std::vector<std::string>& notes = t.terminal.notes();
  const std::vector<std::string> want = {
      "18:The report covers 2 publications, 3 addresses and 2 institutions.",
      "19:The files are in this folder"};
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(notes.end() - 2, notes.end()), want);
  ASSERT_TRUE(t.results.statistics.has_value());
  EXPECT_EQ(t.results.statistics->publications, 2);
  EXPECT_EQ(t.results.statistics->institutions, 2);
  // The specified report rows are as before.
  EXPECT_EQ(t.console.screen().RowText(10).substr(5, 47),
            "The mean of the cosine of the lower triangle is");
}

}  // namespace
}  // namespace wos::testing
