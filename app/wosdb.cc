// The program: builds the runtime on the real terminal and working
// directory, runs MAIN and ends with its exit status.
#include <cstdio>
#include <unistd.h>

#include "app/progress.h"
#include "app/runtime.h"
#include "services/error_report.h"
#include "services/posix_file_system.h"
#include "services/posix_terminal.h"

namespace {

class StderrSink : public wos::TextSink {
 public:
  void WriteText(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
};

}  // namespace

int main() {
  wos::PosixFileSystem fs(".");
  wos::Settings settings;
  wos::CallStack calls;
  StderrSink error_stream;
  std::unique_ptr<wos::Terminal> terminal = wos::MakePosixTerminal();
  wos::Console console(*terminal, calls, error_stream);
  wos::ConsoleErrorHandler errors(console, calls, error_stream);
  wos::LineOutput out(fs, errors, &console);
  wos::RawFiles files(fs);
  wos::WorkAreas db(fs, errors, settings);
  wos::RunResults results;
  wos::Runtime rt{fs, settings, errors, calls, console, out, files, db};
  rt.results = &results;
  wos::SteadyClock clock;
  wos::Progress progress(console, clock);
  rt.progress = &progress;

  int status = 0;
  try {
    wos::MAIN(rt);
  } catch (const wos::RunEnd& end) {
    status = end.status;
  }
  try {
    wos::EndRun(rt);
  } catch (const wos::RunEnd& end) {
    if (status == 0) status = end.status;
  }
  return status;
}
