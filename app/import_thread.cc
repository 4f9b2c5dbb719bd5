/*
 * Runs import work on a thread of its own, with its own work areas, and tells the caller whether
 * it was completed. The constructor opens the tables on the calling thread, Start hands them to
 * the worker, and Finish or Stop joins it before the store goes. StartBeside wraps this for work
 * that takes no lines from the feed.
 */
#include "app/import_thread.h"

#include <system_error>
#include <utility>

namespace wos::isi {

ImportThread::ImportThread(Runtime& rt, size_t max_blocks,
                           const std::function<void(WorkAreas&)>& open)
    : settings_(rt.settings), feed_(max_blocks) {
  auto store = std::make_unique<WorkAreas>(rt.fs, errors_, settings_);
  try {
    open(*store);
  } catch (const GiveUp::Failed&) {
    return;  // the store closes what it opened
  }
  store_ = std::move(store);
}

ImportThread::~ImportThread() { Stop(); }

void ImportThread::Stop() {
  feed_.Break();
  Join();
}

void ImportThread::Join() {
  if (thread_.joinable()) thread_.join();
  // Only after the join, since the worker uses the store by reference.
  store_.reset();
}

bool ImportThread::Start(std::function<void(WorkAreas&, LineFeed&)> work) {
  if (!ok()) return false;
  try {
    thread_ = std::thread([this, work = std::move(work)] {
      try {
        work(*store_, feed_);
        store_->DBCLOSEALL();
        // Set last, so an error while closing the tables also counts as giving up; Finish reads it
        // after the join.
        done_ = true;
      } catch (...) {
        // Whatever stopped the work, the stage does it itself.
      }
      feed_.Leave();
    });
  } catch (const std::system_error&) {
    Stop();
    return false;
  }
  return true;
}

bool ImportThread::Finish() {
  feed_.Close();
  Join();
  return done_;
}

void OpenToReadBeside(WorkAreas& store, int area, const std::string& table) {
  store.DBSELECTAREA(area);
  const bool exclusive = store.settings().exclusive;
  store.settings().exclusive = false;
  store.DBUSEAREA(table);
  store.settings().exclusive = exclusive;
}

std::unique_ptr<ImportThread> StartBeside(Runtime& rt, int area, const std::string& table,
                                          std::function<void(WorkAreas&)> work) {
  // `table` may be captured by reference because the constructor runs `open` before this returns;
  // `work` outlives the call and is moved.
  return StartBeside(
      rt, [area, &table](WorkAreas& store) { OpenToReadBeside(store, area, table); },
      std::move(work));
}

std::unique_ptr<ImportThread> StartBeside(Runtime& rt, const std::function<void(WorkAreas&)>& open,
                                          std::function<void(WorkAreas&)> work) {
  // With 2 threads, or with a second writer, the result is null and no work has begun.
  if (ThreadsOf(rt.Options()) < 3 || rt.import_records != nullptr) return nullptr;
  auto beside = std::make_unique<ImportThread>(rt, 1, open);
  const bool started = beside->ok() && beside->Start([work = std::move(work)](
                                                         WorkAreas& store, LineFeed&) {
    work(store);
  });
  if (!started) beside.reset();
  return beside;
}

}  // namespace wos::isi
