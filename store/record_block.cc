/*
 * Packs fixed-length records back to back in one string. Add starts a record, the Put methods
 * overwrite its fields and Drop cuts it off, so these need an earlier Add. AppendTo passes the
 * whole string on.
 */
#include "store/record_block.h"

namespace wos {

RecordBlock::RecordBlock(WorkAreas& db, int area) : area_(area) {
  const int previous = db.current_area();
  db.DBSELECTAREA(area);
  if (const std::vector<FieldDef>* fields = db.Fields(); fields != nullptr && !fields->empty()) {
    fields_ = *fields;
    // The last field must end the record: offset 11 and width 8 give 19 bytes.
    record_length_ = static_cast<size_t>(fields_.back().offset + fields_.back().width);
  }
  db.DBSELECTAREA(previous);
  blank_.assign(record_length_, ' ');
  bytes_.reserve(kBlock + record_length_);  // kept when the block is emptied
}

void RecordBlock::Add() { bytes_.append(blank_); }

bool RecordBlock::PutText(int pos, std::string_view text) {
  const FieldDef& f = fields_[static_cast<size_t>(pos - 1)];
  if (f.type != 'C') return false;
  // With three 20-byte records, 60 - 20 = 40 is where the last one starts.
  EncodeChar(bytes_.data() + (bytes_.size() - record_length_) + f.offset, f.width, text);
  return true;
}

bool RecordBlock::PutNumber(int pos, const Number& value) {
  const FieldDef& f = fields_[static_cast<size_t>(pos - 1)];
  if (f.type != 'N') return false;
  return EncodeNumber(bytes_.data() + (bytes_.size() - record_length_) + f.offset, f.width,
                      f.decimals, value);
}

void RecordBlock::Drop() { bytes_.resize(bytes_.size() - record_length_); }

bool RecordBlock::AppendTo(WorkAreas& db) {
  if (bytes_.empty()) return true;
  const int previous = db.current_area();
  db.DBSELECTAREA(area_);
  const bool ok = db.DBAPPENDRECORDS(bytes_);
  db.DBSELECTAREA(previous);
  // Cleared even when the append failed, so a second call won't retry these records.
  bytes_.clear();
  return ok;
}

}  // namespace wos
