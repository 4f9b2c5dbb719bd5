// A field of a table found by name once, then read and written by its
// position.
#ifndef WOSDB_APP_FIELD_SLOT_H_
#define WOSDB_APP_FIELD_SLOT_H_

#include <string>
#include <string_view>

#include "store/work_areas.h"

namespace wos {

// A field of the table in work area `area`, found by name once: Put, View
// and Num write and read it by position in the current area (which must be
// `area`), or by name (reporting the missing field as an access by name
// does) when the table lacks it. Good while that table stays open in its
// area.
class FieldSlot {
 public:
  FieldSlot(WorkAreas& db, int area, std::string_view name) : name_(name) {
    const int previous = db.current_area();
    db.DBSELECTAREA(area);
    pos_ = db.FieldPos(name);
    db.DBSELECTAREA(previous);
  }

  template <typename V>
  void Put(WorkAreas& db, const V& value) const {
    if (pos_ > 0) {
      db.PutAt(pos_, value);
    } else {
      db.Put(name_, value);
    }
  }
  // The field of the current record (which must be in `area`), as Str.
  std::string_view View(WorkAreas& db) const {
    return pos_ > 0 ? db.StrView(pos_) : db.StrView(name_);
  }
  // The same, as Num.
  Number Num(WorkAreas& db) const { return pos_ > 0 ? db.NumAt(pos_) : db.Num(name_); }
  // Its 1-based position (0: the table lacks it).
  int pos() const { return pos_; }

 private:
  std::string name_;
  int pos_ = 0;
};

}  // namespace wos

#endif  // WOSDB_APP_FIELD_SLOT_H_
