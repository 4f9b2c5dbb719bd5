// Byte layout of index files: the header page and the node pages, shared by
// the index (ntx_index.cc), its bulk builder (ntx_build.cc) and the checker
// (ntx_check.cc). The layout tables are at the top of ntx_format.cc.
#ifndef WOSDB_STORE_NTX_FORMAT_H_
#define WOSDB_STORE_NTX_FORMAT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "services/byte_order.h"

namespace wos::ntx {

inline constexpr int kPageSize = 1024;
inline constexpr uint16_t kTypeFlags = 6;
inline constexpr int kKeyTextSize = 256;
// No tree this format can hold in 4 GB is deeper than this (every non-root
// page has at least one entry, so each level at least doubles the pages).
inline constexpr int kMaxHeight = 40;

// The fields of the header page that carry information.
struct Header {
  uint16_t change_counter = 0;
  uint32_t root = 0;
  uint32_t free_page = 0;
  int key_length = 0;
  int max_entries = 0;
  std::string key_text;
  bool unique = false;
};

// Writes the whole 1024-byte header page.
void EncodeHeader(const Header& header, uint8_t* page);
// Reads and validates a header page of a file of `file_size` bytes: sizes,
// M consistent with the key length, root and free page within the file.
// Returns "" or a description of the first fault.
std::string DecodeHeader(const uint8_t* page, uint64_t file_size, Header* header);

// True when `offset` can address a node page of a file of `file_size` bytes.
inline bool IsPageOffset(uint64_t offset, uint64_t file_size) {
  return offset >= kPageSize && offset % kPageSize == 0 && offset + kPageSize <= file_size;
}

// A node page in memory: k entries, each with the child page of the keys
// before it, and the child page of the keys after the last entry.
struct Node {
  std::vector<uint32_t> child;  // k + 1 page offsets (all 0 in a leaf)
  std::vector<uint32_t> recno;  // k record numbers
  std::string keys;             // k keys of key_length bytes each

  int count() const { return static_cast<int>(recno.size()); }
};

// Writes a node page with its slots in their places for a new page.
void EncodeNode(const Node& node, int key_length, int max_entries, uint8_t* page);
// Reads a node page: k <= M, every slot offset within the page at a slot
// position and used once. Returns "" or a description of the fault.
std::string DecodeNode(const uint8_t* page, int key_length, int max_entries, Node* node);

}  // namespace wos::ntx

#endif  // WOSDB_STORE_NTX_FORMAT_H_
