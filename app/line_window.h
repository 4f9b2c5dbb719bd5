// The shared walk over the line table: a window of lines read once, and
// the cursors and core keys of the scans that move through it.
#ifndef WOSDB_APP_LINE_WINDOW_H_
#define WOSDB_APP_LINE_WINDOW_H_

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/import_areas.h"
#include "app/line_feed.h"
#include "app/line_table.h"
#include "app/runtime.h"

namespace wos::isi {

// The walk of the line table for addresses (and cited references).
//
// The address stage and the cited-reference stage each walk the line table
// from the top, and neither writes to it or reads what the other writes. So
// one sequential read serves both: each scan keeps its own position in a
// window of lines read once, the scan that is further back always moves
// next, and lines that both scans have passed leave the window. Each scan
// sees exactly the lines, the end position and the moves of its own visit;
// cs, csau and cr receive their records in the same order as two visits
// would give them.

// Hears the records a window reads from the line table, block by block in
// order, and when a line is read otherwise (then not every line is heard).
class LineTap {
 public:
  virtual ~LineTap() = default;
  virtual void Took(std::shared_ptr<const std::string> records, int64_t first) = 0;
  virtual void Missed() = 0;
  // A buffer to read the next block into (one the tap is done with when
  // there is one).
  virtual std::shared_ptr<std::string> Buffer() = 0;
};

// A window over the line table (work area 1): lines are read in order as the
// scan in front first reaches them and kept until both scans have passed
// them, up to kMaxLines; a line that has left the window (a scan ran far
// ahead through one long block) is read again from the table on demand.
//
// A window may instead take its lines from a feed (on a thread of its own):
// the records the line stage appends or another window reads, in order, the
// end found where the feed ends; it never reads a line again.
class LineWindow {
 public:
  explicit LineWindow(WorkAreas& db);
  // Over the records of `layout` from `feed` (or, `packed`, the packed
  // lines: see PackLine); the phantom record's line is blank. With `last`
  // given the feed must bring that many records.
  LineWindow(LineFeed& feed, const LineRecordLayout& layout,
             std::optional<int64_t> last = std::nullopt, bool packed = false);

  // Hands every block of records read to `tap` (null: none).
  void SetTap(LineTap* tap) { tap_ = tap; }
  const std::optional<LineRecordLayout>& layout() const { return layout_; }

  // The phantom record's number: for a feed, good once Reach(recno) came to
  // the end (before that it is past every record number asked for).
  int64_t phantom() const { return last_ + 1; }

  // A feed's lines up to `recno` come in, or its end (nothing for a window
  // over the table, which knows its end).
  void Reach(int64_t recno) {
    if (feed_ != nullptr && recno >= end() && last_ == kUnknownEnd) LoadFromFeed(recno);
  }

  // Line `recno` (1 <= recno <= phantom()); the phantom record gives the
  // blank line that the end position reads. The reference is good until
  // the next call.
  const Line& At(int64_t recno) {
    if (recno < first_) return Reread(recno);
    if (recno >= end() && recno <= last_) Load(recno);
    if (recno > last_) return phantom_;
    const size_t i = (head_ + static_cast<size_t>(recno - first_)) & kSlotMask;
    if (pending_[i] != nullptr) Copy(i);
    return ring_[i];
  }
  // The value of line `recno` where it is held, perhaps without the blanks
  // that fill it (a packed line's): good only until the next call (a read
  // of the window may let go of the block it is in).
  std::string_view ValueAt(int64_t recno) {
    if (recno < first_) return Reread(recno).value;
    if (recno >= end() && recno <= last_) Load(recno);
    if (recno > last_) return phantom_.value;
    const size_t i = (head_ + static_cast<size_t>(recno - first_)) & kSlotMask;
    if (pending_[i] != nullptr) return {pending_[i], pending_size_[i]};
    return ring_[i].value;
  }
  // The tag of line `recno` alone (its value may stay where it was read).
  const std::string& TagAt(int64_t recno) {
    if (recno < first_) return Reread(recno).tag;
    if (recno >= end() && recno <= last_) Load(recno);
    if (recno > last_) return phantom_.tag;
    return Slot(static_cast<size_t>(recno - first_)).tag;
  }

  // Forgets the lines before `recno`.
  void DropBefore(int64_t recno) {
    if (recno <= first_) return;
    const size_t n = std::min(count_, static_cast<size_t>(recno - first_));
    head_ = (head_ + n) & kSlotMask;
    count_ -= n;
    first_ += static_cast<int64_t>(n);
  }

 private:
  static constexpr size_t kMaxLines = 4096;
  static constexpr int64_t kUnknownEnd = std::numeric_limits<int64_t>::max() - 1;
  static constexpr size_t kSlotMask = kMaxLines - 1;
  static_assert((kMaxLines & kSlotMask) == 0, "the ring's size is a power of two");

  // Makes work area 1 current for its lifetime, then the area before.
  class Select {
   public:
    explicit Select(WorkAreas& db) : db_(db), previous_(db.current_area()) {
      db_.DBSELECTAREA(kAreaLines);
    }
    ~Select() { db_.DBSELECTAREA(previous_); }

   private:
    WorkAreas& db_;
    int previous_;
  };

