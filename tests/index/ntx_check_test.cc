// The index checker on files written page by page: a sound tree is reported
// with its entries and shape, and each fault of order, structure and pages
// is named. The tests of the index rely on it to see damage.
#include "store/ntx_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/ntx_format.h"

namespace wos {
namespace {

using ntx::kPageSize;
using ntx::Node;

constexpr int kLength = 4;

// Page k of the file is at offset k * 1024; page 0 is the header.
uint32_t At(int page) { return static_cast<uint32_t>(page * kPageSize); }

// A node of `keys` (kLength bytes each) for record numbers `recnos`, with
// `children` (empty: a leaf).
Node MakeNode(const std::vector<std::string>& keys, const std::vector<uint32_t>& recnos,
              std::vector<uint32_t> children = {}) {
  Node node;
  for (const std::string& k : keys) node.keys += k;
  node.recno = recnos;
  node.child = children.empty() ? std::vector<uint32_t>(keys.size() + 1, 0) : children;
  return node;
}

struct File {
  bool unique = false;
  uint32_t root = At(1);
  uint32_t free_page = 0;
  std::vector<Node> pages;  // pages 1, 2, ...

  std::string Bytes() const {
    const int m = NtxMaxEntries(kLength);
    std::string bytes(kPageSize * (pages.size() + 1), '\0');
    ntx::Header header;
    header.root = root;
    header.free_page = free_page;
    header.key_length = kLength;
    header.max_entries = m;
    header.key_text = "KEY";
    header.unique = unique;
    ntx::EncodeHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
    for (size_t i = 0; i < pages.size(); ++i) {
      ntx::EncodeNode(pages[i], kLength, m,
                      reinterpret_cast<uint8_t*>(bytes.data()) + kPageSize * (i + 1));
    }
    return bytes;
  }
};

// Root (page 1) with the separator "mmmm" over two leaves (pages 2 and 3).
File TwoLevels() {
  File f;
  f.pages = {MakeNode({"mmmm"}, {5}, {At(2), At(3)}), MakeNode({"aaaa", "cccc"}, {1, 2}),
             MakeNode({"pppp", "zzzz"}, {3, 4})};
  return f;
}

TEST(NtxCheckTest, ASoundTreeGivesItsEntriesInKeyOrderAndItsShape) {
  File f = TwoLevels();
  f.pages.push_back(MakeNode({}, {}));  // page 4: free, the end of the chain
  f.pages.push_back(MakeNode({}, {}));  // page 5: neither in the tree nor free
  f.free_page = At(4);
  const NtxCheckReport r = CheckNtxBytes(f.Bytes());
  ASSERT_TRUE(r.ok()) << r.fault;
  EXPECT_EQ(r.entries, (std::vector<NtxEntry>{
                           {"aaaa", 1}, {"cccc", 2}, {"mmmm", 5}, {"pppp", 3}, {"zzzz", 4}}));
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.tree_pages, 3u);
  EXPECT_EQ(r.free_pages, 1u);
  EXPECT_EQ(r.unreferenced_pages, 1u);
  EXPECT_EQ(r.min_fill, 2);
  EXPECT_EQ(r.key_text, "KEY");
  EXPECT_EQ(r.key_length, kLength);
}

TEST(NtxCheckTest, NamesEachFault) {
  auto with = [](auto change) {
    File f = TwoLevels();
    change(f);
    return f.Bytes();
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* fault;  // the start of the fault's text
  } cases[] = {
      {"keys out of order in a leaf", with([](File& f) {
         f.pages[1] = MakeNode({"cccc", "aaaa"}, {1, 2});
       }),
       "keys out of order"},
      {"a leaf key beyond its separator", with([](File& f) {
         f.pages[1] = MakeNode({"aaaa", "nnnn"}, {1, 2});
       }),
       "key outside the range of its subtree"},
      {"equal keys in a unique index", with([](File& f) {
         f.unique = true;
         f.pages[1] = MakeNode({"aaaa", "aaaa"}, {1, 2});
       }),
       "equal keys in a unique index"},
      {"record number 0", with([](File& f) {
         f.pages[2] = MakeNode({"pppp", "zzzz"}, {3, 0});
       }),
       "record number 0"},
      {"a page reached twice", with([](File& f) {
         f.pages[0] = MakeNode({"mmmm"}, {5}, {At(2), At(2)});
       }),
       "page reached twice"},
      {"the root as its own child", with([](File& f) {
         f.pages[0] = MakeNode({"mmmm"}, {5}, {At(1), At(3)});
       }),
       "page reached twice"},
      {"a child outside the file", with([](File& f) {
         f.pages[0] = MakeNode({"mmmm"}, {5}, {At(2), At(9)});
       }),
       "page outside the file"},
      {"leaves at different depths", with([](File& f) {
         f.pages[2] = MakeNode({"pppp"}, {3}, {At(4), At(5)});
         f.pages.push_back(MakeNode({"nnnn"}, {6}));
         f.pages.push_back(MakeNode({"zzzz"}, {4}));
       }),
       "leaves at different depths"},
      {"a page mixing leaf and inner children", with([](File& f) {
         f.pages[0] = MakeNode({"mmmm"}, {5}, {At(2), 0});
       }),
       "page mixes leaf and inner children"},
      {"a free page inside the tree", with([](File& f) { f.free_page = At(2); }), ""},
      {"a file of a page and a half", with([](File&) {}) + std::string(512, '\0'),
       "file size not a whole number of pages"},
  };
  for (const auto& c : cases) {
    const NtxCheckReport r = CheckNtxBytes(c.bytes);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.fault.rfind(c.fault, 0), 0u) << c.what << ": " << r.fault;
  }
}

TEST(NtxCheckTest, HeaderBytesThatOnlyHoldZerosAreChecked) {
  const std::string good = TwoLevels().Bytes();
  ASSERT_TRUE(CheckNtxBytes(good).ok());
  for (const size_t at : {size_t{22 + 3 + 1}, size_t{279}, size_t{600}, size_t{kPageSize - 1}}) {
    std::string bad = good;
    bad[at] = 'x';
    EXPECT_FALSE(CheckNtxBytes(bad).ok()) << "byte " << at;
  }
}

}  // namespace
}  // namespace wos
