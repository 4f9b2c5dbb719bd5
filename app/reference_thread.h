// The cited references of the address stage's walk, stored on a thread of
// their own.
//
// The cited-reference scan reads only the lines and core's keys and writes
// only cr, which nothing else of the walk reads or writes. So with a
// thread to spare it runs beside the address scan: cr is opened in a store
// of its own, the walk's window hands it every block of records it reads
// (and the keys of core that the block's "PT " lines may take), and the
// scan takes the lines in order from that feed, as its own visit would.
// cr receives the same records in the same order.
//
// The thread gives up at the first thing that goes wrong in it (an error
// of its store, a feed that could not be kept whole); the walk then stores
// the references itself, after the addresses, and reports what goes wrong
// there as it would.
#ifndef WOSDB_APP_REFERENCE_THREAD_H_
#define WOSDB_APP_REFERENCE_THREAD_H_

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "app/line_feed.h"
#include "app/line_window.h"
#include "app/runtime.h"

namespace wos::isi {

class ReferenceThread : public LineTap {
 public:
  // Opens cr emptied in work area 6 of a store of its own (core must be
  // open in work area 2 of the run's). ok() is false when that failed.
  explicit ReferenceThread(Runtime& rt);
  // Breaks the feed, waits for the thread and closes cr.
  ~ReferenceThread() override;
  ReferenceThread(const ReferenceThread&) = delete;
  ReferenceThread& operator=(const ReferenceThread&) = delete;

  bool ok() const { return store_ != nullptr; }

  // Starts the scan over the lines that `window` reads from now on (none
  // read yet); false when it cannot be started (cr is closed then).
  bool Start(LineWindow& window);
  // After the walk has read every line: waits for the scan and closes cr;
  // true when the scan stored every reference.
  bool Finish();

  void Took(std::shared_ptr<const std::string> records, int64_t first) override;
  void Missed() override { feed_.Break(); }

 private:
  // Any error of the thread's store ends the thread's scan.
  class GiveUp : public ErrorHandler {
   public:
    struct Failed {};
    Choice Raise(const ErrorInfo&) override { throw Failed{}; }
  };

  void Run(int64_t last, Line phantom, LineRecordLayout layout);
  void Stop();

  Runtime& rt_;
  Settings settings_;
  GiveUp errors_;
  std::unique_ptr<WorkAreas> store_;
  LineFeed feed_;
  std::optional<CoreKeys> keys_;  // read on the walk's side, for the feed
  std::optional<LineRecordLayout> layout_;
  std::thread thread_;
  std::atomic<bool> stored_{false};
};

}  // namespace wos::isi

#endif  // WOSDB_APP_REFERENCE_THREAD_H_
