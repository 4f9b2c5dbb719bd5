// The page codecs of index files: a node of any key length and fill comes
// back as it was written and stays inside its page; decoding refuses what a
// sound page never holds; the header keeps every field it carries.
#include "store/ntx_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/ntx_entry.h"

namespace wos::ntx {
namespace {

// A node of `k` entries with distinct children, record numbers and keys.
Node MakeNode(int k, int key_length, bool leaf) {
  Node node;
  for (int i = 0; i < k; ++i) {
    node.child.push_back(leaf ? 0 : static_cast<uint32_t>(kPageSize * (i + 2)));
    node.recno.push_back(static_cast<uint32_t>(1000 + i));
    for (int b = 0; b < key_length; ++b) node.keys += static_cast<char>('a' + (i + b) % 26);
  }
  node.child.push_back(leaf ? 0 : static_cast<uint32_t>(kPageSize * (k + 2)));
  return node;
}

TEST(NtxFormatTest, FullNodesOfEveryKeyLengthFitThePageAndComeBack) {
  for (int length = 1; length <= kNtxMaxKeyLength; ++length) {
    const int m = NtxMaxEntries(length);
    ASSERT_GE(m, 2) << length;
    // The slot area of M + 1 slots lies inside the page.
    ASSERT_LE(2 * m + 4 + (m + 1) * (length + 8), kPageSize) << length;
    for (int k : {0, 1, m}) {
      const Node node = MakeNode(k, length, k % 2 == 0);
      // Bytes after the page would show a write past its end.
      std::vector<uint8_t> page(kPageSize + 16, 0xEE);
      EncodeNode(node, length, m, page.data());
      for (int i = kPageSize; i < kPageSize + 16; ++i) ASSERT_EQ(page[i], 0xEE) << length;
      Node back;
      ASSERT_EQ(DecodeNode(page.data(), length, m, &back), "") << length << " k " << k;
      EXPECT_EQ(back.child, node.child);
      EXPECT_EQ(back.recno, node.recno);
      EXPECT_EQ(back.keys, node.keys);
    }
  }
}

TEST(NtxFormatTest, DecodeNodeRefusesWhatNoSoundPageHolds) {
  const int length = 8;
  const int m = NtxMaxEntries(length);  // 54
  const int first = 2 * m + 4;
  std::vector<uint8_t> good(kPageSize);
  EncodeNode(MakeNode(3, length, true), length, m, good.data());
  auto with16 = [&](int at, int value) {
    std::vector<uint8_t> page = good;
    PutLe16(page.data() + at, static_cast<uint16_t>(value));
    return page;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> page;
    const char* fault;
  } cases[] = {
      {"k above M", with16(0, m + 1), "entry count exceeds M"},
      {"slot before the slot area", with16(2, first - 1), "slot offset outside the slot area"},
      {"slot between slot positions", with16(2, first + 1), "slot offset outside the slot area"},
      {"slot past the page", with16(2, kPageSize - 4), "slot offset outside the slot area"},
      {"slot used twice", with16(4, first), "slot used twice"},
  };
  for (const auto& c : cases) {
    Node node;
    EXPECT_EQ(DecodeNode(c.page.data(), length, m, &node), c.fault) << c.what;
  }
  // Moved slots are read through their offsets (pages after inserts).
  std::vector<uint8_t> swapped = with16(2, first + (length + 8));
  PutLe16(swapped.data() + 4, static_cast<uint16_t>(first));
  Node node, plain;
  ASSERT_EQ(DecodeNode(swapped.data(), length, m, &node), "");
  ASSERT_EQ(DecodeNode(good.data(), length, m, &plain), "");
  EXPECT_EQ(node.recno[0], plain.recno[1]);
  EXPECT_EQ(node.recno[1], plain.recno[0]);
}

TEST(NtxFormatTest, HeaderKeepsItsFields) {
  for (const bool unique : {false, true}) {
    Header header;
    header.change_counter = 65535;
    header.root = 3 * kPageSize;
    header.free_page = 2 * kPageSize;
    header.key_length = 256;
    header.max_entries = NtxMaxEntries(256);
    header.key_text = std::string(256, 'K');  // fills the text with no 0x00 after it
    header.unique = unique;
    std::vector<uint8_t> page(kPageSize);
    EncodeHeader(header, page.data());
    Header back;
    ASSERT_EQ(DecodeHeader(page.data(), 4 * kPageSize, &back), "");
    EXPECT_EQ(back.change_counter, header.change_counter);
    EXPECT_EQ(back.root, header.root);
    EXPECT_EQ(back.free_page, header.free_page);
    EXPECT_EQ(back.key_length, header.key_length);
    EXPECT_EQ(back.max_entries, header.max_entries);
    EXPECT_EQ(back.key_text, header.key_text);
    EXPECT_EQ(back.unique, unique);
    // The same header in a file one page shorter has its root outside.
    EXPECT_NE(DecodeHeader(page.data(), 3 * kPageSize, &back), "");
  }
}

}  // namespace
}  // namespace wos::ntx
