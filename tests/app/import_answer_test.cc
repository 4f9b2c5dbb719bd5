// --import and --skip-import answer the first question for the user; the
// stops that end a run early are noted for the exit status.
#include <gtest/gtest.h>

#include <string>

#include "support/test_runtime.h"

namespace wos::testing {
namespace {

bool Logged(const TestRuntime& t, const std::string& text) {
  for (const std::string& line : t.terminal.log()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(ImportAnswerTest, TheCommandLineAnswersTheSkipQuestion) {
  struct Case {
    RunOptions::Import import;
    const char* keys;
    bool asked;
    bool imported;
  };
  const Case cases[] = {
      {RunOptions::Import::kAsk, "y", true, false},     // asked, and skipped by the key
      {RunOptions::Import::kImport, "y", false, true},  // the key goes to the introduction's wait
      {RunOptions::Import::kSkip, "n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.import));
    TestRuntime t;
    RunOptions options;
    options.import = c.import;
    t.rt.options = &options;
    t.fs.SetFile("data.txt", "PT J\r\nAU Roe, R\r\nUT WOS:3\r\nER\r\nEF");
    t.terminal.PushText(c.keys);
    t.Run(MAIN);
    EXPECT_EQ(Logged(t, "Do you wish to skip the database management?"), c.asked);
    EXPECT_EQ(t.fs.Exists("data2.txt"), c.imported);
    EXPECT_EQ(t.fs.Exists("core.dbf"), c.imported);
  }
}

TEST(ImportAnswerTest, ImportWithoutDownloadEndsEarly) {
  TestRuntime t;
  RunOptions options;
  options.import = RunOptions::Import::kImport;
  t.rt.options = &options;
  EXPECT_EQ(t.Run(MAIN), 0);
  EXPECT_EQ(t.results.early_end, EarlyEnd::kNoDownload);
  EXPECT_NE(t.console.screen().RowText(10).find("There is no file data.txt."), std::string::npos);
  EXPECT_TRUE(t.fs.ListPlainFiles().empty());
}

}  // namespace
}  // namespace wos::testing
