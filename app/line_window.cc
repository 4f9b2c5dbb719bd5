#include "app/line_window.h"

#include "app/import_areas.h"

#include <utility>

namespace wos::isi {

LineWindow::LineWindow(WorkAreas& db)
    : db_(&db), ring_(kMaxLines), pending_(kMaxLines, nullptr), pending_size_(kMaxLines, 0) {
  Select select(db);
  last_ = db.LASTREC();
  layout_ = LineRecordLayoutOf(db);
  db.DBGOTO(last_ + 1);
  phantom_ = {Tag(db), Value(db)};
}

LineWindow::LineWindow(LineFeed& feed, const LineRecordLayout& layout,
                       std::optional<int64_t> last, bool packed)
    : feed_(&feed),
      last_(last.value_or(kUnknownEnd)),
      layout_(layout),
      phantom_{std::string(layout.tag_width, ' '), std::string(layout.value_width, ' ')},
      ring_(kMaxLines),
      pending_(kMaxLines, nullptr),
      pending_size_(kMaxLines, 0),
      packed_(packed) {}

namespace {

// to = from for a tag: a slot's tag has the tag's width from its first
// line on, and a library call per line to copy three bytes costs more
// than the copy.
void AssignTag(std::string& to, std::string_view from) {
  if (to.size() != from.size() || from.size() > 4) {
    to.assign(from);
    return;
  }
  for (size_t k = 0; k < from.size(); ++k) to[k] = from[k];
}

}  // namespace

void LineWindow::Keep(std::string_view all, bool packed) {
  ForEachLineOf(all, packed, *layout_, [this](std::string_view tag, std::string_view value) {
    if (count_ == kMaxLines) DropBefore(first_ + 1);  // the oldest leaves
    const size_t i = (head_ + count_++) & kSlotMask;
    AssignTag(ring_[i].tag, tag);
    pending_[i] = value.data();
    pending_size_[i] = value.size();
  });
}

void LineWindow::Release() {
  for (size_t n = 0; n < count_; ++n) {
    const size_t i = (head_ + n) & kSlotMask;
    if (pending_[i] != nullptr) Copy(i);
  }
  if (held_ == nullptr) return;
  if (feed_ != nullptr) feed_->GiveBack(std::move(held_));
  held_.reset();
}

void LineWindow::LoadFromFeed(int64_t recno) {
  while (end() <= recno) {
    Release();
    LineFeed::Block block;
    if (!feed_->Pop(&block)) {
      if (last_ != kUnknownEnd) throw FeedBroken{};  // records missing
      last_ = end() - 1;
      return;
    }
    if (block.first != end()) throw FeedBroken{};
    Keep(*block.records, packed_);
    held_ = std::move(block.records);
  }
}

void LineWindow::Load(int64_t recno) {
  if (feed_ != nullptr) {
    LoadFromFeed(recno);
    return;
  }
  WorkAreas& db = *db_;
  Select select(db);
  Release();
  // Read ahead into the free slots (never pushing out a line a scan may
  // still need): the records whole, their two fields taken in place.
  const int64_t free_to = first_ + static_cast<int64_t>(kMaxLines) - 1;
  const int64_t to = std::max(recno, std::min({recno + kReadAhead, last_, free_to}));
  int64_t r = end();
  // A tap keeps the block, so each gets a buffer of its own (one it gave
  // back when it has one).
  std::shared_ptr<std::string> block;
  std::string* records = &records_;
  if (tap_ != nullptr) records = (block = tap_->Buffer()).get();
  if (layout_ && db.DBREADRECORDS(r, to, records)) {
    Keep(*records, false);
    if (tap_ != nullptr) {
      held_ = block;
      tap_->Took(std::move(block), r);
    }
    return;
  }
  if (tap_ != nullptr) tap_->Missed();
  // The lines one by one: a failed read is reported (and asked again) here.
  for (; r <= recno; ++r) {
    db.DBGOTO(r);
    if (count_ == kMaxLines) DropBefore(first_ + 1);  // the oldest leaves
    const size_t i = (head_ + count_++) & kSlotMask;
    ring_[i].tag.assign(db.StrView(kTagPos));
    ring_[i].value.assign(db.StrView(kValuePos));
    pending_[i] = nullptr;
  }
}

const Line& LineWindow::Reread(int64_t recno) {
  if (feed_ != nullptr) throw FeedBroken{};
  Select select(*db_);
  db_->DBGOTO(recno);
  reread_ = {Tag(*db_), Value(*db_)};
  return reread_;
}

int64_t CoreKeys::LastRec() const {
  const int previous = db_->current_area();
  db_->DBSELECTAREA(kAreaCore);
  const int64_t last = db_->LASTREC();
  db_->DBSELECTAREA(previous);
  return last;
}

std::string CoreKeys::KeyAt(int64_t recno) const {
  const int previous = db_->current_area();
  db_->DBSELECTAREA(kAreaCore);
  db_->DBGOTO(recno);
  std::string key = db_->Str("nr");
  db_->DBSELECTAREA(previous);
  return key;
}

}  // namespace wos::isi
