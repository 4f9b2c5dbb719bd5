#include "services/error_report.h"

#include <optional>
#include <string>
#include <vector>

namespace wos {

namespace {

// A lock that keeps failing would otherwise be retried for ever.
constexpr int kMaxSilentLockRetries = 100;

// Errors that are settled without the box; nullopt for the others.
std::optional<Choice> SilentChoice(const ErrorInfo& info) {
  if (info.gencode == kErrZeroDivisor && info.can_default) return Choice::kDefault;
  if (info.gencode == kErrOpen && info.os_code == kOsSharingViolation && info.can_default) {
    return Choice::kDefault;
  }
  if (info.gencode == kErrAppendLock && info.can_default) return Choice::kDefault;
  return std::nullopt;
}

}  // namespace

ConsoleErrorHandler::ConsoleErrorHandler(Console& console, CallStack& calls, TextSink& error_stream)
    : console_(console), calls_(calls), error_stream_(error_stream) {}

Choice ConsoleErrorHandler::Raise(const ErrorInfo& info) {
  if (info.gencode == kErrLockFailure && info.can_retry) {
    if (++lock_retries_ <= kMaxSilentLockRetries) return Choice::kRetry;
  }
  lock_retries_ = 0;
  if (std::optional<Choice> silent = SilentChoice(info)) return *silent;

  std::vector<std::string> choices = {"Quit"};
  if (info.can_retry) choices.push_back("Retry");
  if (info.can_default) choices.push_back("Default");
  int taken = console_.ErrorBox(ComposeMessage(info), choices);
  if (taken < 0 || taken >= static_cast<int>(choices.size())) taken = 0;
  const std::string& choice = choices[static_cast<size_t>(taken)];
  if (choice == "Retry") return Choice::kRetry;
  if (choice == "Default") return Choice::kDefault;
  error_stream_.WriteText(ComposeReport(info, calls_));
  throw RunEnd{1};
}

// The report: CR LF and the message on one line, then one
// "CR LF Called from NAME(line)  " per call level, the failing operation
// first, then the routines from the innermost out; no line end at the end.
std::string ComposeReport(const ErrorInfo& info, const CallStack& calls) {
  std::string message = ComposeMessage(info);
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  std::string report = "\r\n" + message;
  auto called_from = [&report](const std::string& name, int line) {
    report += "\r\nCalled from " + name + "(" + std::to_string(line) + ")  ";
  };
  if (!info.caller.empty()) called_from(info.caller, 0);
  const std::vector<CallStack::Frame>& frames = calls.frames();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) called_from(it->name, it->line);
  return report;
}

}  // namespace wos
