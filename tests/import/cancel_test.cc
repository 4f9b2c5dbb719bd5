// A stop signal during a whole run in memory ends it at the next safe point
// with 128 + the signal, and every table left behind is whole: its header
// counts the records it holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/progress.h"
#include "app/run_options.h"
#include "import/import_helpers.h"
#include "services/clock.h"

namespace wos::testing {
namespace {

std::vector<std::string> Publications(int n) {
  std::vector<std::vector<std::string>> records;
  for (int i = 1; i <= n; ++i) {
    const std::string k = std::to_string(i);
    records.push_back(Record({
        "AU Author" + k + ", A",
        "   Second, B",
        "AF Author" + k + ", Anna",
        "TI Title " + k,
        "SO Journal " + std::to_string(i % 7),
        "DE word" + k + "; shared",
        "AB An abstract " + k,
        "C1 [Author" + k + ", Anna] Univ " + std::to_string(i % 5) + ", Dept X, Amsterdam, Netherlands",
        "   Inst " + std::to_string(i % 3) + ", Oslo, Norway",
        "RP Author" + k + ", A (reprint author), Univ " + std::to_string(i % 5) + ", Amsterdam, Netherlands.",
        "CR Smith J, 2001, J X, V1, P2",
        "   Jones B, 1999, J Y, V3, P4",
        "PY 2001",
    }));
  }
  return Concat(records);
}

// The .dbf files of the folder whose header and size disagree.
std::vector<std::string> BrokenTables(TestRuntime& t) {
  std::vector<std::string> broken;
  for (const std::string& name : t.fs.ListPlainFiles()) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".dbf") continue;
    const DbfTable table = ReadDbf(t.fs, name.substr(0, name.size() - 4));
    const std::string bytes = t.fs.GetFile(name);
    const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const size_t width = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    const size_t whole = header + width * table.header_count;
    if (!table.ok || (bytes.size() != whole && bytes.size() != whole + 1)) broken.push_back(name);
  }
  return broken;
}

// The run's safe points, counted on a run without a stop, are taken in
// turn as the moment the signal arrives: with one thread (every stage on
// the run's thread) and with threads beside the stages (which the way out
// of the run waits for).
TEST(CancelTest, AStopSignalEndsTheRunAtASafePointWithWholeTables) {
  const std::string download = Download(Publications(60));
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RunOptions options;
    options.threads = threads;
    auto run = [&](TestRuntime& t, int64_t stop_at) {
      ManualClock clock;
      Progress progress(t.console, clock, 1);  // every tick a look
      t.rt.progress = &progress;
      t.rt.options = &options;
      t.fs.SetFile("data.txt", download);
      if (stop_at > 0) t.terminal.StopAtCheck(stop_at, 15);
      return t.Run(MAIN);
    };
    TestRuntime whole;
    ASSERT_EQ(run(whole, 0), 0);
    const int64_t looks = whole.terminal.stop_looks();
    ASSERT_GT(looks, 1000);
    std::set<std::string> stages;
    for (int64_t part = 0; part < 64; ++part) {
      const int64_t check = 1 + looks * part / 64;
      SCOPED_TRACE(check);
      TestRuntime t;
      EXPECT_EQ(run(t, check), 143);
      const std::string& report = t.error_stream.text();
      EXPECT_EQ(report.rfind("\r\nCancelled at: ", 0), 0u) << report;
      const size_t ended = report.find("Ended by signal 15");
      ASSERT_NE(ended, std::string::npos) << report;
      const size_t in = report.find(" in ", ended);
      if (in != std::string::npos) {
        stages.insert(report.substr(in + 4, report.find(':', in) - in - 4));
      }
      EXPECT_EQ(BrokenTables(t), std::vector<std::string>{});
    }
    // (With threads beside, the abstracts tick on their own thread.)
    EXPECT_GE(stages.size(), threads == 1 ? 5u : 4u) << ::testing::PrintToString(stages);
  }
}

}  // namespace
}  // namespace wos::testing
