// The program's error handler: the error box on the console and, on Quit,
// the error report on the error stream ("Called from" lines), exit status 1.
#ifndef WOSDB_SERVICES_ERROR_REPORT_H_
#define WOSDB_SERVICES_ERROR_REPORT_H_

#include <string>

#include "services/console.h"
#include "services/error.h"
#include "services/text_sink.h"

namespace wos {

class ConsoleErrorHandler : public ErrorHandler {
 public:
  ConsoleErrorHandler(Console& console, CallStack& calls, TextSink& error_stream);
  // Division by zero never reaches here. An open failure with the sharing
  // violation code when default is allowed gives Default silently. Every
  // other error shows the box; Quit writes the report and throws RunEnd{1}.
  Choice Raise(const ErrorInfo& info) override;

 private:
  Console& console_;
  CallStack& calls_;
  TextSink& error_stream_;
  int lock_retries_ = 0;  // silent retries of a failing lock in a row
};

// The report written on Quit: CR LF, the message (its second line joined
// after one blank), then CR LF "Called from NAME(line)  " for the failing
// operation (info.caller) and every active routine, innermost first.
std::string ComposeReport(const ErrorInfo& info, const CallStack& calls);

}  // namespace wos

#endif  // WOSDB_SERVICES_ERROR_REPORT_H_
