// Error description, the error handler interface and the call stack.
//
// A failing operation describes its error in an ErrorInfo and hands it to the
// ErrorHandler at the place of the failure. The handler answers Retry (the
// operation repeats the failed step) or Default (the operation gives up and
// returns its failure result). Quit never returns: the handler throws RunEnd,
// which the program's entry point catches to close everything and exit.
#ifndef WOSDB_SERVICES_ERROR_H_
#define WOSDB_SERVICES_ERROR_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wos {

// Generic error codes used by the system (the description of an error is the
// entry of its generic code, see GenericDescription()). The subcodes are named
// in subcodes.h.
inline constexpr int kErrArgument = 1;
inline constexpr int kErrZeroDivisor = 5;
inline constexpr int kErrVariableDoesNotExist = 14;
inline constexpr int kErrIllegalAlias = 17;
inline constexpr int kErrAliasInUse = 18;
inline constexpr int kErrCreate = 20;
inline constexpr int kErrOpen = 21;
inline constexpr int kErrClose = 22;
inline constexpr int kErrRead = 23;
inline constexpr int kErrWrite = 24;
inline constexpr int kErrCorruption = 32;
inline constexpr int kErrDataType = 33;
inline constexpr int kErrDataWidth = 34;
inline constexpr int kErrNotInUse = 35;
inline constexpr int kErrNotIndexed = 36;
inline constexpr int kErrExclusiveRequired = 37;
inline constexpr int kErrAppendLock = 40;
inline constexpr int kErrLockFailure = 41;

// Operating-system codes as the error report shows them.
inline constexpr int kOsFileNotFound = 2;
inline constexpr int kOsPathNotFound = 3;
inline constexpr int kOsAccessDenied = 5;
inline constexpr int kOsSharingViolation = 32;  // file in use by another process
inline constexpr int kOsDiskFull = 112;

struct ErrorInfo {
  bool warning = false;
  std::string subsystem;  // "DBFNTX", "DBCMD", "SDF", "DELIM", "TERM", "BASE"
  int gencode = 0;
  int subcode = 0;
  std::string operation;  // shown after ": " when there is no file name
  std::string filename;
  int os_code = 0;
  bool can_retry = false;
  bool can_default = false;
  // Name of the failing operation for the first "Called from" line, in upper
  // case (e.g. "DBUSEAREA"); empty when the routine itself failed.
  std::string caller;
};

enum class Choice { kRetry, kDefault };

// The description of a generic code; "" for a code without one.
std::string_view GenericDescription(int gencode);

// The message of an error: "Error DBFNTX/1001  Open error: cs.dbf", and when
// the operating-system code is not zero a second line "(DOS Error 2)",
// separated by "\n".
std::string ComposeMessage(const ErrorInfo& info);

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  // Returns the user's choice. Quit (and a cancel key) throws RunEnd.
  // REQUIRES: kRetry only when info.can_retry, kDefault only when
  // info.can_default; with neither allowed the handler cannot return.
  virtual Choice Raise(const ErrorInfo& info) = 0;
};

// The loop of a failing operation: runs `step`, which gives std::nullopt when
// it succeeded or the description of its failure; raises the failure and
// runs `step` again while the handler answers Retry. True when `step`
// succeeded, false when the handler answered Default (the operation then
// gives its failure result); Quit leaves by the handler's RunEnd.
//
// Example:
//
//   std::unique_ptr<File> file;
//   if (!RetryOnError(errors, [&]() -> std::optional<ErrorInfo> {
//         file = fs.Open(name, mode, &os_code);
//         if (file) return std::nullopt;
//         return CreateError(name, os_code);
//       })) {
//     return nullptr;
//   }
template <typename Step>
bool RetryOnError(ErrorHandler& errors, Step step) {
  for (;;) {
    std::optional<ErrorInfo> failure = step();
    if (!failure) return true;
    if (errors.Raise(*failure) != Choice::kRetry) return false;
  }
}

// Thrown to end the run at once: Quit in the error box (status 1) or the
// cancel key (status 0). The entry point closes tables and capture files.
struct RunEnd {
  int status;
};

// The active routines, innermost last, for "Called from" and "Cancelled at".
class CallStack {
 public:
  struct Frame {
    std::string name;  // upper case, e.g. "MAIN"
    int line;
  };

  // Enters a routine for the lifetime of the guard.
  class Guard {
   public:
    Guard(CallStack& stack, std::string name, int line) : stack_(stack) {
      stack_.frames_.push_back({std::move(name), line});
    }
    ~Guard() { stack_.frames_.pop_back(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    CallStack& stack_;
  };

  // Records the statement the innermost routine is at.
  void SetLine(int line) {
    if (!frames_.empty()) frames_.back().line = line;
  }
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  std::vector<Frame> frames_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_ERROR_H_
