// The timing helpers of the benchmark programs: the wall time of a call, the
// median of several, the process's peak resident set.
#ifndef WOSDB_BENCH_BENCH_TIMING_H_
#define WOSDB_BENCH_BENCH_TIMING_H_

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

inline double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace wos::bench

#endif  // WOSDB_BENCH_BENCH_TIMING_H_
