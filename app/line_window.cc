#include "app/line_window.h"

#include "app/import_areas.h"

namespace wos::isi {

LineWindow::LineWindow(WorkAreas& db) : db_(db), ring_(kMaxLines) {
  Select select(db_);
  last_ = db_.LASTREC();
  layout_ = LineRecordLayoutOf(db_);
  db_.DBGOTO(last_ + 1);
  phantom_ = {Tag(db_), Value(db_)};
}

void LineWindow::Load(int64_t recno) {
  Select select(db_);
  // Read ahead into the free slots (never pushing out a line a scan may
  // still need): the records whole, their two fields taken in place.
  const int64_t free_to = first_ + static_cast<int64_t>(kMaxLines) - 1;
  const int64_t to = std::max(recno, std::min({recno + kReadAhead, last_, free_to}));
  int64_t r = end();
  if (layout_ && db_.DBREADRECORDS(r, to, &records_)) {
    const std::string_view all(records_);
    for (size_t at = 0; at < all.size(); at += layout_->record_length, ++r) {
      if (count_ == kMaxLines) DropBefore(first_ + 1);  // the oldest leaves
      Line& line = Slot(count_++);
      line.tag.assign(all.substr(at + layout_->tag_offset, layout_->tag_width));
      line.value.assign(all.substr(at + layout_->value_offset, layout_->value_width));
    }
    return;
  }
  // The lines one by one: a failed read is reported (and asked again) here.
  for (; r <= recno; ++r) {
    db_.DBGOTO(r);
    if (count_ == kMaxLines) DropBefore(first_ + 1);  // the oldest leaves
    Line& line = Slot(count_++);
    line.tag.assign(db_.StrView(kTagPos));
    line.value.assign(db_.StrView(kValuePos));
  }
}

const Line& LineWindow::Reread(int64_t recno) {
  Select select(db_);
  db_.DBGOTO(recno);
  reread_ = {Tag(db_), Value(db_)};
  return reread_;
}

int64_t CoreKeys::LastRec() const {
  const int previous = db_.current_area();
  db_.DBSELECTAREA(kAreaCore);
  const int64_t last = db_.LASTREC();
  db_.DBSELECTAREA(previous);
  return last;
}

std::string CoreKeys::KeyAt(int64_t recno) const {
  const int previous = db_.current_area();
  db_.DBSELECTAREA(kAreaCore);
  db_.DBGOTO(recno);
  std::string key = db_.Str("nr");
  db_.DBSELECTAREA(previous);
  return key;
}

}  // namespace wos::isi
