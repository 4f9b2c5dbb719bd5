// The entries of an index file as the index (ntx_index.h), its bulk build
// (ntx_build.h) and its checker (ntx_check.h) share them: a (key, record
// number) pair, the source of the pairs of a build and the build's memory
// bounds, and the number of entries a page holds.
#ifndef WOSDB_STORE_NTX_ENTRY_H_
#define WOSDB_STORE_NTX_ENTRY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wos {

inline constexpr int kNtxMaxKeyLength = 256;

struct NtxEntry {
  std::string key;
  uint32_t recno = 0;
  bool operator==(const NtxEntry&) const = default;
};

// Supplies the pairs of a build in record-number order: sets *key (exactly
// key_length bytes) and *recno and returns true, or returns false at the end.
using NtxEntrySource = std::function<bool(std::string* key, uint32_t* recno)>;

// Memory bounds of a build: pairs are sorted in runs of about `run_bytes`,
// spilled to temporary files "wftem<k>.tmp" and merged `fan_in` at a time.
struct NtxBuildLimits {
  size_t run_bytes = size_t{1} << 20;
  int fan_in = 16;
};

// Maximum entries per page for key length L.
int NtxMaxEntries(int key_length);

}  // namespace wos

#endif  // WOSDB_STORE_NTX_ENTRY_H_
