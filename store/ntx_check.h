// A checker of index files: walks the file from its header through every
// node page and the free-page chain and verifies the layout and the order
// (see ntx_format.cc for the layout). Used by tests, the fuzz target and as a
// diagnostic; it reads the whole file into memory.
#ifndef WOSDB_STORE_NTX_CHECK_H_
#define WOSDB_STORE_NTX_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/file_system.h"
#include "store/ntx_entry.h"

namespace wos {

struct NtxCheckReport {
  std::string fault;              // "" when the file is sound: the first fault found
  std::vector<NtxEntry> entries;  // in key order (up to the fault)
  // From the header.
  int key_length = 0;
  int max_entries = 0;
  bool unique = false;
  std::string key_text;
  uint16_t change_counter = 0;
  // From the walk.
  int height = 0;  // levels (1: the root is a leaf)
  uint64_t tree_pages = 0;
  uint64_t free_pages = 0;
  uint64_t unreferenced_pages = 0;  // neither in the tree nor free
  int min_fill = -1;                // fewest entries in a non-root page (-1: none)

  bool ok() const { return fault.empty(); }
};

// Checks: header type flags 6, entry size L + 8, key length 1..256, key
// decimals 0, M and M / 2 per NtxMaxEntries, a key text ended by 0x00 bytes,
// unique byte 0 or 1, the reserved bytes 0; file size a whole number of
// pages; root and every child and free page within the file; k <= M and
// slot offsets within the page at slot positions (free pages included, their
// chain read from slot 0); every leaf at the same depth;
// keys non-decreasing over the in-order walk (strictly increasing in a unique
// index), each subtree's keys between its separators; no record number 0; no
// page reached twice.
NtxCheckReport CheckNtxBytes(std::string_view bytes);
// The same on a file read through `fs` (fault "cannot read the file" when it
// is missing). A file held open exclusively cannot be read this way.
NtxCheckReport CheckNtxFile(FileSystem& fs, const std::string& name);

}  // namespace wos

#endif  // WOSDB_STORE_NTX_CHECK_H_
