// The progress of long stages on the status row, at most once a second,
// and the stop at a safe point.
#include "app/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/mem_terminal.h"
#include "services/text_sink.h"

namespace wos::testing {
namespace {

struct ProgressFixture {
  MemTerminal terminal{25, 80};
  CallStack calls;
  StringSink error_stream;
  Console console{terminal, calls, error_stream};
  ManualClock clock;
  Progress progress{console, clock, 1};  // every tick looks

  // Ticks `done` after moving the clock on by `ms`.
  void TickAfter(int64_t ms, int64_t done) {
    clock.Advance(ms);
    progress.Tick(done);
  }
};

TEST(ProgressTest, ALongStageShowsHowFarItGotAtMostOnceASecond) {
  ProgressFixture f;
  f.progress.Stage("Publications", 200, "lines");
  f.TickAfter(0, 1);
  f.TickAfter(999, 20);  // still under a second: nothing
  EXPECT_TRUE(f.terminal.notes().empty());
  f.TickAfter(1, 50);
  f.TickAfter(400, 60);  // within a second of the last line
  f.TickAfter(599, 70);
  f.TickAfter(1, 80);
  f.progress.Stage("Reading the lines", 0, "lines");  // takes the line away
  f.TickAfter(1500, 7);
  f.progress.Stage("Short", 0, "");  // nothing was shown: nothing to take away
  f.TickAfter(10, 1);
  EXPECT_EQ(f.terminal.notes(), (std::vector<std::string>{
                                    "24:Publications: 50 of 200 lines (25%)",
                                    "24:Publications: 80 of 200 lines (40%)",
                                    "24:",
                                    "24:Reading the lines: 7 lines",
                                    "24:",
                                }));
}

TEST(ProgressTest, AStopSignalEndsTheRunAtTheNextSafePointWithTheStage) {
  for (bool at_stage_start : {false, true}) {
    SCOPED_TRACE(at_stage_start);
    ProgressFixture f;
    CallStack::Guard main(f.calls, "MAIN", 4);
    CallStack::Guard isi(f.calls, "ISI", 8);
    f.progress.Stage("Addresses", 400, "lines");
    f.progress.Tick(99);
    f.terminal.SetStopSignal(2);
    int status = -1;
    try {
      if (at_stage_start) {
        f.progress.Stage("References", 0, "");
      } else {
        f.progress.Tick(100);
      }
    } catch (const RunEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, 130);
    const std::string where = at_stage_start ? "References: 0" : "Addresses: 100 of 400 lines (25%)";
    EXPECT_EQ(f.error_stream.text(),
              "\r\nCancelled at: ISI(8)\r\nMAIN(4)\r\nEnded by signal 2 in " + where + "\r\n");
  }
}

}  // namespace
}  // namespace wos::testing
