#include "app/institution_matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "services/value.h"

namespace wos {

namespace {

// What a distinct value costs: its place in the array and its entry in the
// map of places (about).
constexpr size_t kBytesPerValue = sizeof(double) + 48;

}  // namespace

bool InstitutionMatrix::WithinBound(size_t more_entries, size_t more_records,
                                    size_t more_values) {
  const size_t bytes = (entries_.size() + more_entries) * sizeof(Held) +
                       (starts_.size() + more_records) * sizeof(uint32_t) +
                       (values_.size() + more_values) * kBytesPerValue;
  if (bytes <= kMaxBytes) return true;
  // Beyond the bound the table is read instead; free what was held.
  usable_ = false;
  std::vector<Held>().swap(entries_);
  std::vector<uint32_t>().swap(starts_);
  std::vector<double>().swap(values_);
  std::unordered_map<uint64_t, uint32_t>().swap(places_);
  return false;
}

bool InstitutionMatrix::PlaceOf(double value, uint32_t* place) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  if (const auto it = places_.find(bits); it != places_.end()) {
    *place = it->second;
    return true;
  }
  if (!WithinBound(1, 0, 1)) return false;
  *place = static_cast<uint32_t>(values_.size());
  values_.push_back(value);
  places_.emplace(bits, *place);
  return true;
}

void InstitutionMatrix::StartRecord() {
  if (usable_ && WithinBound(0, 1, 0)) starts_.push_back(static_cast<uint32_t>(entries_.size()));
}

namespace {

// +0 is what an absent entry stands for; a -0 read back from an edited
// field is kept as it was read.
bool Kept(double value) { return value != 0 || std::signbit(value); }

}  // namespace

void InstitutionMatrix::Set(int column, double value) {
  if (!usable_ || starts_.empty()) return;
  const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(starts_.back());
  auto at = std::lower_bound(first, entries_.end(), column,
                             [](const Held& e, int c) { return e.column < c; });
  const size_t offset = static_cast<size_t>(at - entries_.begin());
  const bool present = at != entries_.end() && at->column == column;
  if (!Kept(value)) {
    if (present) entries_.erase(at);
    return;
  }
  uint32_t place = 0;
  if (!PlaceOf(value, &place)) return;
  if (present) {
    entries_[offset].value = place;
    return;
  }
  if (!WithinBound(1, 0, 0)) return;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(offset), Held{column, place});
}

InstitutionMatrix::Values InstitutionMatrix::Record(int64_t r) const {
  const size_t k = static_cast<size_t>(r);
  const size_t begin = starts_[k];
  const size_t end = k + 1 < starts_.size() ? starts_[k + 1] : entries_.size();
  return Values(this, entries_.data() + begin, entries_.data() + end);
}

std::vector<double> InstitutionMatrix::ColumnSums() const {
  std::vector<double> sums(static_cast<size_t>(columns_), 0.0);
  for (int64_t r = 0; r < records(); ++r) {
    for (const Entry e : Record(r)) sums[static_cast<size_t>(e.column)] += e.value;
  }
  return sums;
}

void InstitutionMatrix::DelimitedLine(int64_t r, int width, int decimals,
                                      std::string* line) const {
  if (zeros_.field_width != width || zeros_.decimals != decimals) {
    Number zero;
    zero.is_int = false;
    const std::string text = "," + LTRIM(FormatNumber(zero, width, decimals));
    zeros_ = {width, decimals, text.size(), std::string()};
    zeros_.run.reserve(text.size() * static_cast<size_t>(columns_));
    for (int c = 0; c < columns_; ++c) zeros_.run += text;
  }
  int column = 0;
  // The zeros of the columns up to `end`, each after a comma but the first.
  auto fill_to = [&](int end) {
    if (end <= column) return;
    const size_t bytes = static_cast<size_t>(end - column) * zeros_.width;
    if (column == 0) {
      line->append(zeros_.run, 1, bytes - 1);
    } else {
      line->append(zeros_.run, 0, bytes);
    }
    column = end;
  };
  for (const Entry e : Record(r)) {
    fill_to(e.column);
    if (column > 0) line->push_back(',');
    Number x;
    x.is_int = false;
    x.d = e.value;
    line->append(LTRIM(FormatNumber(x, width, decimals)));
    ++column;
  }
  fill_to(columns_);
}

}  // namespace wos
