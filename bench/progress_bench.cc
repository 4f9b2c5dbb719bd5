// The cost of the progress and its safe points: whole imports (ISI) of
// DIR/data.txt on the real file system, alternately without a progress and
// with one on a real clock (its lines going to an in-memory terminal), side
// by side in the same run. The runtime is the tests' one, on disk.
//
//   progress_bench DIR [ROUNDS]
//
// Prints each time, the medians and the ratio with / without.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "app/progress.h"
#include "services/clock.h"
#include "services/posix_file_system.h"
#include "support/test_runtime.h"

namespace {

// One import in the working directory; its wall time in seconds, or a
// negative time on failure.
double TimedImport(bool with_progress) {
  wos::testing::BasicTestRuntime<wos::PosixFileSystem> t;
  wos::SteadyClock clock;
  wos::Progress progress(t.console, clock);
  if (with_progress) t.rt.progress = &progress;
  t.settings.decimals = 6;
  const auto start = std::chrono::steady_clock::now();
  const int status = t.Run([](wos::Runtime& rt) { wos::ISI(rt); });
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
  if (::chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> without, with;
  for (int r = 0; r < rounds; ++r) {
    for (bool on : {false, true}) {
      const double s = TimedImport(on);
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
