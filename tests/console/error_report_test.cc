// The program's error handler: which errors pass silently, the box's
// choices, and the report written on Quit.
#include "services/error_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/fixture.h"

namespace wos {
namespace {

using testing::ConsoleFixture;

// The sample error of these tests: each takes a copy and changes only the fields it is about. It
// allows both Retry and Default, so a test that wants a shorter list of choices has to switch one
// off.
ErrorInfo OpenError() {
  ErrorInfo info;
  info.subsystem = "DBFNTX";
  info.gencode = kErrOpen;
  info.subcode = 1001;
  info.filename = "cs.dbf";
  info.os_code = kOsFileNotFound;
  info.can_retry = true;
  info.can_default = true;
  info.caller = "DBUSEAREA";
  return info;
}

// The base class is built first, so the console, call stack and error stream already exist when
// the handler is given them.
struct HandlerFixture : ConsoleFixture {
  ConsoleErrorHandler handler{console, calls, error_stream};
  // Raises `info`; the status of RunEnd, or -1 when the handler returned.
  int Raise(const ErrorInfo& info, Choice* choice = nullptr) {
    // The handler ends in one of two ways: it returns a choice, or it throws RunEnd to finish the
    // program. On a throw `choice` keeps the caller's value, so it means something only when the
    // result is -1.
    try {
      Choice c = handler.Raise(info);
      if (choice != nullptr) *choice = c;
      return -1;
    } catch (const RunEnd& end) {
      return end.status;
    }
  }
};

TEST(ComposeReportTest, MessageOnOneLineThenTheCallLevels) {
  struct Case {
    const char* name;
    ErrorInfo info;
    std::vector<std::pair<std::string, int>> routines;  // outermost first
    std::string report;
  };
  ErrorInfo no_os = OpenError();
  no_os.os_code = 0;
  ErrorInfo no_caller = OpenError();
  no_caller.caller.clear();
  ErrorInfo create;
  create.subsystem = "TERM";
  create.gencode = kErrCreate;
  create.subcode = 2014;
  create.filename = "coocc.dat";
  create.os_code = kOsAccessDenied;
  ErrorInfo bare;
  bare.warning = true;
  bare.gencode = 9;  // a code without a description
  bare.operation = "STR";
  const Case cases[] = {
      {"open error inside MAIN",
       OpenError(),
       {{"MAIN", 4}},
       "\r\nError DBFNTX/1001  Open error: cs.dbf (DOS Error 2)"
       "\r\nCalled from DBUSEAREA(0)  \r\nCalled from MAIN(4)  "},
      {"no operating-system code",
       no_os,
       {{"MAIN", 4}},
       "\r\nError DBFNTX/1001  Open error: cs.dbf\r\nCalled from DBUSEAREA(0)  "
       "\r\nCalled from MAIN(4)  "},
      {"routines innermost first",
       no_caller,
       {{"MAIN", 6}, {"COS_ISI", 21}},
       "\r\nError DBFNTX/1001  Open error: cs.dbf (DOS Error 2)"
       "\r\nCalled from COS_ISI(21)  \r\nCalled from MAIN(6)  "},
      {"capture file",
       create,
       {{"MAIN", 6}, {"COS_ISI", 30}},
       "\r\nError TERM/2014  Create error: coocc.dat (DOS Error 5)"
       "\r\nCalled from COS_ISI(30)  \r\nCalled from MAIN(6)  "},
      {"warning without subsystem or subcode",
       bare,
       {},
       "\r\nWarning ???"
       "/???: STR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallStack calls;
    // The guards are held in a vector so that they live until the report is composed. A plain
    // local in the loop below would be destroyed at the end of its own pass.
    std::vector<std::unique_ptr<CallStack::Guard>> guards;
    for (const auto& [name, line] : c.routines) {
      guards.push_back(std::make_unique<CallStack::Guard>(calls, name, line));
    }
    EXPECT_EQ(ComposeReport(c.info, calls), c.report);
  }
}

TEST(ConsoleErrorHandlerTest, SomeErrorsPassWithoutTheBox) {
  struct Case {
    const char* name;
    int gencode, os_code;
    bool can_retry, can_default;
    Choice choice;
  };
  // The file in use case allows both answers and still gets Default, so for that error Default is
  // preferred to Retry. The lock failure case allows only Retry.
  const Case cases[] = {
      {"lock failure, retry allowed", kErrLockFailure, 0, true, false, Choice::kRetry},
      {"file in use, default allowed", kErrOpen, kOsSharingViolation, true, true, Choice::kDefault},
      {"append lock failed, default allowed", 40, 0, false, true, Choice::kDefault},
      {"zero divisor", kErrZeroDivisor, 0, false, true, Choice::kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerFixture f;
    f.terminal.RecordKeyScreens();
    f.terminal.PushText("q");  // would quit, were the box shown
    ErrorInfo info = OpenError();
    info.gencode = c.gencode;
    info.os_code = c.os_code;
    info.can_retry = c.can_retry;
    info.can_default = c.can_default;
    Choice choice = Choice::kRetry;
    EXPECT_EQ(f.Raise(info, &choice), -1);
    EXPECT_EQ(choice, c.choice);
    EXPECT_TRUE(f.terminal.key_screens().empty());
    // The 'q' is still waiting, which shows that the handler answered without reading a key.
    EXPECT_EQ(f.terminal.pending_keys(), 1u);
    EXPECT_EQ(f.error_stream.text(), "");
  }
}

TEST(ConsoleErrorHandlerTest, FileInUseWithoutDefaultShowsTheBox) {
  HandlerFixture f;
  ErrorInfo info = OpenError();
  info.os_code = kOsSharingViolation;
  // The sharing violation passes silently only when Default is allowed; with Retry alone the user
  // has to decide.
  info.can_default = false;
  f.terminal.PushText("r");
  // Starts as the other value, so that kRetry below can only have come from the handler.
  Choice choice = Choice::kDefault;
  EXPECT_EQ(f.Raise(info, &choice), -1);
  EXPECT_EQ(choice, Choice::kRetry);
  EXPECT_EQ(f.terminal.pending_keys(), 0u);
}

TEST(ConsoleErrorHandlerTest, BoxOffersOnlyTheAllowedChoices) {
  struct Case {
    bool can_retry, can_default;
    std::string choices_row;  // interior of the choice row, trimmed
  };
  const Case cases[] = {
      {true, true, "Quit    Retry    Default"},
      {true, false, "Quit    Retry"},
      {false, true, "Quit    Default"},
      {false, false, "Quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choices_row);
    HandlerFixture f;
    f.terminal.RecordKeyScreens();
    ErrorInfo info = OpenError();
    info.can_retry = c.can_retry;
    info.can_default = c.can_default;
    EXPECT_EQ(f.Raise(info), 1);  // exhausted input takes Quit
    ASSERT_EQ(f.terminal.key_screens().size(), 1u);
    // The list given here need not match the real one: the message is 37 wide and the widest
    // choices 28, so the message alone sets the edges. Only choices_col would differ, and it is
    // not used.
    BoxLayout box = LayoutErrorBox(ComposeMessage(info), {"Quit"}, 25, 80);
    // The choices stand just above the bottom frame. The frame columns are cut off next, leaving
    // 59 - 19 - 1 = 39 cells to trim.
    std::string row = f.terminal.key_screens()[0].RowText(box.bottom - 1);
    row = row.substr(box.left + 1, static_cast<size_t>(box.right - box.left - 1));
    size_t first = row.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(row.substr(first, row.find_last_not_of(' ') + 1 - first), c.choices_row);
  }
}

TEST(ConsoleErrorHandlerTest, ChoicesAnswerTheOperation) {
  struct Case {
    std::string keys;
    int status;     // -1: returned
    Choice choice;  // when returned
  };
  const Case cases[] = {
      {"r", -1, Choice::kRetry},
      {"D", -1, Choice::kDefault},
      {"\r", 1, Choice::kRetry},
      {"q", 1, Choice::kRetry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    HandlerFixture f;
    CallStack::Guard main_frame(f.calls, "MAIN", 4);
    for (char k : c.keys) {
      // PushKey takes decoded keys, not raw bytes, so the CR of the table is turned into Enter
      // here. Enter takes Quit, the first choice.
      f.terminal.PushKey(k == '\r' ? Key::Of(KeyCode::kEnter)
                                   : Key::Char(static_cast<unsigned char>(k)));
    }
    Choice choice = Choice::kRetry;
    EXPECT_EQ(f.Raise(OpenError(), &choice), c.status);
    if (c.status < 0) {
      EXPECT_EQ(choice, c.choice);
      EXPECT_EQ(f.error_stream.text(), "");
    } else {
      // RunEnd was caught inside Raise and main_frame is still in scope, so the call stack is the
      // one the handler saw and both reports list MAIN(4).
      EXPECT_EQ(f.error_stream.text(), ComposeReport(OpenError(), f.calls));
      EXPECT_EQ(f.error_stream.text().substr(0, 2), "\r\n");
    }
  }
}

TEST(ConsoleErrorHandlerTest, LockThatKeepsFailingEndsInTheBox) {
  HandlerFixture f;
  ErrorInfo info = OpenError();
  info.gencode = kErrLockFailure;
  info.can_default = false;
  f.terminal.PushText("q");
  int retries = 0;
  int status = -1;
  // A lock failure is first retried silently, and a handler that did so for ever would hang the
  // test without this upper bound. The loop ends when the box finally appears and 'q' gives status
  // 1; how many retries come before that is left open.
  for (int i = 0; i < 10000 && status < 0; ++i) {
    status = f.Raise(info);
    if (status < 0) ++retries;
  }
  EXPECT_EQ(status, 1);
  EXPECT_GT(retries, 0);
}

TEST(ConsoleErrorHandlerTest, CancelInTheBoxEndsWithStatusZero) {
  HandlerFixture f;
  CallStack::Guard main_frame(f.calls, "MAIN", 4);
  f.terminal.PushKey(Key::Of(KeyCode::kCancel));
  // Cancel is not the same as Quit: the status is 0 instead of 1, and a single line with the
  // current routine replaces the full report.
  EXPECT_EQ(f.Raise(OpenError()), 0);
  EXPECT_EQ(f.error_stream.text(), "\r\nCancelled at: MAIN(4)");
}

}  // namespace
}  // namespace wos
