#include "app/accession_set.h"

#include <array>
#include <limits>

#include "services/bit_mix.h"

namespace wos {

namespace {

constexpr std::array<std::string_view, 4> kPrefixes = {"", "WOS:", "ISI:", "MEDLINE:"};
constexpr size_t kMostDigits = 17;  // 10^17 < 2^57
constexpr int kDigitsShift = 57;
constexpr int kPrefixShift = 62;

}  // namespace

uint64_t AccessionSet::Packed(std::string_view ut) {
  // The longest prefix that matches; the bare digits are the last resort.
  for (size_t p = kPrefixes.size(); p-- > 0;) {
    const std::string_view prefix = kPrefixes[p];
    if (ut.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = ut.substr(prefix.size());
    if (digits.empty() || digits.size() > kMostDigits) return 0;
    uint64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return (uint64_t{p} << kPrefixShift) | (uint64_t{digits.size()} << kDigitsShift) | value;
  }
  return 0;
}

std::optional<size_t> AccessionSet::Add(std::string_view ut, size_t input) {
  const uint64_t key = Packed(ut);
  if (key != 0 && input <= std::numeric_limits<uint32_t>::max()) return AddPacked(key, input);
  if (const auto it = others_.find(ut); it != others_.end()) return it->second;
  others_.emplace(std::string(ut), input);
  return std::nullopt;
}

std::optional<size_t> AccessionSet::AddPacked(uint64_t key, size_t input) {
  if ((packed_used_ + 1) * 4 > keys_.size() * 3) Grow();
  const size_t mask = keys_.size() - 1;
  for (size_t i = MixBits(key) & mask;; i = (i + 1) & mask) {
    if (keys_[i] == key) return inputs_.empty() ? 0 : inputs_[i];
    if (keys_[i] == 0) {
      keys_[i] = key;
      if (input != 0 && inputs_.empty()) inputs_.assign(keys_.size(), 0);
      if (!inputs_.empty()) inputs_[i] = static_cast<uint32_t>(input);
      ++packed_used_;
      return std::nullopt;
    }
  }
}

void AccessionSet::Grow() {
  std::vector<uint64_t> old_keys(keys_.empty() ? 1024 : keys_.size() * 2, 0);
  std::vector<uint32_t> old_inputs(inputs_.empty() ? 0 : old_keys.size(), 0);
  old_keys.swap(keys_);
  old_inputs.swap(inputs_);
  const size_t mask = keys_.size() - 1;
  for (size_t k = 0; k < old_keys.size(); ++k) {
    if (old_keys[k] == 0) continue;
    size_t i = MixBits(old_keys[k]) & mask;
    while (keys_[i] != 0) i = (i + 1) & mask;
    keys_[i] = old_keys[k];
    if (!inputs_.empty()) inputs_[i] = old_inputs[k];
  }
}

}  // namespace wos
