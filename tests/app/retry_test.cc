// The download vanishes between the run's check and the import's own: the
// retry question, its answers, and an unattended run that cannot hang on it.
#include <gtest/gtest.h>

#include "support/test_runtime.h"

namespace wos::testing {
namespace {

// "data.txt" is there at the first look only, as if the user removed it
// while the introduction waited for a key.
class VanishingDownload : public MemFileSystem {
 public:
  bool IsPlainFile(const std::string& name) override {
    if (name == "data.txt" && looks_++ > 0) Remove("data.txt");
    return MemFileSystem::IsPlainFile(name);
  }
  int looks() const { return looks_; }

 private:
  void Remove(const std::string& name) {
    int os_code = 0;
    MemFileSystem::Remove(name, &os_code);
  }
  int looks_ = 0;
};

TEST(RetryTest, AnswerNLeavesTheImportAndTheRunGoesOnToTheCounting) {
  for (const char* answer : {"n", "N"}) {
    SCOPED_TRACE(answer);
    BasicTestRuntime<VanishingDownload> t;
    t.fs.SetFile("data.txt", "PT J\r\nER\r\n");
    t.terminal.RecordKeyScreens();
    // Import; the introduction's key; "y" retries, then the answer leaves.
    t.terminal.PushText(std::string("n ") + "y" + answer);
    t.Run(MAIN);
    // The screen as the last retry question waited for its answer.
    ASSERT_GE(t.terminal.key_screens().size(), 4u);
    const Screen& asked = t.terminal.key_screens()[3];
    EXPECT_EQ(asked.RowText(10).substr(10, 26), " There is no file data.txt");
    EXPECT_EQ(asked.RowText(11).substr(10, 14), " Retry? (Y/N) ");
    EXPECT_EQ(asked.RowText(11)[25], 'y');  // the field shows the last answer
    EXPECT_EQ(t.fs.looks(), 3);  // the run's check, then the import's two
    EXPECT_FALSE(t.fs.Exists("data2.txt"));
    // The counting comes next and finds no tables of an earlier run.
    ASSERT_FALSE(t.errors.raised().empty());
    EXPECT_EQ(t.errors.raised()[0].filename, "cs.dbf");
  }
}

// "data.txt" turns into a named pipe after the run's check, then goes: the
// question names the pipe, and the shorter sentence after it covers the
// rest of the longer one.
class PipeThenNothing : public VanishingDownload {
 public:
  EntryKind KindOf(const std::string& name) override {
    if (name == "data.txt" && kind_looks_++ == 0) return EntryKind::kNamedPipe;
    return VanishingDownload::KindOf(name);
  }

 private:
  int kind_looks_ = 0;
};

TEST(RetryTest, QuestionNamesWhatStandsThereInsteadOfTheDownload) {
  BasicTestRuntime<PipeThenNothing> t;
  t.fs.SetFile("data.txt", "PT J\r\nER\r\n");
  t.terminal.RecordKeyScreens();
  t.terminal.PushText("n yn");
  t.Run(MAIN);
  ASSERT_GE(t.terminal.key_screens().size(), 4u);
  const std::string pipe = " data.txt is a named pipe, not a file";
  EXPECT_EQ(t.terminal.key_screens()[2].RowText(10).substr(10, pipe.size()), pipe);
  EXPECT_EQ(t.terminal.key_screens()[3].RowText(10).substr(10, pipe.size()),
            " There is no file data.txt" + std::string(pipe.size() - 26, ' '));
  EXPECT_EQ(t.terminal.key_screens()[3].RowText(11).substr(10, 14), " Retry? (Y/N) ");
}

TEST(RetryTest, ExhaustedInputGivesUpInsteadOfAskingForEver) {
  BasicTestRuntime<VanishingDownload> t;
  t.fs.SetFile("data.txt", "PT J\r\nER\r\n");
  t.Run(MAIN);  // no keys at all: every answer is Enter
  EXPECT_LE(t.fs.looks(), 3);
  EXPECT_FALSE(t.fs.Exists("data2.txt"));
}

}  // namespace
}  // namespace wos::testing
