// Helpers of the index tests: sources of pairs, builds on a MemFileSystem,
// cursor walks and the reference order of a list of keys.
#ifndef WOSDB_TESTS_INDEX_NTX_TEST_SUPPORT_H_
#define WOSDB_TESTS_INDEX_NTX_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "services/mem_file_system.h"
#include "store/ntx_check.h"
#include "store/ntx_index.h"

namespace wos::testing {

// The key of a record: cut or filled with blanks to `length`.
inline std::string Fit(std::string key, int length) {
  key.resize(length, ' ');
  return key;
}

// Supplies keys[i] as record i + 1, fitted to `length`.
inline NtxIndex::EntrySource KeysSource(const std::vector<std::string>& keys, int length) {
  auto next = std::make_shared<size_t>(0);
  return [&keys, length, next](std::string* key, uint32_t* recno) {
    if (*next >= keys.size()) return false;
    *key = Fit(keys[*next], length);
    *recno = static_cast<uint32_t>(++*next);
    return true;
  };
}

// The entries of keys[i] as record i + 1 in index order: stable by key, and
// for a unique index only the first record of each key.
inline std::vector<NtxEntry> ReferenceOrder(const std::vector<std::string>& keys, int length,
                                            bool unique) {
  std::vector<NtxEntry> entries;
  for (size_t i = 0; i < keys.size(); ++i) {
    entries.push_back({Fit(keys[i], length), static_cast<uint32_t>(i + 1)});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NtxEntry& a, const NtxEntry& b) { return a.key < b.key; });
  if (unique) {
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const NtxEntry& a, const NtxEntry& b) { return a.key == b.key; }),
                  entries.end());
  }
  return entries;
}

inline std::vector<uint32_t> RecnosOf(const std::vector<NtxEntry>& entries) {
  std::vector<uint32_t> r;
  for (const NtxEntry& e : entries) r.push_back(e.recno);
  return r;
}

// Record numbers of a forward walk First, Next, ... (at most `limit` steps).
inline std::vector<uint32_t> WalkForward(NtxIndex& index, size_t limit = 10'000'000) {
  std::vector<uint32_t> r;
  for (uint32_t n = index.First(); n != 0 && r.size() < limit; n = index.Next()) r.push_back(n);
  return r;
}

// Record numbers of a backward walk Last, Prev, ... in forward order.
inline std::vector<uint32_t> WalkBackward(NtxIndex& index) {
  std::vector<uint32_t> r;
  uint32_t n = index.Last();
  while (n != 0) {
    r.push_back(n);
    n = index.Prev();
  }
  std::reverse(r.begin(), r.end());
  return r;
}

// Random keys over a small alphabet, so that many repeat.
inline std::vector<std::string> RandomKeys(size_t count, int length, int alphabet, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> letter(0, alphabet - 1);
  std::uniform_int_distribution<int> len(1, length);
  std::vector<std::string> keys(count);
  for (std::string& k : keys) {
    const int n = len(rng);
    for (int i = 0; i < n; ++i) k.push_back(static_cast<char>('A' + letter(rng)));
  }
  return keys;
}

inline std::unique_ptr<NtxIndex> Build(MemFileSystem& fs, const std::string& file,
                                       const std::vector<std::string>& keys, int length,
                                       bool unique, const NtxBuildLimits& limits = {}) {
  StoreStatus status;
  auto index =
      NtxIndex::Create(fs, file, "key", length, unique, KeysSource(keys, length), &status, limits);
  EXPECT_TRUE(status.ok()) << status.gencode << "/" << status.subcode;
  return index;
}

}  // namespace wos::testing

#endif  // WOSDB_TESTS_INDEX_NTX_TEST_SUPPORT_H_
