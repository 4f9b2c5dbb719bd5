// Benchmark of the network step against one sequential read of the address
// table, side by side in the same process, on the tables a run left in DIR
// (cs and cs1; the run on 20,000 institutions ends at the limit stop just
// after the step, which leaves both).
//
//   network_bench DIR [runs]
//
// Each run times (1) a visit of every record of cs reading its three text
// fields in place, and (2) the network step: cs1 opened in work area 1 as
// the institution counting leaves it (order "country", whose index the
// limit stop leaves too), both networks built and their twelve files
// written in DIR. Prints the medians, their ratio, and the peak
// resident set before and after the step's first run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "app/network_step.h"
#include "bench/bench_runtime.h"

namespace {

using wos::bench::Median;
using wos::bench::Seconds;
using wos::bench::PeakMegabytes;

// The baseline: every record of cs, its fields read without copies.
size_t ReadAddresses(wos::Runtime& rt) {
  size_t bytes = 0;
  rt.db.DBSELECTAREA(1);
  rt.db.DBUSEAREA("cs");
  for (rt.db.DBGOTOP(); !rt.db.Eof(); rt.db.DBSKIP(1)) {
    bytes += rt.db.StrView("nr").size();
    bytes += rt.db.StrView("cs").size();
    bytes += rt.db.StrView("country").size();
  }
  rt.db.DBCLOSEALL();
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  wos::bench::BenchRuntime b(argv[1]);
  wos::Runtime& rt = b.rt;
  wos::RunResults results;
  rt.results = &results;

  std::vector<double> read_times, step_times;
  size_t bytes = 0;
  double peak_before = 0, peak_after = 0;
  for (int r = 0; r < runs; ++r) {
    read_times.push_back(Seconds([&] { bytes = ReadAddresses(rt); }));
    rt.db.DBSELECTAREA(1);
    rt.db.DBUSEAREA("cs1");
    rt.db.ORDLISTADD("country");  // in name order, as the institution counting leaves it
    const int64_t addresses = rt.db.LASTREC();
    results.networks.clear();
    if (r == 0) peak_before = PeakMegabytes();
    step_times.push_back(Seconds([&] { wos::NetworkStep(rt); }));
    if (r == 0) {
      peak_after = PeakMegabytes();
      std::printf("addresses %lld; institutions %zu, pairs %zu; countries %zu, pairs %zu\n",
                  static_cast<long long>(addresses), results.networks[0].nodes.size(),
                  results.networks[0].edges.size(), results.networks[1].nodes.size(),
                  results.networks[1].edges.size());
    }
    rt.db.DBCLOSEALL();
    std::printf("run %d: read of cs %.3f s, network step %.3f s\n", r + 1, read_times.back(),
                step_times.back());
  }
  const double read = Median(read_times), step = Median(step_times);
  std::printf("median of %d: read of cs %.3f s (%zu bytes), network step %.3f s; step/read %.2f\n",
              runs, read, bytes, step, step / read);
  std::printf("peak resident set: %.1f MB before the step, %.1f MB after it\n", peak_before,
              peak_after);
  return 0;
}
