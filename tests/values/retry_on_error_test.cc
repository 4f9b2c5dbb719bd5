// The loop of a failing operation: Retry runs the step again, Default gives
// the failure result, Quit ends the run; each raise carries the description
// of the attempt that failed.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "services/error.h"
#include "support/scripted_errors.h"

namespace wos {
namespace {

using Answer = testing::ScriptedErrors::Answer;

TEST(RetryOnErrorTest, AnswersDecideWhetherTheStepRunsAgain) {
  constexpr int kAlways = 1000;
  const struct {
    const char* name;
    int failures;  // attempts that fail before one succeeds
    std::vector<Answer> answers;
    int steps;  // attempts made
    bool quit;  // the run ends (RunEnd{1})
    bool done;  // the result when it does not
  } cases[] = {
      {"succeeds at once", 0, {}, 1, false, true},
      {"retried until it succeeds", 2, {Answer::kRetry, Answer::kRetry}, 3, false, true},
      {"given up on Default", kAlways, {Answer::kDefault}, 1, false, false},
      {"given up after a retry", kAlways, {Answer::kRetry, Answer::kDefault}, 2, false, false},
      {"Quit at the first failure", kAlways, {Answer::kQuit}, 1, true, false},
      {"Quit after a retry", kAlways, {Answer::kRetry, Answer::kQuit}, 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedErrors errors;
    for (Answer a : c.answers) errors.Script(a);
    int steps = 0;
    auto step = [&]() -> std::optional<ErrorInfo> {
      ++steps;
      if (steps > c.failures) return std::nullopt;
      ErrorInfo info;
      info.gencode = kErrOpen;
      info.subcode = steps;  // which attempt failed
      info.can_retry = info.can_default = true;
      return info;
    };
    bool done = false;
    bool quit = false;
    try {
      done = RetryOnError(errors, step);
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.status, 1);
      quit = true;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(quit, c.quit);
    EXPECT_EQ(done, c.done);
    const int failed = c.done ? c.steps - 1 : c.steps;
    ASSERT_EQ(errors.raised().size(), static_cast<size_t>(failed));
    for (int i = 0; i < failed; ++i) EXPECT_EQ(errors.raised()[i].subcode, i + 1);
  }
}

}  // namespace
}  // namespace wos
