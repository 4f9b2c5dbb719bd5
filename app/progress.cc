/*
 * Turns a stage's counters into status-row text: Stage resets them, Look, reached from Tick,
 * limits how often the row is written, and Where words the progress for both the row and a stop.
 */
#include "app/progress.h"

namespace wos {

void Progress::Stage(std::string_view name, int64_t total, std::string_view unit) {
  if (shown_ != 0) console_.Note(console_.status_row(), "");
  name_ = name;
  unit_ = unit;
  total_ = total;
  done_ = 0;
  ticks_ = 0;
  started_ = clock_.Millis();
  shown_ = 0;
  CheckStop();
}

void Progress::Look() {
  CheckStop();
  const int64_t now = clock_.Millis();
  if (now - started_ < kQuietMs) return;
  if (shown_ != 0 && now - shown_ < kQuietMs) return;
  shown_ = now;
  console_.Note(console_.status_row(), Where());
}

std::string Progress::Where() const {
  if (name_.empty()) return "";
  std::string text = name_ + ": " + std::to_string(done_);
  if (total_ > 0) text += " of " + std::to_string(total_);
  if (!unit_.empty()) text += " " + unit_;
  // Whole-number division drops the fraction: 1999 of 5000 gives 39%.
  if (total_ > 0) text += " (" + std::to_string(done_ * 100 / total_) + "%)";
  return text;
}

}  // namespace wos
