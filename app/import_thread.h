// Work of the import on a thread of its own, in a store of its own, fed
// with blocks of line records by the stage on the main thread.
//
// The thread gives up at the first thing that goes wrong in it (an error
// of its store, a feed that could not be kept whole): its work is then of
// no use, and the stage does it itself, later, reporting what goes wrong
// there as it would. The store's tables are opened on the main thread
// before the thread starts, and closed when it has ended.
#ifndef WOSDB_APP_IMPORT_THREAD_H_
#define WOSDB_APP_IMPORT_THREAD_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/line_feed.h"
#include "app/runtime.h"

namespace wos::isi {

class ImportThread {
 public:
  // `open` opens the thread's tables in its store; ok() is false when that
  // failed (what it opened is closed again).
  ImportThread(Runtime& rt, size_t max_blocks, const std::function<void(WorkAreas&)>& open);
  // Breaks the feed, waits for the thread and closes its tables.
  virtual ~ImportThread();
  ImportThread(const ImportThread&) = delete;
  ImportThread& operator=(const ImportThread&) = delete;

  bool ok() const { return store_ != nullptr; }

  // Runs `work` on the thread with the store and the feed; it has done its
  // work when it returns. False when the thread cannot be started (its
  // tables are closed then).
  bool Start(std::function<void(WorkAreas&, LineFeed&)> work);
  // After the last block: waits for the thread and closes its tables; true
  // when the work was done and its tables were closed without an error.
  bool Finish();

  // Where the stage hands the thread its blocks.
  LineFeed& feed() { return feed_; }

 protected:
  // Ends the thread at once and closes its tables.
  void Stop();

 private:
  // Any error of the thread's store ends the thread's work.
  class GiveUp : public ErrorHandler {
   public:
    struct Failed {};
    Choice Raise(const ErrorInfo&) override { throw Failed{}; }
  };

  // Waits for the thread and closes its tables.
  void Join();

  Settings settings_;
  GiveUp errors_;
  std::unique_ptr<WorkAreas> store_;
  LineFeed feed_;
  std::thread thread_;
  std::atomic<bool> done_{false};
};

// Opens `table` in work area `area` of a thread's store, shared, to be read
// beside the run's thread, which may then open it exclusively itself (a
// shared open holds no lock).
void OpenToReadBeside(WorkAreas& store, int area, const std::string& table);

// A stage's whole work on a thread of its own while the run goes on, when
// there are threads to spare (three or more) and nothing else takes the
// import's records: `table` opened for it in work area `area` (see
// OpenToReadBeside), then `work` run with the thread's store. Null when it
// does not go beside (the stage is then to be done here).
std::unique_ptr<ImportThread> StartBeside(Runtime& rt, int area, const std::string& table,
                                          std::function<void(WorkAreas&)> work);
// The same with the thread's tables opened (or made) by `open`, on this
// thread, in the thread's store.
std::unique_ptr<ImportThread> StartBeside(Runtime& rt, const std::function<void(WorkAreas&)>& open,
                                          std::function<void(WorkAreas&)> work);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_THREAD_H_
