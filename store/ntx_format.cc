// Index file layout. Pages of 1024 bytes; page 0 is the header, every other
// page a node of a balanced tree, addressed by its byte offset in the file.
// All integers little-endian and unsigned.
//
// Header page:
//
//   Offset  Size  Content
//        0     2  type flags: 6
//        2     2  change counter, +1 each time the header is written
//        4     4  offset of the root page
//        8     4  offset of the first free page (0 when none)
//       12     2  entry size: L + 8
//       14     2  key length L (1..256)
//       16     2  key decimals: 0
//       18     2  maximum entries per page M (NtxMaxEntries(L))
//       20     2  M / 2
//       22   256  key expression text, 0x00-filled
//      278     1  1 for a unique index, else 0
//      279     3  0 (the byte at 280 is 0 for ascending order)
//      282   256  condition expression text: empty (0x00)
//      538    12  tag name: 0x00
//      550   474  0
//
// Node page (k entries, 0 <= k <= M):
//
//   Offset          Size        Content
//        0             2        k
//        2    2 * (M + 1)       offsets within the page of the slots 0..M;
//                               a new page has slot i at 2M + 4 + i * (L + 8)
//   2M + 4  (M + 1) * (L + 8)   the slots
//
// Slot: 4 bytes child page offset (the keys before this entry; 0 in a leaf),
// 4 bytes record number, L bytes key. Slot k carries only the child page of
// the keys after the page's last entry. A free page keeps the next free page
// (or 0) in the child field of its slot 0.
#include "store/ntx_format.h"

#include <algorithm>
#include <cstring>

#include "store/ntx_entry.h"

namespace wos {

int NtxMaxEntries(int key_length) {
  int m = 1022 / (key_length + 10) - 1;
  if (m % 2 == 1 && m > 2) --m;
  return m;
}

namespace ntx {
namespace {

constexpr int kOffType = 0;
constexpr int kOffCounter = 2;
constexpr int kOffRoot = 4;
constexpr int kOffFree = 8;
constexpr int kOffEntrySize = 12;
constexpr int kOffKeyLength = 14;
constexpr int kOffDecimals = 16;
constexpr int kOffMax = 18;
constexpr int kOffHalf = 20;
constexpr int kOffKeyText = 22;
constexpr int kOffUnique = 278;

int FirstSlot(int max_entries) { return 2 * max_entries + 4; }

}  // namespace

void EncodeHeader(const Header& header, uint8_t* page) {
  std::memset(page, 0, kPageSize);
  PutLe16(page + kOffType, kTypeFlags);
  PutLe16(page + kOffCounter, header.change_counter);
  PutLe32(page + kOffRoot, header.root);
  PutLe32(page + kOffFree, header.free_page);
  PutLe16(page + kOffEntrySize, static_cast<uint16_t>(header.key_length + 8));
  PutLe16(page + kOffKeyLength, static_cast<uint16_t>(header.key_length));
  PutLe16(page + kOffDecimals, 0);
  PutLe16(page + kOffMax, static_cast<uint16_t>(header.max_entries));
  PutLe16(page + kOffHalf, static_cast<uint16_t>(header.max_entries / 2));
  const size_t text = std::min<size_t>(header.key_text.size(), kKeyTextSize);
  std::memcpy(page + kOffKeyText, header.key_text.data(), text);
  page[kOffUnique] = header.unique ? 1 : 0;
}

std::string DecodeHeader(const uint8_t* page, uint64_t file_size, Header* header) {
  if (GetLe16(page + kOffType) != kTypeFlags) return "type flags are not 6";
  const int key_length = GetLe16(page + kOffKeyLength);
  if (key_length < 1 || key_length > kKeyTextSize) return "key length out of range";
  if (GetLe16(page + kOffEntrySize) != key_length + 8) return "entry size is not L + 8";
  if (GetLe16(page + kOffDecimals) != 0) return "key decimals are not 0";
  const int max_entries = GetLe16(page + kOffMax);
  if (max_entries != NtxMaxEntries(key_length)) return "M does not match the key length";
  if (GetLe16(page + kOffHalf) != max_entries / 2) return "M / 2 does not match M";
  if (page[kOffUnique] > 1) return "unique byte is neither 0 nor 1";
  const uint32_t root = GetLe32(page + kOffRoot);
  if (!IsPageOffset(root, file_size)) return "root page outside the file";
  const uint32_t free_page = GetLe32(page + kOffFree);
  if (free_page != 0 && !IsPageOffset(free_page, file_size)) {
    return "free page outside the file";
  }
  const uint8_t* text = page + kOffKeyText;
  const size_t text_len = strnlen(reinterpret_cast<const char*>(text), kKeyTextSize);
  header->change_counter = GetLe16(page + kOffCounter);
  header->root = root;
  header->free_page = free_page;
  header->key_length = key_length;
  header->max_entries = max_entries;
  header->key_text.assign(reinterpret_cast<const char*>(text), text_len);
  header->unique = page[kOffUnique] == 1;
  return "";
}

void EncodeNode(const Node& node, int key_length, int max_entries, uint8_t* page) {
  std::memset(page, 0, kPageSize);
  // Never more slots than the page holds (callers keep k <= M).
  const int k = std::min(node.count(), max_entries);
  const int slot_size = key_length + 8;
  PutLe16(page, static_cast<uint16_t>(k));
  for (int i = 0; i <= max_entries; ++i) {
    PutLe16(page + 2 + 2 * i, static_cast<uint16_t>(FirstSlot(max_entries) + i * slot_size));
  }
  for (int i = 0; i <= k; ++i) {
    uint8_t* slot = page + FirstSlot(max_entries) + i * slot_size;
    PutLe32(slot, node.child[i]);
    if (i < k) {
      PutLe32(slot + 4, node.recno[i]);
      std::memcpy(slot + 8, node.keys.data() + static_cast<size_t>(i) * key_length, key_length);
    }
  }
}

std::string DecodeNode(const uint8_t* page, int key_length, int max_entries, Node* node) {
  const int k = GetLe16(page);
  if (k > max_entries) return "entry count exceeds M";
  const int slot_size = key_length + 8;
  const int first = FirstSlot(max_entries);
  std::vector<bool> used(max_entries + 1, false);
  node->child.resize(k + 1);
  node->recno.resize(k);
  node->keys.resize(static_cast<size_t>(k) * key_length);
  for (int i = 0; i <= k; ++i) {
    const int off = GetLe16(page + 2 + 2 * i);
    if (off < first || off + slot_size > kPageSize || (off - first) % slot_size != 0) {
      return "slot offset outside the slot area";
    }
    const int slot_index = (off - first) / slot_size;
    if (slot_index > max_entries) return "slot offset outside the slot area";
    if (used[slot_index]) return "slot used twice";
    used[slot_index] = true;
    node->child[i] = GetLe32(page + off);
    if (i < k) {
      node->recno[i] = GetLe32(page + off + 4);
      std::memcpy(node->keys.data() + static_cast<size_t>(i) * key_length, page + off + 8,
                  key_length);
    }
  }
  return "";
}

}  // namespace ntx
}  // namespace wos
