#include "app/line_window.h"

#include "app/import_areas.h"

namespace wos::isi {

LineWindow::LineWindow(WorkAreas& db) : db_(db), ring_(kMaxLines) {
  Select select(db_);
  last_ = db_.LASTREC();
  db_.DBGOTO(last_ + 1);
  phantom_ = {Tag(db_), Value(db_)};
}

void LineWindow::Load(int64_t recno) {
  Select select(db_);
  for (int64_t r = end(); r <= recno; ++r) {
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
