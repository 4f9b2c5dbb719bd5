// A monotonic clock in milliseconds, behind an interface so that tests set
// the time.
#ifndef WOSDB_SERVICES_CLOCK_H_
#define WOSDB_SERVICES_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace wos {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t Millis() = 0;
};

class SteadyClock : public Clock {
 public:
  int64_t Millis() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// A clock that moves only when told (tests).
class ManualClock : public Clock {
 public:
  int64_t Millis() override { return now_; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = 0;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_CLOCK_H_
