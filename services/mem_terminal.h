// An in-memory terminal for tests: a fixed size, a queue of scripted keys
// (exhausted input once it is empty), a log of plain output lines, the last
// screen presented and, when asked for, the screen as it was at each key read.
#ifndef WOSDB_SERVICES_MEM_TERMINAL_H_
#define WOSDB_SERVICES_MEM_TERMINAL_H_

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
  std::vector<Screen> key_screens_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_MEM_TERMINAL_H_
