// The whole runtime of a benchmark on a real folder: the tables and files go
// to the folder, the screen to a terminal in memory, error reports to a
// string (shown when a run fails); every wait takes Enter.
#ifndef WOSDB_BENCH_BENCH_RUNTIME_H_
#define WOSDB_BENCH_BENCH_RUNTIME_H_

#include <string>

#include "app/runtime.h"
#include "services/error_report.h"
#include "services/mem_terminal.h"
#include "services/posix_file_system.h"

namespace wos::bench {

struct BenchRuntime {
  explicit BenchRuntime(const std::string& dir) : fs(dir) { settings.decimals = 6; }

  PosixFileSystem fs;
  Settings settings;
  CallStack calls;
  StringSink error_stream;
  MemTerminal terminal{25, 80};
  Console console{terminal, calls, error_stream};
  ConsoleErrorHandler errors{console, calls, error_stream};
  LineOutput out{fs, errors, &console};
  RawFiles files{fs};
  WorkAreas db{fs, errors, settings};
  RunOptions options;
  RunResults results;
  Runtime rt{fs, settings, errors, calls, console, out, files, db, &options, nullptr, &results};
};

}  // namespace wos::bench

#endif  // WOSDB_BENCH_BENCH_RUNTIME_H_
