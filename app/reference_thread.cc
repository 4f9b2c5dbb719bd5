#include "app/reference_thread.h"

#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/import_areas.h"
#include "app/import_references.h"

namespace wos::isi {

ReferenceThread::ReferenceThread(Runtime& rt) : rt_(rt), settings_(rt.settings) {
  auto store = std::make_unique<WorkAreas>(rt.fs, errors_, settings_);
  try {
    store->DBSELECTAREA(kAreaCr);
    OpenEmpty(*store, "cr");
  } catch (const GiveUp::Failed&) {
    return;  // the store closes what it opened
  }
  store_ = std::move(store);
}

ReferenceThread::~ReferenceThread() { Stop(); }

void ReferenceThread::Stop() {
  feed_.Break();
  if (thread_.joinable()) thread_.join();
  store_.reset();
}

bool ReferenceThread::Start(LineWindow& window) {
  if (!ok() || !window.layout()) {
    Stop();
    return false;
  }
  layout_ = window.layout();
  keys_.emplace(rt_.db);
  feed_.PushKey(keys_->Current());
  try {
    thread_ = std::thread(&ReferenceThread::Run, this, window.phantom() - 1, window.phantom_line(),
                          *layout_);
  } catch (const std::system_error&) {
    Stop();
    return false;
  }
  window.SetTap(this);
  return true;
}

// The keys of the block's "PT " lines go ahead of it: the scan takes one
// at each such line it stands on, and never more.
void ReferenceThread::Took(std::shared_ptr<const std::string> records, int64_t first) {
  std::vector<std::string> keys;
  const std::string_view all(*records);
  for (size_t at = 0; at + layout_->record_length <= all.size(); at += layout_->record_length) {
    if (Holds(all.substr(at + layout_->tag_offset, layout_->tag_width), "PT ")) {
      keys.push_back(keys_->Next());
    }
  }
  feed_.Push({std::move(records), first}, std::move(keys));
}

void ReferenceThread::Run(int64_t last, Line phantom, LineRecordLayout layout) {
  try {
    LineWindow window(feed_, last, std::move(phantom), layout);
    ReferenceScan scan(*store_, window, feed_);
    while (!scan.done()) {
      scan.Step();
      window.DropBefore(scan.pos());
    }
    store_->DBCLOSEALL();
    stored_ = true;
  } catch (...) {
    // Whatever stopped the scan, the walk stores the references itself.
  }
  feed_.Leave();
}

bool ReferenceThread::Finish() {
  feed_.Close();
  if (thread_.joinable()) thread_.join();
  store_.reset();
  return stored_;
}

}  // namespace wos::isi
