// Benchmark of the similarity analysis (COS_ISI) on a synthetic matrix,
// against the loops it replaces (one pass over matrix2 per column and per
// ordered pair of columns) on a smaller slice, whose files must be the same.
//
//   analysis_bench DIR [institutions publications slice_institutions slice_publications]
//
// DIR must be an empty scratch folder; the tables are written there.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "app/cos_isi.h"
#include "bench/analysis_reference.h"
#include "bench/bench_runtime.h"
#include "services/posix_file_system.h"
#include "services/value.h"

namespace {

using wos::bench::Seconds;

// Publications with one to four addresses at random institutions, each
// share added with the rounding of the stored field.
std::vector<std::vector<double>> FractionalRows(int n, int m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> addresses(1, 4), institution(0, n - 1);
  std::vector<std::vector<double>> rows(m, std::vector<double>(n, 0.0));
  for (int r = 0; r < m; ++r) {
    const int k = addresses(rng);
    for (int a = 0; a < k; ++a) {
      double& x = rows[r][r < n ? r : institution(rng)];
      x = std::round((x + 1.0 / k) * 1000) / 1000;
    }
  }
  return rows;
}

// Builds matrix and words in `dir` and runs one version of the analysis;
// returns its seconds (the build not counted).
double RunIn(const std::string& dir, const std::vector<std::vector<double>>& rows, int n,
             bool fast) {
  wos::bench::BenchRuntime run(dir);
  wos::Runtime& rt = run.rt;
  std::vector<std::string> names;
  for (int j = 1; j <= n; ++j) names.push_back("Institution" + std::to_string(j));
  wos::reference::MakeMatrix(rt, rows, n, names);
  const double seconds = Seconds([&] {
    auto stats =
        fast ? wos::CooccurrenceAndCosine(rt) : wos::reference::ReferenceCooccurrenceAndCosine(rt);
    if (stats) wos::NetworkExports(rt, *stats);
  });
  wos::EndRun(rt);
  return seconds;
}

bool SameFiles(const std::string& a, const std::string& b) {
  wos::PosixFileSystem fa(a), fb(b);
  const std::vector<std::string> names = fa.ListPlainFiles();
  if (names != fb.ListPlainFiles()) return false;
  for (const std::string& name : names) {
    if (wos::ReadWholeFile(fa, name) != wos::ReadWholeFile(fb, name)) {
      std::printf("differs: %s\n", name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [n m slice_n slice_m]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int n = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int m = argc > 3 ? std::atoi(argv[3]) : 50000;
  const int sn = argc > 4 ? std::atoi(argv[4]) : 50;
  const int sm = argc > 5 ? std::atoi(argv[5]) : 5000;

  const std::string slice_fast = dir + "/slice_fast", slice_ref = dir + "/slice_ref";
  const std::string full = dir + "/full";
  for (const std::string& d : {slice_fast, slice_ref, full}) {
    std::system(("mkdir -p '" + d + "'").c_str());
  }
  const auto slice = FractionalRows(sn, sm, 7);
  const double fast_slice = RunIn(slice_fast, slice, sn, true);
  const double ref_slice = RunIn(slice_ref, slice, sn, false);
  const bool same = SameFiles(slice_fast, slice_ref);
  std::printf("slice %d x %d: loops %.3f s, one pass %.3f s, files %s\n", sn, sm, ref_slice,
              fast_slice, same ? "identical" : "DIFFERENT");

  const double fast_full = RunIn(full, FractionalRows(n, m, 7), n, true);
  // The loops cost n(n-1) passes of m+1 records.
  const double scale = (double(n) * (n - 1) * (m + 1)) / (double(sn) * (sn - 1) * (sm + 1));
  const double ref_full = ref_slice * scale;
  std::printf("full %d x %d: one pass %.2f s; loops extrapolated %.0f s (x%.0f); speed-up x%.0f\n",
              n, m, fast_full, ref_full, scale, ref_full / fast_full);
  return same ? 0 : 1;
}
