#include "app/reference_thread.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/import_areas.h"
#include "app/import_references.h"
#include "app/line_window.h"

namespace wos::isi {

namespace {

// The blocks of line records (256 KB each) the stage may append ahead of
// the scan.
constexpr size_t kBlocksAhead = 16;

}  // namespace

ReferenceThread::ReferenceThread(Runtime& rt)
    : ImportThread(rt, kBlocksAhead, [](WorkAreas& store) {
        store.DBSELECTAREA(kAreaCr);
        OpenEmpty(store, "cr");
      }) {}

bool ReferenceThread::Start(const LineRecordLayout& layout, size_t key_width) {
  // With tags of three characters a "PT " line that ends a publication is
  // one that moves the scan on to the next key, so the scan never waits
  // for a key that lines not yet handed on decide.
  if (layout.tag_width != kContinuation.size()) {
    Stop();
    return false;
  }
  if (!ok()) return false;
  layout_ = layout;
  key_width_ = key_width;
  // The line that the phantom record of the line table reads.
  Line phantom{std::string(layout.tag_width, ' '), std::string(layout.value_width, ' ')};
  return ImportThread::Start([phantom = std::move(phantom), layout](WorkAreas& store,
                                                                     LineFeed& feed) {
    LineWindow lines(feed, phantom, layout);
    ReferenceScan scan(store, lines, feed);
    while (!scan.done()) {
      scan.Step();
      lines.DropBefore(scan.pos());
    }
  });
}

std::string ReferenceThread::KeyOf(int64_t recno) const {
  return Fit(recno <= ended_ ? RecordKey(recno) : std::string(), key_width_);
}

// The scan takes core's first key, then the next at each "PT " line it
// stands on (never more keys than that); the key of record n is known once
// the lines show that core will hold n records. Keys still unknown at the
// end of a block follow later (the scan waits for them).
void ReferenceThread::Took(std::shared_ptr<const std::string> records, int64_t first) {
  ForEachLineRecord(*records, *layout_, [this](std::string_view tag, std::string_view) {
    if (bounds_.Next(tag) == PublicationBounds::Step::kEnd) ++ended_;
    if (Holds(tag, "PT ")) ++needed_;
  });
  std::vector<std::string> keys;
  const int64_t known = ended_ + (bounds_.open() ? 1 : 0);
  while (handed_ < needed_ && handed_ < known) keys.push_back(Fit(RecordKey(++handed_), key_width_));
  feed().Push({std::move(records), first}, std::move(keys));
}

bool ReferenceThread::End() {
  if (bounds_.Finish()) ++ended_;
  while (handed_ < needed_) feed().PushKey(KeyOf(++handed_));
  return Finish();
}

}  // namespace wos::isi
