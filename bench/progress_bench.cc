// The cost of the progress and its safe points: whole imports (ISI) of
// DIR/data.txt on the real file system, alternately without a progress and
// with one on a real clock (its lines going to an in-memory terminal), side
// by side in the same run.
//
//   progress_bench DIR [ROUNDS]
//
// Prints each time, the medians and the ratio with / without.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/progress.h"
#include "app/runtime.h"
#include "services/clock.h"
#include "services/error_report.h"
#include "services/mem_terminal.h"
#include "services/posix_file_system.h"

namespace {

// One import; its wall time in seconds, or a negative time on failure.
double TimedImport(const char* dir, bool with_progress) {
  wos::PosixFileSystem fs(dir);
  wos::Settings settings;
  wos::CallStack calls;
  wos::StringSink error_stream;
  wos::MemTerminal terminal(25, 80);
  wos::Console console(terminal, calls, error_stream);
  wos::ConsoleErrorHandler errors(console, calls, error_stream);
  wos::LineOutput out(fs, errors, &console);
  wos::RawFiles files(fs);
  wos::WorkAreas db(fs, errors, settings);
  wos::Runtime rt{fs, settings, errors, calls, console, out, files, db};
  wos::SteadyClock clock;
  wos::Progress progress(console, clock);
  if (with_progress) rt.progress = &progress;
  settings.decimals = 6;

  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  try {
    wos::ISI(rt);
  } catch (const wos::RunEnd& end) {
    status = end.status;
  }
  wos::EndRun(rt);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> without, with;
  for (int r = 0; r < rounds; ++r) {
    for (bool on : {false, true}) {
      const double s = TimedImport(argv[1], on);
      if (s < 0) {
        std::fprintf(stderr, "the import failed\n");
        return 1;
      }
      (on ? with : without).push_back(s);
      std::printf("round %d %s %.3f s\n", r + 1, on ? "with   " : "without", s);
    }
  }
  const double a = Median(without), b = Median(with);
  std::printf("median without %.3f s, with %.3f s, ratio %.3f\n", a, b, b / a);
  return 0;
}
