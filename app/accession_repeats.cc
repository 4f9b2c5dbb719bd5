#include "app/accession_repeats.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/accession_key.h"

namespace wos {

namespace {

constexpr int kKeyBytes = 8;
constexpr size_t kRunBytes = size_t{1} << 20;
constexpr int kFanIn = 64;

}  // namespace

AccessionRepeats::AccessionRepeats(FileSystem& temps)
    : packed_(temps, kKeyBytes, false, kRunBytes, kFanIn) {}

void AccessionRepeats::Add(std::string_view ut) {
  const uint32_t record = records_;
  if (records_ < std::numeric_limits<uint32_t>::max()) ++records_;
  if (const uint64_t packed = PackedAccession(ut); packed != 0) {
    uint8_t key[kKeyBytes];
    std::memcpy(key, &packed, kKeyBytes);
    if (!failed_) failed_ = !packed_.Add(key, record).ok();
    return;
  }
  if (others_.find(ut) != others_.end()) {
    other_repeats_.emplace_back(record, std::string(ut));
  } else {
    others_.emplace(std::string(ut), record);
  }
}

bool AccessionRepeats::Finish(std::vector<std::string>* repeats) {
  repeats->clear();
  if (failed_ || !packed_.Finish().ok()) return false;
  // Equal numbers come in record order: all but the first are repeats.
  std::vector<std::pair<uint32_t, uint64_t>> packed_repeats;  // record, number
  const uint8_t* key;
  uint32_t record;
  uint64_t last = 0;
  while (packed_.Next(&key, &record)) {
    uint64_t packed;
    std::memcpy(&packed, key, kKeyBytes);
    if (packed == last) packed_repeats.emplace_back(record, packed);
    last = packed;
  }
  if (!packed_.status().ok()) return false;
  std::sort(packed_repeats.begin(), packed_repeats.end());
  repeats->reserve(packed_repeats.size() + other_repeats_.size());
  auto p = packed_repeats.begin();
  auto o = other_repeats_.begin();  // already in record order
  while (p != packed_repeats.end() || o != other_repeats_.end()) {
    if (o == other_repeats_.end() || (p != packed_repeats.end() && p->first < o->first)) {
      repeats->push_back(AccessionText((p++)->second));
    } else {
      repeats->push_back((o++)->second);
    }
  }
  return true;
}

}  // namespace wos
