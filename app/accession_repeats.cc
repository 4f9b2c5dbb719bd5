/*
 * Add numbers the records and sends each UT one of two ways: a packed number goes to the sorted
 * runs, any other text to a hash map that finds its repeat at once. Finish then reads the sorted
 * numbers, picks out the repeats and merges them with those of the map by record number. Finish
 * comes after the last Add, and a failed write in Add shows only there.
 */
#include "app/accession_repeats.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/accession_key.h"

namespace wos {

namespace {

constexpr int kKeyBytes = 8;
constexpr size_t kRunBytes = size_t{1} << 20;
constexpr int kFanIn = 16;

}  // namespace

AccessionRepeats::AccessionRepeats(FileSystem& temps)
    : packed_(temps, kKeyBytes, false, kRunBytes, kFanIn) {}

void AccessionRepeats::Add(std::string_view ut) {
  const uint32_t record = records_;
  if (records_ < std::numeric_limits<uint32_t>::max()) ++records_;
  if (const uint64_t packed = PackedAccession(ut); packed != 0) {
    uint8_t key[kKeyBytes];
    std::memcpy(key, &packed, kKeyBytes);
    // After a failure nothing more is sorted, but records are still numbered and Finish returns
    // false.
    if (!failed_) failed_ = !packed_.Add(key, record).ok();
    return;
  }
  if (const auto it = others_.find(ut); it != others_.end()) {
    other_repeats_.push_back({record, it->second, std::string(ut)});
  } else {
    others_.emplace(std::string(ut), record);
  }
}

bool AccessionRepeats::Finish(std::vector<AccessionRepeat>* repeats) {
  repeats->clear();
  if (failed_ || !packed_.Finish().ok()) return false;
  // Equal numbers come in record order: the first has the UT first, the
  // others repeat it.
  struct Packed {
    uint32_t record;
    uint32_t first;
    uint64_t number;
  };
  std::vector<Packed> packed_repeats;
  const uint8_t* key;
  uint32_t record;
  // No packed number is 0, so the first key always starts a new group.
  uint64_t last = 0;
  uint32_t first = 0;
  while (packed_.Next(&key, &record)) {
    uint64_t packed;
    std::memcpy(&packed, key, kKeyBytes);
    if (packed == last) {
      packed_repeats.push_back({record, first, packed});
    } else {
      first = record;
    }
    last = packed;
  }
  if (!packed_.status().ok()) return false;
  // The keys came in number order; the merge below needs record order.
  std::sort(packed_repeats.begin(), packed_repeats.end(),
            [](const Packed& a, const Packed& b) { return a.record < b.record; });
  repeats->reserve(packed_repeats.size() + other_repeats_.size());
  auto p = packed_repeats.begin();
  auto o = other_repeats_.begin();  // already in record order
  while (p != packed_repeats.end() || o != other_repeats_.end()) {
    if (o == other_repeats_.end() || (p != packed_repeats.end() && p->record < o->record)) {
      repeats->push_back({p->record, p->first, AccessionText(p->number)});
      ++p;
    } else {
      repeats->push_back(*o++);
    }
  }
  return true;
}

}  // namespace wos