  // The records (or packed lines) of `all` (whole, from record end()) into
  // the window; their values are copied when asked for, or before `all` is
  // released (see Release).
  void Keep(std::string_view all, bool packed);
  // The value of slot `i`, copied from where it was read.
  void Copy(size_t i) {
    std::string& value = ring_[i].value;
    value.assign(pending_[i], pending_size_[i]);
    if (value.size() < layout_->value_width) value.resize(layout_->value_width, ' ');
    pending_[i] = nullptr;
  }
  // Copies the values still to be copied, then lets go of the records
  // they were read in.
  void Release();
  void LoadFromFeed(int64_t recno);

  int64_t end() const { return first_ + static_cast<int64_t>(count_); }

  // The window's line `i` (0 for the oldest).
  Line& Slot(size_t i) { return ring_[(head_ + i) & kSlotMask]; }

  // Reads the lines up to `recno` into the window, the oldest leaving it
  // when it is full.
  void Load(int64_t recno);

  const Line& Reread(int64_t recno);

  // The lines read at once when the scan in front moves on.
  static constexpr int64_t kReadAhead = 256;

  WorkAreas* db_ = nullptr;   // none: the lines come from feed_
  LineFeed* feed_ = nullptr;
  LineTap* tap_ = nullptr;
  int64_t last_ = 0;           // kUnknownEnd: a feed not yet at its end
  std::optional<LineRecordLayout> layout_;  // none: the lines are read field by field
  std::string records_;                 // the records read ahead, reused
  // The block of records the values still to be copied are in (a tap's or
  // a feed's; otherwise records_).
  std::shared_ptr<const std::string> held_;
  Line phantom_;
  Line reread_;
  // The lines in a ring of kMaxLines slots whose strings are reused, so a
  // line read into the window copies its texts without allocating; a value
  // is copied only when a scan asks for it (most lines are passed over on
  // their tag alone).
  std::vector<Line> ring_;
  // Per slot, where its value is still to be copied from (null: copied),
  // and its size there.
  std::vector<const char*> pending_;
  std::vector<size_t> pending_size_;
  bool packed_ = false;  // the feed's blocks hold packed lines
  size_t head_ = 0;   // the slot of the oldest line
  size_t count_ = 0;  // lines in the window
  int64_t first_ = 1;  // record number of the oldest line
};

// One scan's position in the window, moving as the record pointer of the
// line table would: never before the first line nor after the phantom.
class LineCursor {
 public:
  explicit LineCursor(LineWindow& window) : window_(window) {}

  // Good until the next read of the window.
  const std::string& Tag() const { return window_.TagAt(pos_); }
  const std::string& Value() const { return window_.At(pos_).value; }
  // The value as a view, good only until the next read of the window.
  std::string_view ValueView() const { return window_.ValueAt(pos_); }
  bool TagIs(std::string_view tag) const { return ExactEq(Tag(), tag); }
  bool Eof() const {
    window_.Reach(pos_);
    return pos_ == window_.phantom();
  }
  int64_t pos() const { return pos_; }
  void Skip(int64_t n) {
    window_.Reach(pos_ + n);
    pos_ = std::clamp<int64_t>(pos_ + n, 1, window_.phantom());
  }

  // From the top, the first line whose tag contains `tag`, then one line on.
  void PastFirstTag(std::string_view tag) {
    pos_ = 1;
    while (!Eof() && !Contains(tag, Tag())) ++pos_;
    Skip(1);
  }

 private:
  LineWindow& window_;
  int64_t pos_ = 1;
};

// The keys of the core records (work area 2), read by record number so
// that each scan keeps its own place in core.
//
// Keys may instead come from a feed, in the order the keys of core would
// give them (the scan on a thread of its own). A key is taken from there
// only when it is asked for: the feed may hand it on only once the lines
// after the scan's place show that core will hold that record.
class CoreKeys {
 public:
  explicit CoreKeys(WorkAreas& db) : db_(&db), last_(LastRec()) {}
  explicit CoreKeys(LineFeed& feed) : feed_(&feed) {}

  // The key of the current core record (the phantom's when past the end).
  const std::string& Current() {
    if (!known_) {
      if (feed_ != nullptr) {
        for (; passed_ > 0; --passed_) feed_->NextKey();
        current_ = feed_->NextKey();
      } else {
        current_ = KeyAt(recno_);
      }
      known_ = true;
    }
    return current_;
  }
  // Moves one record on, as a skip would (not past the phantom).
  void Next() {
    if (feed_ != nullptr) {
      if (!known_) ++passed_;
    } else {
      recno_ = std::min(recno_ + 1, last_ + 1);
    }
    known_ = false;
  }

 private:
  int64_t LastRec() const;
  std::string KeyAt(int64_t recno) const;

  WorkAreas* db_ = nullptr;
  LineFeed* feed_ = nullptr;
  std::string current_;
  bool known_ = false;   // current_ holds the current record's key
  int64_t passed_ = 0;   // keys of the feed passed over unasked
  int64_t last_ = 0;
  int64_t recno_ = 1;
};

}  // namespace wos::isi

#endif  // WOSDB_APP_LINE_WINDOW_H_
