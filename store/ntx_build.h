// Bulk build of an index tree: the (key, record number) pairs of a source are
// sorted in bounded memory (sorted runs spilled to temporary files and merged)
// and written as node pages bottom-up in one pass, leaves first, each page
// after its children, from offset 1024 on. The header page is not written.
#ifndef WOSDB_STORE_NTX_BUILD_H_
#define WOSDB_STORE_NTX_BUILD_H_

#include <cstdint>

#include "services/file_system.h"
#include "store/ntx_entry.h"
#include "store/status.h"

namespace wos::ntx {

struct BuildResult {
  uint32_t root = 0;      // offset of the root page
  uint64_t file_end = 0;  // offset after the last page written
  int height = 0;         // levels of the tree (1: the root is a leaf)
  uint64_t entries = 0;   // entries written
};

// Builds the tree of `source` (pairs in entry order) into `file`. Equal keys
// keep entry order; with `unique` only the first pair of each run of equal
// keys is kept. Temporary files are created through `fs` and removed before
// returning. Failures: 20/1006 (a temporary file cannot be created), 23/1010
// (read back), 24/1011 (write), all with the OS code.
StoreStatus BuildTree(FileSystem& fs, File& file, int key_length, bool unique,
                      const NtxEntrySource& source, const NtxBuildLimits& limits,
                      BuildResult* result);

}  // namespace wos::ntx

#endif  // WOSDB_STORE_NTX_BUILD_H_
