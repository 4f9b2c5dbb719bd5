// The order and index upkeep of a work area: the controlling index's
// cursor, skipping in index order, keys of records, the open indexes, their
// upkeep on every commit and the seek.
#include "store/work_area.h"

#include "services/ascii.h"
#include "services/subcodes.h"

namespace wos {

// An appended record only needs an insert. A changed one is removed under its old key, taken from
// orig_, and inserted under the new key from buf_; indexes whose key stayed the same are left
// alone. The first failure is raised and ends the upkeep, with orig_ unchanged.
bool WorkArea::MaintainIndexes(bool appended) {
  if (indexes_.empty()) return true;
  for (OpenIndex& oi : indexes_) {
    const std::string key = KeyOf(buf_.data(), oi.key);
    StoreStatus st;
    if (appended) {
      st = oi.index->Insert(key, static_cast<uint32_t>(recno_));
    } else {
      const std::string old = KeyOf(orig_.data(), oi.key);
      if (old == key) continue;
      st = oi.index->Remove(old, static_cast<uint32_t>(recno_));
      if (st.ok()) st = oi.index->Insert(key, static_cast<uint32_t>(recno_));
    }
    if (!st.ok()) {
      Raise(TableError(st, oi.index->file_name()));
      return false;
    }
  }
  // The indexes now hold the keys of these bytes, so a second change of the same record must be
  // compared with them and not with the record as first read.
  orig_ = buf_;
  in_sync_ = false;
  return true;
}

// Puts the controlling index's cursor on the current record. A record that
// the index does not hold (left out of a unique index) is replaced by the
// first entry of its key.
void WorkArea::SyncCursor(NtxIndex& index) {
  if (in_sync_) return;
  const std::string key = KeyOf(Record().data(), indexes_[order_].key);
  if (!index.Position(key, static_cast<uint32_t>(recno_))) index.Seek(key);
  in_sync_ = true;
}

// Record number 0 from the index means there is no further entry. Going forward ends at the
// phantom; going back from the phantom starts at the last entry, so n = -2 there lands on the
// entry before the last.
void WorkArea::SkipInOrder(int64_t n) {
  NtxIndex& index = *indexes_[order_].index;
  for (; n > 0; --n) {
    if (AtPhantom()) break;
    SyncCursor(index);
    const uint32_t r = index.Next();
    if (r == 0) {
      ToPhantom();
      break;
    }
    GoTo(r);
    in_sync_ = true;
  }
  for (; n < 0; ++n) {
    uint32_t r;
    if (AtPhantom()) {
      r = index.Last();
      if (r == 0) {
        ToPhantom();
        return;
      }
    } else {
      SyncCursor(index);
      r = index.Prev();
      if (r == 0) {
        // Before the first entry: stay on it with BOF set.
        r = index.First();
        // SyncCursor may have put the cursor on another record of the same key, so the first entry
        // need not be the current record.
        if (r != 0 && static_cast<int64_t>(r) != recno_) GoTo(r);
        in_sync_ = r != 0;
        found_ = false;
        bof_ = true;
        eof_ = false;
        return;
      }
    }
    GoTo(r);
    in_sync_ = true;
  }
  if (!AtPhantom()) eof_ = bof_ = false;
  if (AtPhantom()) bof_ = false;
}

// Gives exactly key.length characters: the field text "abc" with length 5 becomes "abc" and two
// blanks, or "ABC" and two blanks with upper.
std::string WorkArea::KeyOf(const char* record, const IndexKey& key) const {
  const FieldDef& f = fields()[key.field];
  std::string k(record + f.offset, static_cast<size_t>(std::min(f.width, key.length)));
  k.resize(static_cast<size_t>(key.length), ' ');
  if (key.upper) {
    for (char& c : k) c = AsciiUpper(c);
  }
  return k;
}

// Keeps pointers to the area and the scanner, so both must outlive the source; the key is copied.
// A false only says that no record came, so callers check the scanner's status afterwards for a
// failed read.
NtxIndex::EntrySource WorkArea::SourceFor(RecordScanner* scanner, const IndexKey& key) const {
  return [this, scanner, key](std::string* out, uint32_t* recno) {
    const char* rec = nullptr;
    int64_t number = 0;
    if (!scanner->Next(&rec, &number)) return false;
    *out = KeyOf(rec, key);
    *recno = static_cast<uint32_t>(number);
    return true;
  };
}

bool WorkArea::RebuildIndexes() {
  for (OpenIndex& oi : indexes_) {
    RecordScanner scanner(*table_);
    StoreStatus st = oi.index->Rebuild(SourceFor(&scanner, oi.key));
    if (st.ok()) st = scanner.status();
    if (!st.ok()) {
      Raise(TableError(st, oi.index->file_name()));
      return false;
    }
  }
  in_sync_ = false;
  return true;
}

void WorkArea::SetOnlyIndex(OpenIndex index) {
  CloseIndexes();
  indexes_.push_back(std::move(index));
  orig_ = buf_;
  order_ = 0;
  in_sync_ = false;
}

void WorkArea::AddIndex(OpenIndex index) {
  indexes_.push_back(std::move(index));
  orig_ = buf_;
  if (order_ < 0) {
    // Closing the controlling index can leave others open with order_ -1, so the new index is not
    // necessarily number 0.
    order_ = static_cast<int>(indexes_.size()) - 1;
    GoTop();
  }
}

void WorkArea::CloseIndex(const std::string& file) {
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (indexes_[i].index->file_name() != file) continue;
    (void)indexes_[i].index->Flush();
    indexes_.erase(indexes_.begin() + static_cast<std::ptrdiff_t>(i));
    if (order_ == static_cast<int>(i)) {
      order_ = -1;
    } else if (order_ > static_cast<int>(i)) {
      // The later indexes moved down one place: with order_ 2, closing index 0 makes it 1.
      --order_;
    }
    in_sync_ = false;
    return;
  }
}

void WorkArea::CloseIndexes() {
  for (OpenIndex& oi : indexes_) {
    StoreStatus st = oi.index->Flush();
    if (!st.ok()) Raise(TableError(st, oi.index->file_name()));
  }
  indexes_.clear();
  order_ = -1;
  in_sync_ = false;
}

// Needs a controlling index (order_ >= 0), which DBSEEK checks first. A value longer than the key
// is cut to the key length; a shorter one is searched for as it is.
bool WorkArea::Seek(std::string_view value) {
  Commit();
  OpenIndex& oi = indexes_[order_];
  const std::string_view prefix = value.substr(0, static_cast<size_t>(oi.key.length));
  const uint32_t r = oi.index->Seek(prefix);
  // An entry that points past the last record counts as not found.
  if (r == 0 || r > n_) {
    GoTo(0);
    eof_ = true;
    return false;
  }
  GoTo(r);
  in_sync_ = true;
  found_ = true;
  return true;
}

}  // namespace wos
