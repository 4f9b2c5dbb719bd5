// The accession numbers (UT) of the records read so far, each with the
// input that had it first, for the merge that drops repeated records. A
// download holds one per record, so the set is kept small: the usual forms
// (accession_key.h) are held as one 64-bit number each in an array with
// open addressing, 11 to 21 bytes a record while all are of the first
// input, 16 to 32 once there are more. Any other text is held as it is.
#ifndef WOSDB_APP_ACCESSION_SET_H_
#define WOSDB_APP_ACCESSION_SET_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/string_hash.h"

namespace wos {

class AccessionSet {
 public:
  // The input that had `ut` (compared byte for byte) before; none when it
  // is new, and it is then added as first seen in input `input`.
  std::optional<size_t> Add(std::string_view ut, size_t input);

  size_t size() const { return packed_used_ + others_.size(); }

 private:
  std::optional<size_t> AddPacked(uint64_t key, size_t input);
  void Grow();

  // The packed numbers (0: an empty slot) and, beside them, their inputs
  // (none while every number is of the first input).
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> inputs_;
  size_t packed_used_ = 0;
  std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> others_;
};

}  // namespace wos

#endif  // WOSDB_APP_ACCESSION_SET_H_
