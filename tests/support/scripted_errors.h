// An error handler for tests: records every error and answers from a script
// (Default when allowed and nothing else is scripted; otherwise Quit, which
// throws RunEnd{1} like the program's handler).
#ifndef WOSDB_TESTS_SUPPORT_SCRIPTED_ERRORS_H_
#define WOSDB_TESTS_SUPPORT_SCRIPTED_ERRORS_H_

#include <deque>
#include <vector>

#include "services/error.h"

namespace wos::testing {

class ScriptedErrors : public ErrorHandler {
 public:
  enum class Answer { kRetry, kDefault, kQuit };

  Choice Raise(const ErrorInfo& info) override {
    raised_.push_back(info);
    Answer a = script_.empty() ? (info.can_default ? Answer::kDefault : Answer::kQuit)
                               : script_.front();
    if (!script_.empty()) script_.pop_front();
    if (a == Answer::kRetry && info.can_retry) return Choice::kRetry;
    if (a == Answer::kDefault && info.can_default) return Choice::kDefault;
    throw RunEnd{1};
  }

  void Script(Answer a) { script_.push_back(a); }
  const std::vector<ErrorInfo>& raised() const { return raised_; }
  void clear() { raised_.clear(); }

 private:
  std::deque<Answer> script_;
  std::vector<ErrorInfo> raised_;
};

}  // namespace wos::testing

#endif  // WOSDB_TESTS_SUPPORT_SCRIPTED_ERRORS_H_
