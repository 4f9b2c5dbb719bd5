// Times one whole import (ISI: rewrite, tables, text files) of DIR/data.txt
// on the real file system, with no keys (every wait takes Enter), and
// reports the peak resident set.
//
//   import_bench DIR
//
// Prints "seconds <wall time> maxrss_kib <peak RSS> status <exit status>".

#include <chrono>
#include <cstdio>

#include "app/runtime.h"
#include "bench/bench_runtime.h"
#include "bench/bench_timing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  wos::bench::BenchRuntime run(argv[1]);
  wos::Runtime& rt = run.rt;

  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  try {
    wos::ISI(rt);
  } catch (const wos::RunEnd& end) {
    status = end.status;
  }
  wos::EndRun(rt);
  return wos::bench::ReportRun(start, status, run.error_stream.text());
}
