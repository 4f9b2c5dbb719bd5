// Lines beside the specified texts (notes: the key-wait hint), and the stop
// signals that end the run at a key wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fixture.h"

namespace wos {
namespace {

using testing::ConsoleFixture;

constexpr const char* kHint = "24:Waiting for a key: press any key to continue.";

using testing::WaitFixture;

// The hint stands on the status row only while a person waits at a key
// wait whose prompt the console setting hides; the screen itself is kept.
TEST(KeyWaitHintTest, ShownOnlyWhereThePromptIsHidden) {
  struct Case {
    const char* name;
    bool console_on;
    bool keys_from_user;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"prompt hidden, a person", false, true, {kHint, "24:"}},
      {"prompt shown", true, true, {}},
      {"keys from a file", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitFixture f;
    f.out.SetConsole(c.console_on);
    f.terminal.SetKeysFromUser(c.keys_from_user);
    f.terminal.RecordKeyScreens();
    f.terminal.PushText("x");
    EXPECT_EQ(f.console.WAIT(f.out), 'x');
    EXPECT_EQ(f.terminal.notes(), c.notes);
    ASSERT_EQ(f.terminal.key_screens().size(), 1u);
    EXPECT_EQ(f.terminal.key_screens()[0].RowText(24), std::string(80, ' '));
  }
}

TEST(NoteTest, ClearingTheScreenTakesTheNotesAway) {
  ConsoleFixture f;
  f.console.Note(18, "first");
  f.console.Note(24, "status");
  f.console.Note(24, "");  // taken away already: not again at the clear
  f.console.SCROLL(16, 5, 16);
  f.console.SCROLL();
  f.console.SCROLL();
  EXPECT_EQ(f.terminal.notes(), (std::vector<std::string>{"18:first", "24:status", "24:", "18:"}));
}

// A stop signal at a key wait (or while its key is read) ends the run with
// 128 + the signal and the "Cancelled at" lines; the key is not taken.
TEST(StopSignalTest, EndsTheRunAtAKeyWait) {
  for (bool during_wait : {false, true}) {
    SCOPED_TRACE(during_wait);
    WaitFixture f;
    CallStack::Guard main(f.calls, "MAIN", 3);
    f.terminal.PushText("x");
    if (during_wait) {
      f.terminal.StopAtCheck(2, 15);  // the look after the key is read
    } else {
      f.terminal.SetStopSignal(1);
    }
    int status = -1;
    try {
      f.console.WAIT(f.out);
    } catch (const RunEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, during_wait ? 143 : 129);
    EXPECT_EQ(f.error_stream.text(), std::string("\r\nCancelled at: MAIN(3)\r\nEnded by signal ") +
                                         (during_wait ? "15" : "1") + "\r\n");
    EXPECT_EQ(f.terminal.pending_keys(), during_wait ? 0u : 1u);
  }
}

TEST(StopSignalTest, TheCancelKeyKeepsStatusZero) {
  WaitFixture f;
  f.terminal.PushKey(Key::Of(KeyCode::kCancel));
  int status = -1;
  try {
    f.console.WAIT(f.out);
  } catch (const RunEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(f.error_stream.text(), "\r\nCancelled at: ");
}

}  // namespace
}  // namespace wos
