// The timing helpers of the benchmark programs: the wall time of a call, the
// median of several, the process's peak resident set, a whole run's figures.
#ifndef WOSDB_BENCH_BENCH_TIMING_H_
#define WOSDB_BENCH_BENCH_TIMING_H_

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wos::bench {

inline double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The figures line of a whole run timed from `start` (and its error report
// when it failed); returns the run's status.
inline int ReportRun(std::chrono::steady_clock::time_point start, int status,
                     const std::string& errors) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.3f maxrss_kib %ld status %d\n", seconds, usage.ru_maxrss, status);
  if (status != 0) std::fprintf(stderr, "%s", errors.c_str());
  return status;
}

inline double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace wos::bench

#endif  // WOSDB_BENCH_BENCH_TIMING_H_
