#include "app/reference_thread.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/import_areas.h"
#include "app/import_references.h"

namespace wos::isi {

namespace {

// The blocks the stage may hand on ahead of the scan: 256 KB of line
// records each beside the line stage, 256 lines beside the address scan.
constexpr size_t kLineStageBlocksAhead = 16;
constexpr size_t kAddressScanBlocksAhead = 64;

}  // namespace

ReferenceThread::ReferenceThread(Runtime& rt, Beside beside)
    : ImportThread(rt,
                   beside == Beside::kLineStage ? kLineStageBlocksAhead : kAddressScanBlocksAhead,
                   [](WorkAreas& store) {
                     store.DBSELECTAREA(kAreaCr);
                     OpenEmpty(store, "cr");
                   }),
      rt_(rt) {}

bool ReferenceThread::Start(const LineRecordLayout& layout, size_t key_width, bool packed) {
  key_width_ = key_width;
  return StartScan(layout, std::nullopt, packed);
}

bool ReferenceThread::StartBeside(LineWindow& window) {
  if (!window.layout()) {
    Stop();
    return false;
  }
  if (!ok()) return false;
  core_keys_.emplace(rt_.db);
  feed().PushKey(core_keys_->Current());
  const bool started = StartScan(*window.layout(), window.phantom() - 1, false);
  if (started) window.SetTap(this);
  return started;
}

bool ReferenceThread::StartScan(const LineRecordLayout& layout, std::optional<int64_t> last,
                                bool packed) {
  // With tags of three characters a "PT " line that ends a publication is
  // one that moves the scan on to the next key, so beside the line stage
  // the scan never waits for a key that lines not yet handed on decide.
  if (layout.tag_width != kContinuation.size()) {
    Stop();
    return false;
  }
  if (!ok()) return false;
  layout_ = layout;
  packed_ = packed;
  return ImportThread::Start([layout, last, packed](WorkAreas& store, LineFeed& feed) {
    LineWindow lines(feed, layout, last, packed);
    ReferenceScan scan(store, lines, feed);
    while (!scan.done()) {
      scan.Step();
      lines.DropBefore(scan.pos());
    }
    scan.Finish();
  });
}

std::string ReferenceThread::KeyOf(int64_t recno) const {
  return Fit(recno <= ended_ ? RecordKey(recno) : std::string(), key_width_);
}

// The scan takes core's first key, then the next at each "PT " line it
// stands on (never more keys than that). Beside the address scan the keys
// of the block's "PT " lines are read from core and go ahead of it; beside
// the line stage the key of record n is known once the lines show that
// core will hold n records, and keys still unknown at the end of a block
// follow later (the scan waits for them).
void ReferenceThread::Took(std::shared_ptr<const std::string> records, int64_t first) {
  std::vector<std::string> keys;
  if (core_keys_) {
    ForEachLineOf(*records, packed_, *layout_, [&](std::string_view tag, std::string_view) {
      if (!Holds(tag, "PT ")) return;
      core_keys_->Next();
      keys.push_back(core_keys_->Current());
    });
  } else {
    ForEachLineOf(*records, packed_, *layout_, [this](std::string_view tag, std::string_view) {
      if (bounds_.Next(tag) == PublicationBounds::Step::kEnd) ++ended_;
      if (Holds(tag, "PT ")) ++needed_;
    });
    const int64_t known = ended_ + (bounds_.open() ? 1 : 0);
    while (handed_ < needed_ && handed_ < known) {
      keys.push_back(Fit(RecordKey(++handed_), key_width_));
    }
  }
  feed().Push({std::move(records), first}, std::move(keys));
}

bool ReferenceThread::End() {
  if (bounds_.Finish()) ++ended_;
  while (handed_ < needed_) feed().PushKey(KeyOf(++handed_));
  return Finish();
}

}  // namespace wos::isi
