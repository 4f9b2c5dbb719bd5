// The run sequence: the skip question, the check for the download, the
// stages in order and the clean-up.
#include <gtest/gtest.h>

#include <string>

#include "support/test_runtime.h"

namespace wos::testing {
namespace {

std::string Row(const TestRuntime& t, int row) { return t.console.screen().RowText(row); }

// Text of a screen row from `col` on, without the trailing blanks.
std::string At(const TestRuntime& t, int row, int col) {
  return TRIM(SUBSTR(Row(t, row), col + 1));
}

TEST(MainTest, AskTheSkipQuestionAtRowSixteenWithItsFieldAtColumnFiftyThree) {
  TestRuntime t;
  t.terminal.PushKey(Key::Of(KeyCode::kCancel));  // end the run at the question
  EXPECT_EQ(t.Run(MAIN), 0);
  EXPECT_EQ(Row(t, 16).substr(1, 51), "Do you wish to skip the database management? (Y/N) ");
  EXPECT_EQ(Row(t, 16)[53], 'N');
  EXPECT_NE(t.error_stream.text().find("Cancelled at: "), std::string::npos);
}

TEST(MainTest, ImportWantedWithoutDownloadShowsTheMessageAndWritesNothing) {
  for (const char* answer : {"n", "N", ""}) {
    SCOPED_TRACE(answer);
    TestRuntime t;
    t.terminal.PushText(answer);  // "" leaves "N": Enter on exhausted input
    EXPECT_EQ(t.Run(MAIN), 0);
    EXPECT_EQ(At(t, 10, 10), " There is no file data.txt.");
    EXPECT_EQ(Row(t, 10).substr(10, 44), " There is no file data.txt.                 ");
    EXPECT_TRUE(t.fs.ListPlainFiles().empty());
    EXPECT_TRUE(t.errors.raised().empty());
  }
}

TEST(MainTest, DownloadThatIsNoPlainFileIsNamedForWhatItIs) {
  struct Case {
    EntryKind kind;
    const char* text;
  } cases[] = {
      {EntryKind::kNamedPipe, " data.txt is a named pipe, not a file."},
      {EntryKind::kDevice, " data.txt is a device, not a file."},
      {EntryKind::kSocket, " data.txt is a socket, not a file."},
      {EntryKind::kOther, " data.txt is not a plain file."},
      {EntryKind::kDirectory, " There is no file data.txt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestRuntime t;
    t.fs.SetKind("data.txt", c.kind);
    EXPECT_EQ(t.Run(MAIN), 0);
    std::string want = c.text;
    want.resize(44, ' ');
    EXPECT_EQ(Row(t, 10).substr(10, 44), want);
    EXPECT_TRUE(t.fs.ListPlainFiles().empty());
  }
}

TEST(MainTest, AnyOtherAnswerSkipsTheImportWithoutLookingForTheDownload) {
  for (const char* answer : {"y", "Y", " ", "x", "1"}) {
    SCOPED_TRACE(answer);
    TestRuntime t;
    t.fs.SetFile("data.txt", "PT J\r\nTI A title\r\nER\r\nEF\r\n");
    t.terminal.PushText(answer);
    t.Run(MAIN);
    EXPECT_FALSE(t.fs.Exists("data2.txt"));
    EXPECT_EQ(t.settings.decimals, 6);
    // With the import skipped and no earlier run, the first table the
    // institution counting opens is missing.
    ASSERT_FALSE(t.errors.raised().empty());
    EXPECT_EQ(t.errors.raised()[0].filename, "cs.dbf");
    EXPECT_EQ(t.errors.raised()[0].subcode, 1001);
  }
}

TEST(MainTest, SkippedImportShowsTheProgressSentenceOnRowTwo) {
  TestRuntime t;
  t.terminal.PushText("y");
  t.errors.Script(ScriptedErrors::Answer::kQuit);
  EXPECT_EQ(t.Run(MAIN), 1);
  EXPECT_EQ(Row(t, 2).substr(0, 45), "      The computer is operating on the files.");
}

TEST(MainTest, ImportedRunWithoutAddressesEndsCleanlyAndLeavesNoScratchFiles) {
  TestRuntime t;
  t.fs.SetFile("data.txt", "FN Test\r\nVR 1.0\r\nPT J\r\nTI A title\r\nPY 2001\r\nER\r\nEF\r\n");
  // Enter keeps "N"; every key wait then reads Enter as well.
  EXPECT_EQ(t.Run(MAIN), 0);
  EXPECT_TRUE(t.errors.raised().empty()) << t.errors.raised()[0].filename;
  EXPECT_TRUE(t.fs.Exists("data2.txt"));
  EXPECT_TRUE(t.fs.Exists("core.dbf"));
  for (const std::string& name : t.fs.ListPlainFiles()) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(WildcardMatch("*.ntx", name, true));
    EXPECT_FALSE(WildcardMatch("temp*.dbf", name, true));
  }
  // After a completed import the console is off: no progress sentence.
  EXPECT_EQ(Row(t, 2).find("The computer is operating"), std::string::npos);
}

}  // namespace
}  // namespace wos::testing
