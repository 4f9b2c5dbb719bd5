// An in-memory terminal for tests: a fixed size, a queue of scripted keys
// (exhausted input once it is empty), a log of plain output lines, the last
// screen presented, the notes and, when asked for, the screen as it was at
// each key read; a stop signal can be made to arrive.
#ifndef WOSDB_SERVICES_MEM_TERMINAL_H_
#define WOSDB_SERVICES_MEM_TERMINAL_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "services/screen.h"
#include "services/terminal.h"

namespace wos {

class MemTerminal : public Terminal {
 public:
  explicit MemTerminal(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {}

  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }
  std::optional<Key> ReadKey() override {
    if (record_key_screens_ && last_screen_) key_screens_.push_back(*last_screen_);
    if (keys_.empty()) return std::nullopt;
    Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void Present(const Screen& screen) override {
    ++presents_;
    last_screen_ = screen;
  }
  void LogPositioned(int row, int col, std::string_view text) override {
    log_.push_back(std::to_string(row) + "," + std::to_string(col) + ":" + std::string(text));
  }
  void LogLine(std::string_view text) override { log_.emplace_back(text); }
  void Bell() override { ++bells_; }
  void Note(int row, std::string_view text) override {
    notes_.push_back(std::to_string(row) + ":" + std::string(text));
  }
  bool KeysFromUser() const override { return keys_from_user_; }
  int StopSignal() const override {
    ++stop_looks_;
    if (stop_checks_left_ > 0 && --stop_checks_left_ == 0) stop_signal_ = stop_later_;
    return stop_signal_;
  }

  void PushKey(Key k) { keys_.push_back(k); }
  // Each byte as a printable key.
  void PushText(std::string_view text) {
    for (unsigned char c : text) keys_.push_back(Key::Char(c));
  }
  size_t pending_keys() const { return keys_.size(); }
  const std::vector<std::string>& log() const { return log_; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  const std::optional<Screen>& last_screen() const { return last_screen_; }
  void RecordKeyScreens() { record_key_screens_ = true; }
  // Every note in order, as "row:text".
  const std::vector<std::string>& notes() const { return notes_; }
  void SetKeysFromUser(bool on) { keys_from_user_ = on; }
  void SetStopSignal(int sig) { stop_signal_ = sig; }
  // The signal arrives at the n-th look for it (the n-th safe point).
  void StopAtCheck(int64_t n, int sig) {
    stop_checks_left_ = n;
    stop_later_ = sig;
  }
  // How often the run looked for a stop signal (its safe points).
  int64_t stop_looks() const { return stop_looks_; }
  const std::vector<Screen>& key_screens() const { return key_screens_; }

 private:
  int rows_;
  int cols_;
  std::deque<Key> keys_;
  std::vector<std::string> log_;
  int presents_ = 0;
  int bells_ = 0;
  std::optional<Screen> last_screen_;
  bool record_key_screens_ = false;
  std::vector<std::string> notes_;
  bool keys_from_user_ = false;
  mutable int stop_signal_ = 0;
  mutable int64_t stop_checks_left_ = 0;
  mutable int64_t stop_looks_ = 0;
  int stop_later_ = 0;
  std::vector<Screen> key_screens_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_MEM_TERMINAL_H_
