// The waits of the one producer and the one consumer of a bounded queue
// between two threads, under the queue's own mutex.
//
// A thread that waits is woken only when there is something for it, and
// the waker lets go of the mutex first (a thread woken under it would wait
// for it at once). Each wake-up costs both threads a switch, so the side
// that waits for the other is woken for several items, not for each: a
// producer that found the queue full waits until half of it is taken, and
// a consumer that found it empty is woken once a quarter of it is there
// (or for what it needs at once, or at the end).
#ifndef WOSDB_SERVICES_HAND_OFF_H_
#define WOSDB_SERVICES_HAND_OFF_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace wos {

class HandOff {
 public:
  explicit HandOff(size_t bound) : bound_(bound), wake_consumer_at_(bound < 4 ? 1 : bound / 4) {}

  // Producer, `lock` holding the queue's mutex: returns once the queue of
  // `size()` items has room, or `stop()`. A full queue is waited for until
  // it is down to half.
  template <typename Size, typename Stop>
  void AwaitRoom(std::unique_lock<std::mutex>& lock, Size size, Stop stop) {
    if (stop() || size() < bound_) return;
    producer_waits_ = true;
    room_.wait(lock, [&] { return stop() || size() <= bound_ / 2; });
    producer_waits_ = false;
  }

  // Consumer, `lock` holding the queue's mutex: returns once `ready()`.
  template <typename Ready>
  void AwaitItems(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    consumer_waits_ = true;
    items_.wait(lock, ready);
    consumer_waits_ = false;
  }

  // After the producer added to the queue, which now holds `size` items:
  // lets go of `lock` and wakes a consumer that waits, once there are
  // items enough for it.
  void Added(std::unique_lock<std::mutex>& lock, size_t size) {
    const bool wake = consumer_waits_ && size >= wake_consumer_at_;
    lock.unlock();
    if (wake) items_.notify_one();
  }

  // After the producer added something the consumer may wait for by
  // itself: lets go of `lock` and wakes a consumer that waits.
  void AddedNeeded(std::unique_lock<std::mutex>& lock) {
    const bool wake = consumer_waits_;
    lock.unlock();
    if (wake) items_.notify_one();
  }

  // After the consumer took from the queue, which now holds `size` items:
  // lets go of `lock` and wakes a producer that waits, once there is room
  // enough for it.
  void Taken(std::unique_lock<std::mutex>& lock, size_t size) {
    const bool wake = producer_waits_ && size <= bound_ / 2;
    lock.unlock();
    if (wake) room_.notify_one();
  }

  // After a change that ends either side's wait (an end, a stop), made
  // under the mutex: wakes both.
  void WakeBoth() {
    room_.notify_all();
    items_.notify_all();
  }

  // Whether the producer waits for room (for tests).
  bool producer_waits(std::mutex& mutex) {
    std::lock_guard<std::mutex> lock(mutex);
    return producer_waits_;
  }

 private:
  const size_t bound_;
  const size_t wake_consumer_at_;
  std::condition_variable room_;
  std::condition_variable items_;
  bool producer_waits_ = false;
  bool consumer_waits_ = false;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_HAND_OFF_H_
