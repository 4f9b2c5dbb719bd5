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

#include "bench/bench_timing.h"
#include "app/progress.h"
#include "bench/bench_runtime.h"
#include "services/clock.h"

namespace {

using wos::bench::Median;

// One import in `dir`; its wall time in seconds, or a negative time on
// failure.
double TimedImport(const char* dir, bool with_progress) {
  wos::bench::BenchRuntime run(dir);
  wos::SteadyClock clock;
  wos::Progress progress(run.console, clock);
  if (with_progress) run.rt.progress = &progress;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  try {
    wos::ISI(run.rt);
  } catch (const wos::RunEnd& end) {
    status = end.status;
  }
  wos::EndRun(run.rt);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1;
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
