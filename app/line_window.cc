#include "app/line_window.h"

#include "app/import_areas.h"

namespace wos::isi {

LineWindow::LineWindow(WorkAreas& db) : db_(db), ring_(kMaxLines) {
  Select select(db_);
  last_ = db_.LASTREC();
  // Whole records serve when the tag and the value are character fields.
  if (const std::vector<FieldDef>* fields = db_.Fields();
      fields != nullptr && static_cast<int>(fields->size()) >= std::max(kTagPos, kValuePos)) {
    const FieldDef& tag = (*fields)[kTagPos - 1];
    const FieldDef& value = (*fields)[kValuePos - 1];
    if (tag.type == 'C' && value.type == 'C') {
      const FieldDef& back = fields->back();
      fields_ = RecordFields{static_cast<size_t>(back.offset + back.width),
                             static_cast<size_t>(tag.offset), static_cast<size_t>(tag.width),
                             static_cast<size_t>(value.offset), static_cast<size_t>(value.width)};
    }
  }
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
  if (fields_ && db_.DBREADRECORDS(r, to, &records_)) {
    const std::string_view all(records_);
    for (size_t at = 0; at < all.size(); at += fields_->record_length, ++r) {
      if (count_ == kMaxLines) DropBefore(first_ + 1);  // the oldest leaves
      Line& line = Slot(count_++);
      line.tag.assign(all.substr(at + fields_->tag_offset, fields_->tag_width));
      line.value.assign(all.substr(at + fields_->value_offset, fields_->value_width));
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
