// The one-character answer entry and the key wait.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/fixture.h"
#include "services/line_output.h"
#include "services/mem_file_system.h"
#include "support/scripted_errors.h"

namespace wos {
namespace {

using testing::ConsoleFixture;
using testing::kFieldAttr;

// The prompt is 51 characters long, its last blank included. Written at column 1 it ends at column
// 51, the gap is column 52 and the answer field is column 53.
constexpr const char* kSkipPrompt = "Do you wish to skip the database management? (Y/N) ";

Key K(KeyCode c) { return Key::Of(c); }
// The cast keeps '\xff' as byte 255 where char is signed; without it the value would be negative.
Key C(char c) { return Key::Char(static_cast<unsigned char>(c)); }

// Every case queues its keys first and then makes one entry. The value, the keys left over, the
// field on the screen and the exhausted flag together show which key ended the entry and what it
// stored.
TEST(GetAnswerTest, KeysActByTheEntryTable) {
  struct Case {
    const char* name;
    std::string start;
    std::vector<Key> keys;
    std::string var_after;
    // Shows where the entry stopped reading: in the first case 'y' ends it at once and 'z' stays
    // queued for whoever reads next.
    size_t keys_left;
  };
  // None of these may end the entry or change the answer. The case that uses them puts 'y' behind
  // them, so it passes only if the entry reads through the whole list.
  const std::vector<Key> inert = {
      K(KeyCode::kUp),       K(KeyCode::kDown),     K(KeyCode::kTab),       K(KeyCode::kShiftTab),
      K(KeyCode::kCtrlHome), K(KeyCode::kLeft),     K(KeyCode::kRight),     K(KeyCode::kHome),
      K(KeyCode::kEnd),      K(KeyCode::kCtrlLeft), K(KeyCode::kCtrlRight), K(KeyCode::kBackspace),
      K(KeyCode::kOther)};
  std::vector<Key> inert_then_y = inert;
  inert_then_y.push_back(C('y'));
  // Editing keys change the field, and the variable follows when a key ends the entry. Thus Del
  // then Enter stores a blank, while Del then Esc gives back the "N" it started with.
  const Case cases[] = {
      {"lower y, no Enter needed", "N", {C('y'), C('z')}, "y", 1},
      {"upper Y kept as typed", "N", {C('Y')}, "Y", 0},
      {"blank answer", "N", {C(' ')}, " ", 0},
      {"byte 255", "N", {C('\xff')}, "\xff", 0},
      {"Enter keeps", "N", {K(KeyCode::kEnter)}, "N", 0},
      {"Esc keeps", "N", {K(KeyCode::kEsc)}, "N", 0},
      {"Del then Esc keeps", "N", {K(KeyCode::kDel), K(KeyCode::kEsc)}, "N", 0},
      {"Del then Enter blanks", "N", {K(KeyCode::kDel), K(KeyCode::kEnter)}, " ", 0},
      {"Ctrl+T blanks", "N", {K(KeyCode::kCtrlT), K(KeyCode::kEnter)}, " ", 0},
      {"Ctrl+Y blanks", "N", {K(KeyCode::kCtrlY), K(KeyCode::kEnter)}, " ", 0},
      {"Ctrl+U restores", "N", {K(KeyCode::kDel), K(KeyCode::kCtrlU), K(KeyCode::kEnter)}, "N", 0},
      {"PgUp ends", "N", {K(KeyCode::kDel), K(KeyCode::kPageUp), C('q')}, " ", 1},
      {"PgDn ends", "N", {K(KeyCode::kDel), K(KeyCode::kPageDown), C('q')}, " ", 1},
      {"Ctrl+W ends", "N", {K(KeyCode::kDel), K(KeyCode::kCtrlW), C('q')}, " ", 1},
      {"inert keys keep the entry going", "N", inert_then_y, "y", 0},
      {"insert mode types the same", "N", {K(KeyCode::kIns), C('j')}, "j", 0},
      {"retry field starts blank", " ", {C('n')}, "n", 0},
      {"exhausted input is Enter", "N", {}, "N", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleFixture f;
    for (const Key& k : c.keys) f.terminal.PushKey(k);
    std::string var = c.start;
    f.console.GetAnswer(16, 1, kSkipPrompt, var);
    EXPECT_EQ(var, c.var_after);
    EXPECT_EQ(f.terminal.pending_keys(), c.keys_left);
    // The field keeps its final character, in black on light grey.
    const Cell& field = f.console.screen().at(16, 53);
    // The screen must agree with the variable, also after Esc, where the deleted character has to
    // be shown again.
    EXPECT_EQ(field.ch, static_cast<unsigned char>(c.var_after[0]));
    EXPECT_EQ(field.attr, kFieldAttr);
    // The flag is raised only when a key was wanted and none was queued; a case that ends on its
    // own last key leaves it down.
    EXPECT_EQ(f.console.input_exhausted(), c.keys.empty());
  }
}

TEST(GetAnswerTest, PromptFieldAndCursorPositions) {
  struct Case {
    int row, col;
    std::string prompt, start;
    // One gap column lies between prompt and field: 1 + 51 + 1 = 53 and, for the 14 characters of
    // the retry question, 10 + 14 + 1 = 25.
    int field_col;
  };
  const Case cases[] = {
      {16, 1, kSkipPrompt, "N", 53},
      {11, 10, " Retry? (Y/N) ", " ", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    ConsoleFixture f;
    // The screen has to be kept as it was during the wait, because the cursor has moved away by
    // the time GetAnswer returns.
    f.terminal.RecordKeyScreens();
    f.terminal.PushKey(K(KeyCode::kEnter));
    std::string var = c.start;
    f.console.GetAnswer(c.row, c.col, c.prompt, var);
    EXPECT_EQ(f.Text(c.row, c.col, static_cast<int>(c.prompt.size())), c.prompt);
    EXPECT_EQ(f.console.screen().at(c.row, c.field_col - 1).ch, ' ');  // the gap
    EXPECT_EQ(f.console.screen().at(c.row, c.field_col).ch, static_cast<unsigned char>(c.start[0]));
    // The field is a single cell wide, so the colour must be back to the standard one right after
    // it.
    EXPECT_EQ(f.console.screen().at(c.row, c.field_col + 1).attr, testing::kStandardAttr);
    // While waiting the cursor is shown on the field's character.
    ASSERT_EQ(f.terminal.key_screens().size(), 1u);
    const Screen& waiting = f.terminal.key_screens()[0];
    EXPECT_EQ(waiting.cursor_row(), c.row);
    EXPECT_EQ(waiting.cursor_col(), c.field_col);
    EXPECT_TRUE(waiting.cursor_visible());
    EXPECT_EQ(waiting.at(c.row, c.field_col).attr, kFieldAttr);
    // Afterwards: column 0 of the row above the last, shape as before.
    EXPECT_EQ(f.console.ROW(), 23);
    EXPECT_EQ(f.console.COL(), 0);
    EXPECT_TRUE(f.console.screen().cursor_visible());
  }
}

TEST(GetAnswerTest, InsertModeShowsAndStaysForLaterEntries) {
  ConsoleFixture f;
  std::string var = "N";
  f.terminal.PushKey(K(KeyCode::kIns));
  f.terminal.PushKey(K(KeyCode::kEnter));
  f.console.GetAnswer(16, 1, kSkipPrompt, var);
  // The Ins key writes its mark on the top row, away from the prompt.
  EXPECT_EQ(f.Text(0, 60, 3), "Ins");
  f.console.SCROLL();
  f.terminal.PushKey(K(KeyCode::kEnter));
  f.console.GetAnswer(11, 10, " Retry? (Y/N) ", var);
  EXPECT_EQ(f.Text(0, 60, 3), "   ");  // SCROLL cleared it; the mode is kept
  f.console.DEVPOS(0, 60);
  // SCROLL has left these columns blank already, so they are filled first; only then do blanks
  // afterwards prove that switching the mode off clears the mark. Had SCROLL reset the mode, this
  // Ins would switch it on and show "Ins".
  f.console.DEVOUT("xxx");
  f.terminal.PushKey(K(KeyCode::kIns));  // second toggle: off
  f.terminal.PushKey(K(KeyCode::kEnter));
  f.console.GetAnswer(11, 10, " Retry? (Y/N) ", var);
  EXPECT_EQ(f.Text(0, 60, 3), "   ");
}

TEST(GetAnswerTest, FieldOffTheScreenStillTakesTheAnswer) {
  ConsoleFixture f;
  f.terminal.PushKey(C('q'));
  std::string var = "N";
  // The prompt has 14 characters but only columns 70 to 79 are left, and the field would fall on
  // column 85 of an 80-column row.
  f.console.GetAnswer(5, 70, "0123456789ABCD", var);
  EXPECT_EQ(var, "q");
  EXPECT_EQ(f.console.screen().RowText(5).substr(70), "0123456789");
  // What does not fit is cut off, not carried on to the next row.
  EXPECT_EQ(f.console.screen().RowText(6), std::string(80, ' '));
}

TEST(GetAnswerTest, LogShowsThePromptWithTheAnswer) {
  ConsoleFixture f;
  f.terminal.PushKey(C('y'));
  std::string var = "N";
  f.console.GetAnswer(16, 1, kSkipPrompt, var);
  ASSERT_FALSE(f.terminal.log().empty());
  // The prompt ends in a blank of its own and the gap adds another, so two blanks stand before the
  // answer.
  EXPECT_EQ(f.terminal.log().back(), "16,1:" + std::string(kSkipPrompt) + " y");
}

TEST(CancelKeyTest, EndsTheRunWithTheActiveRoutines) {
  struct Case {
    std::vector<std::pair<std::string, int>> routines;  // outermost first
    // The routines are listed innermost first, the reverse of the order they were entered in. A
    // line break stands between them but not after the last.
    std::string report;
  };
  const Case cases[] = {
      {{}, "\r\nCancelled at: "},
      {{{"MAIN", 2}}, "\r\nCancelled at: MAIN(2)"},
      {{{"MAIN", 6}, {"COS_ISI", 14}}, "\r\nCancelled at: COS_ISI(14)\r\nMAIN(6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    ConsoleFixture f;
    // The guards must outlive the loop that makes them, or the call stack would be empty again
    // before the key is read. Declared after the fixture, they also go before the stack they refer
    // to.
    std::vector<std::unique_ptr<CallStack::Guard>> guards;
    for (const auto& [name, line] : c.routines) {
      guards.push_back(std::make_unique<CallStack::Guard>(f.calls, name, line));
    }
    f.terminal.PushKey(K(KeyCode::kCancel));
    // This key must stay queued: cancelling ends the run without reading on.
    f.terminal.PushKey(C('y'));
    std::string var = "N";
    // A value no case expects, so an entry that returns normally instead of throwing fails the
    // status check.
    int status = -1;
    try {
      f.console.GetAnswer(16, 1, kSkipPrompt, var);
    } catch (const RunEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(var, "N");
    EXPECT_EQ(f.error_stream.text(), c.report);
    EXPECT_EQ(f.terminal.pending_keys(), 1u);
  }
}

using testing::WaitFixture;

// A character key is returned and echoed behind the prompt; any other key, or no key, returns 0
// and echoes nothing.
TEST(WaitTest, PromptEchoAndResult) {
  struct Case {
    const char* name;
    bool console_on;
    std::optional<std::string> prompt;
    std::vector<Key> keys;
    char result;
    // WAIT starts a new line before its prompt, which puts the text on row 1. With the console off
    // the row stays blank, though the key is still read and returned.
    std::string row1;  // the line the prompt is written on
  };
  const std::string blank(80, ' ');
  const std::string dflt = "Press any key to continue...";
  const Case cases[] = {
      {"default prompt, echo", true, std::nullopt, {C('x')}, 'x', dflt + "x"},
      {"own prompt, Enter", true, "Any key >", {K(KeyCode::kEnter)}, 0, "Any key >"},
      {"arrow key: no echo", true, "Any key >", {K(KeyCode::kUp)}, 0, "Any key >"},
      {"exhausted input", true, std::nullopt, {}, 0, dflt},
      {"console off", false, std::nullopt, {C('x'), C('z')}, 'x', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitFixture f;
    f.out.SetConsole(c.console_on);
    for (const Key& k : c.keys) f.terminal.PushKey(k);
    // Without a prompt the call must fall back on its own default text, so the two forms are
    // called separately.
    char got = c.prompt ? f.console.WAIT(f.out, *c.prompt) : f.console.WAIT(f.out);
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(f.console.screen().RowText(1), (c.row1 + blank).substr(0, 80));
    // One wait takes exactly one key. The empty case is set apart because size() - 1 would wrap
    // round on an unsigned zero.
    EXPECT_EQ(f.terminal.pending_keys(), c.keys.empty() ? 0u : c.keys.size() - 1);
  }
}

TEST(WaitTest, QueuedKeyIsTakenAtOnceAndCaptureGetsTheSameBytes) {
  WaitFixture f;
  f.out.SetAlternateFile("temp.txt");
  f.out.SetAlternate(true);
  // Only the capture stays on, to show that it gets the line break, the prompt and the echo
  // without help from the screen.
  f.out.SetConsole(false);
  f.terminal.PushText("ab");
  EXPECT_EQ(f.console.WAIT(f.out, "Any key >"), 'a');
  EXPECT_EQ(f.terminal.pending_keys(), 1u);
  // The file is compared after closing, when its text ends in the byte 0x1A.
  f.out.CloseAll();
  EXPECT_EQ(f.fs.GetFile("temp.txt"), "\r\nAny key >a\x1a");
  EXPECT_EQ(f.console.screen().RowText(1), std::string(80, ' '));
}

}  // namespace
}  // namespace wos
