// The whole runtime in memory: files, terminal, console, error handler.
// Tests put a download into `fs`, push keys into `terminal` and call a
// routine with `rt`.
#ifndef WOSDB_TESTS_SUPPORT_TEST_RUNTIME_H_
#define WOSDB_TESTS_SUPPORT_TEST_RUNTIME_H_

#include "app/runtime.h"
#include "services/mem_file_system.h"
#include "services/mem_terminal.h"
#include "services/text_sink.h"
#include "support/scripted_errors.h"

namespace wos::testing {

// `FS` is the memory file system or a test's own kind of it.
template <typename FS = MemFileSystem>
struct BasicTestRuntime {
  FS fs;
  Settings settings;
  CallStack calls;
  StringSink error_stream;
  MemTerminal terminal{25, 80};
  Console console{terminal, calls, error_stream};
  ScriptedErrors errors;
  LineOutput out{fs, errors, &console};
  RawFiles files{fs};
  WorkAreas db{fs, errors, settings};
  RunResults results;
  Runtime rt{fs, settings, errors, calls, console, out, files, db, nullptr, nullptr, &results};

  // Runs a routine as the program does: RunEnd gives the exit status, and
  // the end of the run closes tables and capture files.
  template <typename F>
  int Run(F&& routine) {
    int status = 0;
    try {
      routine(rt);
    } catch (const RunEnd& end) {
      status = end.status;
    }
    EndRun(rt);
    return status;
  }
};

using TestRuntime = BasicTestRuntime<>;

}  // namespace wos::testing

#endif  // WOSDB_TESTS_SUPPORT_TEST_RUNTIME_H_
