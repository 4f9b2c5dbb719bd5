// Records of a table encoded in memory, a block at a time, and appended to
// the table at once: for a stage that writes many records on a path where
// a write that fails ends its work anyway (a thread of the import, say).
//
// A record starts blank (not deleted), and its fields are written by
// position with the encodings of the record operations, so the appended
// bytes are those that an append of each record and a write of each field
// would leave.
#ifndef WOSDB_STORE_RECORD_BLOCK_H_
#define WOSDB_STORE_RECORD_BLOCK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/dbf_format.h"
#include "store/work_areas.h"

namespace wos {

class RecordBlock {
 public:
  // For the table open in work area `area` (the current area is kept);
  // ok() is false when none is open there.
  RecordBlock(WorkAreas& db, int area);

  bool ok() const { return record_length_ > 0; }

  // A new blank record at the end of the block.
  void Add();
  // Field `pos` (1-based) of the last record added: a character field gets
  // `text` cut to its width; false (the field unchanged) when the field is
  // no character field.
  bool PutText(int pos, std::string_view text);
  // A numeric field gets `value`; false when it is no numeric field or the
  // number does not fit (the field then holds asterisks: the record should
  // be dropped and written another way).
  bool PutNumber(int pos, const Number& value);
  // Takes the last record added out again.
  void Drop();

  // Whether the block should go to the table.
  bool Full() const { return bytes_.size() >= kBlock; }
  // Appends the records to the table in the block's area (the current
  // area is kept) and empties the block; false when the append failed.
  bool AppendTo(WorkAreas& db);

 private:
  static constexpr size_t kBlock = 256 * 1024;

  int area_;
  size_t record_length_ = 0;
  std::vector<FieldDef> fields_;
  std::string blank_;
  std::string bytes_;
};

}  // namespace wos

#endif  // WOSDB_STORE_RECORD_BLOCK_H_
