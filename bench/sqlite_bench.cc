// Times one whole unattended run (import and analysis, every wait taking
// Enter) of DIR/data.txt on the real file system, with or without the
// database of the whole download, and reports the peak resident set.
//
//   sqlite_bench DIR [--sqlite]
//
// Prints "seconds <wall time> maxrss_kib <peak RSS> status <exit status>".

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/exit_status.h"
#include "app/sqlite_run.h"
#include "bench/bench_runtime.h"
#include "bench/bench_timing.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--sqlite") != 0)) {
    std::fprintf(stderr, "usage: %s DIR [--sqlite]\n", argv[0]);
    return 2;
  }
  wos::bench::BenchRuntime b(argv[1]);
  if (argc == 3) b.options.sqlite = "";
  wos::Runtime& rt = b.rt;

  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  {
    wos::DatabaseRun database(rt, argv[1], b.error_stream);
    try {
      wos::MAIN(rt);
      status = database.Finish();
    } catch (const wos::RunEnd& end) {
      status = end.status;
    }
    wos::EndRun(rt);
  }
  return wos::bench::ReportRun(start, status, b.error_stream.text());
}
