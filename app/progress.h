// The progress of the run's long stages as the user sees it beside the
// specified texts, and the safe points at which a stop signal ends the run.
//
// A stage that runs longer than about a second shows its name and how far
// it has got on the console's status row (in a plain log: a line of
// standard error), refreshed at most once a second:
//
//   "Addresses and cited references: 1200 of 5000 lines (24%)"
//
// Every Stage() and Tick() is a safe point (Tick() looks at every kEvery-th
// call): the stages call them between records, where the tables hold only
// whole records, so a pending stop signal ends the run there and its way
// out closes every file.
#ifndef WOSDB_APP_PROGRESS_H_
#define WOSDB_APP_PROGRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "services/clock.h"
#include "services/console.h"

namespace wos {

class Progress {
 public:
  // A stage shows nothing for this long, and then at most a line per this.
  static constexpr int64_t kQuietMs = 1000;

  // Looks at the clock and for a stop signal at every `every`-th Tick (the
  // stages tick once per line, a few microseconds apart).
  static constexpr int64_t kEvery = 64;

  Progress(Console& console, Clock& clock, int64_t every = kEvery)
      : console_(console), clock_(clock), every_(every) {}

  // A stage begins: its name, its amount of work in `unit` (0 or less: not
  // known).
  void Stage(std::string_view name, int64_t total, std::string_view unit);
  // `done` units of the stage are done.
  void Tick(int64_t done) {
    done_ = done;
    if (++ticks_ < every_) return;
    ticks_ = 0;
    Look();
  }
  // The stage and how far it got; "" before the first stage.
  std::string Where() const;

 private:
  void Look();
  void CheckStop() {
    if (int sig = console_.StopSignal()) console_.Stop(sig, Where());
  }

  Console& console_;
  Clock& clock_;
  const int64_t every_;
  int64_t ticks_ = 0;  // since the last look
  std::string name_;
  std::string unit_;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t started_ = 0;
  int64_t shown_ = 0;  // when the last line was shown; 0 for none yet
};

}  // namespace wos

#endif  // WOSDB_APP_PROGRESS_H_
