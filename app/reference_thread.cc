#include "app/reference_thread.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/import_areas.h"
#include "app/import_references.h"

namespace wos::isi {

namespace {

// The blocks the walk may read ahead of the scan (256 lines each).
constexpr size_t kBlocksAhead = 64;

}  // namespace

ReferenceThread::ReferenceThread(Runtime& rt)
    : ImportThread(rt, kBlocksAhead,
                   [](WorkAreas& store) {
                     store.DBSELECTAREA(kAreaCr);
                     OpenEmpty(store, "cr");
                   }),
      rt_(rt) {}

bool ReferenceThread::Start(LineWindow& window) {
  if (!window.layout()) {
    Stop();
    return false;
  }
  layout_ = window.layout();
  if (!ok()) return false;
  keys_.emplace(rt_.db);
  feed().PushKey(keys_->Current());
  const int64_t last = window.phantom() - 1;
  const Line phantom = window.phantom_line();
  const LineRecordLayout layout = *layout_;
  const bool started = ImportThread::Start([last, phantom, layout](WorkAreas& store, LineFeed& feed) {
    LineWindow lines(feed, last, phantom, layout);
    ReferenceScan scan(store, lines, feed);
    while (!scan.done()) {
      scan.Step();
      lines.DropBefore(scan.pos());
    }
  });
  if (started) window.SetTap(this);
  return started;
}

// The keys of the block's "PT " lines go ahead of it: the scan takes one
// at each such line it stands on, and never more.
void ReferenceThread::Took(std::shared_ptr<const std::string> records, int64_t first) {
  std::vector<std::string> keys;
  ForEachLineRecord(*records, *layout_, [&](std::string_view tag, std::string_view) {
    if (Holds(tag, "PT ")) keys.push_back(keys_->Next());
  });
  feed().Push({std::move(records), first}, std::move(keys));
}

}  // namespace wos::isi
