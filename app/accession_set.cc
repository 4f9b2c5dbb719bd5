/*
 * Looks a UT up and adds it in one call, in a table probed slot by slot for packed numbers and in
 * a hash map for the rest. The table's two arrays share slot positions and grow together.
 */
#include "app/accession_set.h"

#include <limits>

#include "app/accession_key.h"
#include "services/bit_mix.h"

namespace wos {

std::optional<size_t> AccessionSet::Add(std::string_view ut, size_t input) {
  const uint64_t key = PackedAccession(ut);
  if (key != 0 && input <= std::numeric_limits<uint32_t>::max()) return AddPacked(key, input);
  if (const auto it = others_.find(ut); it != others_.end()) return it->second;
  others_.emplace(std::string(ut), input);
  return std::nullopt;
}

std::optional<size_t> AccessionSet::AddPacked(uint64_t key, size_t input) {
  // At most three quarters full, so the probe below meets an empty slot: with 1024 slots, 768 keys
  // fit and the next call doubles the table.
  if ((packed_used_ + 1) * 4 > keys_.size() * 3) Grow();
  const size_t mask = keys_.size() - 1;
  for (size_t i = MixBits(key) & mask;; i = (i + 1) & mask) {
    if (keys_[i] == key) return inputs_.empty() ? 0 : inputs_[i];
    if (keys_[i] == 0) {
      keys_[i] = key;
      // Zeros stand for input 0, which all earlier keys had.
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
