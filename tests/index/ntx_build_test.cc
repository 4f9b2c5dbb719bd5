// Bulk builds: order against a stable sort of the input, tree shape, sorting
// in runs spilled to temporary files, and failures while building.
#include <gtest/gtest.h>

#include "ntx_test_support.h"
#include "services/error.h"
#include "store/ntx_check.h"
#include "store/ntx_index.h"

namespace wos::testing {
namespace {

// The fewest levels a tree of M entries per page needs for n entries.
int MinimalHeight(uint64_t n, int max_entries) {
  int h = 1;
  // With M = 2 the capacities run 2, 8, 26, so 8 entries fit in two levels and 9 need three. For n
  // = 0 the loop does not run and the height is 1: an empty tree still has its root page.
  uint64_t capacity = max_entries;  // (M + 1)^h - 1
  while (capacity < n) {
    capacity = (capacity + 1) * (max_entries + 1) - 1;
    ++h;
  }
  return h;
}

void ExpectSoundTree(const NtxCheckReport& report, size_t entries) {
  EXPECT_TRUE(report.ok()) << report.fault;
  EXPECT_EQ(report.entries.size(), entries);
  EXPECT_EQ(report.free_pages, 0u);
  EXPECT_EQ(report.unreferenced_pages, 0u);
  // A lone root may hold any number of entries, even none, so the half-full rule starts at two
  // levels. The checker leaves the root out of min_fill. The division rounds down: M = 2 asks for
  // 1 entry.
  if (report.height > 1) {
    EXPECT_GE(report.min_fill, report.max_entries / 2);
  }
  EXPECT_EQ(report.height, MinimalHeight(entries, report.max_entries));
}

TEST(NtxBuildTest, EveryCountGivesABalancedTreeOfMinimalHeight) {
  for (int length : {256, 80, 8}) {  // M = 2, 10, 54
    // Up to 700 entries the minimal height passes through each value from 1 to 6 for M = 2, from 1
    // to 3 for M = 10, and 1 and 2 for M = 54, so the counts on both sides of each step are built.
    for (size_t n = 0; n <= 700; ++n) {
      SCOPED_TRACE("L=" + std::to_string(length) + " n=" + std::to_string(n));
      std::vector<std::string> keys(n);
      // 7919 shares no factor with 1000, so the keys are distinct and come unsorted: 0, 919, 838,
      // 757. They are ordered as text, not as numbers.
      for (size_t i = 0; i < n; ++i) keys[i] = std::to_string(i * 7919 % 1000);
      MemFileSystem fs;
      { ASSERT_NE(Build(fs, "t", keys, length, false), nullptr); }
      const NtxCheckReport report = CheckNtxFile(fs, "t.ntx");
      ExpectSoundTree(report, n);
      ASSERT_EQ(report.entries, ReferenceOrder(keys, length, false));
      // A failed EXPECT inside ExpectSoundTree does not end this test. Without this return, one
      // fault could be reported again for each of the remaining trees.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(NtxBuildTest, LargeBuildsMatchAStableSortOfTheInput) {
  const NtxBuildLimits in_memory{size_t{8} << 20, 64};  // more than every case takes
  const struct {
    const char* what;
    size_t count;
    int length;
    // Few letters force equal keys: 4 letters at length 8 give 65,536 full keys for 100,000
    // records. Equal keys are what put the stable order and the unique builds to the test.
    int alphabet;
    bool unique;
    NtxBuildLimits limits;
    bool spills;
    size_t distinct = 0;  // 0: every key drawn at random
  } cases[] = {
      {"in memory", 100'000, 8, 4, false, in_memory, false},
      {"in memory, unique", 100'000, 8, 4, true, in_memory, false},
      {"spilled runs", 100'000, 8, 4, false, {64 << 10, 64}, true},
      {"spilled runs, unique", 100'000, 8, 4, true, {64 << 10, 64}, true},
      {"merged in passes", 60'000, 12, 3, false, {16 << 10, 3}, true},
      {"merged in passes, unique", 60'000, 12, 3, true, {16 << 10, 3}, true},
      {"one pair per run", 500, 3, 2, false, {1, 2}, true},
      {"long keys", 20'000, 256, 2, false, {256 << 10, 4}, true},
      {"few keys", 40'000, 80, 3, false, in_memory, false, 200},
      {"few keys, unique", 40'000, 80, 3, true, in_memory, false, 200},
      {"few keys, spilled runs", 100'000, 80, 3, false, {1 << 20, 64}, true, 200},
      {"few keys, all but one each once", 10'000, 80, 3, false, in_memory, false, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fixed seeds repeat the same input on each run. When distinct is set, only the number of
    // these keys matters, as the loop below overwrites them.
    std::vector<std::string> keys = RandomKeys(c.count, c.length, c.alphabet, 42);
    if (c.distinct > 0) {  // drawn from a few long keys with long common heads
      const std::vector<std::string> pool = RandomKeys(c.distinct, c.length, c.alphabet, 7);
      std::mt19937 rng(3);
      // Both bounds of this distribution are inclusive, hence the - 1.
      std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
      for (std::string& k : keys) k = "Univ" + pool[pick(rng)];
    }
    // For a unique index this list is shorter than keys, so the later size check uses
    // expected.size().
    const std::vector<NtxEntry> expected = ReferenceOrder(keys, c.length, c.unique);
    MemFileSystem fs;
    // Records 1 ... n come through the source, which watches the temporary
    // files: they exist only while the build needs them.
    size_t next = 0;
    bool saw_temporary = false;
    auto source = [&](std::string* key, uint32_t* recno) {
      // Looking before the end test covers the last call too, the one that returns false.
      for (const std::string& name : fs.ListPlainFiles()) {
        if (name.rfind("wftem", 0) == 0) saw_temporary = true;
      }
      // The key at index i gets record i + 1; the checker treats record number 0 as a fault.
      if (next >= keys.size()) return false;
      *key = Fit(keys[next], c.length);
      *recno = static_cast<uint32_t>(++next);
      return true;
    };
    StoreStatus status;
    auto index = NtxIndex::Create(fs, "big", "key", c.length, c.unique, source, &status, c.limits);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(saw_temporary, c.spills);
    // The index is still open here, so the temporary files must be gone when Create returns, not
    // when the index is destroyed.
    EXPECT_EQ(fs.ListPlainFiles(), std::vector<std::string>{"big.ntx"});
    EXPECT_EQ(WalkForward(*index), RecnosOf(expected));
    // The walk above went through the index object; the check below reads the file itself, after
    // the object is gone.
    index.reset();
    const NtxCheckReport report = CheckNtxFile(fs, "big.ntx");
    ExpectSoundTree(report, expected.size());
    EXPECT_TRUE(report.entries == expected);
  }
}

TEST(NtxBuildTest, TemporaryNamesAvoidExistingFiles) {
  MemFileSystem fs;
  fs.SetFile("wftem0.tmp", "kept");
  fs.SetFile("wftem1.tmp", "kept too");
  // 5000 keys of 6 bytes are 30,000 bytes against runs of 4 KB, so the build has to spill and must
  // find names other than the two taken.
  const std::vector<std::string> keys = RandomKeys(5000, 6, 26, 9);
  { ASSERT_NE(Build(fs, "t", keys, 6, false, {4 << 10, 8}), nullptr); }
  EXPECT_EQ(fs.GetFile("wftem0.tmp"), "kept");
  EXPECT_EQ(fs.GetFile("wftem1.tmp"), "kept too");
  // The two kept files and t.ntx; a temporary file left behind would make it four or more.
  EXPECT_EQ(fs.ListPlainFiles().size(), 3u);
  EXPECT_EQ(CheckNtxFile(fs, "t.ntx").entries, ReferenceOrder(keys, 6, false));
}

TEST(NtxBuildTest, AFullDiskFailsTheBuildAndLeavesNoFiles) {
  const std::vector<std::string> keys = RandomKeys(20000, 8, 26, 1);
  // The budgets stop the build at different points. Even the largest is too small: 20,000 entries
  // at 54 per page need at least 371 pages, or 379,904 bytes.
  for (int64_t budget : {int64_t{0}, int64_t{1500}, int64_t{40'000}, int64_t{300'000}}) {
    for (const NtxBuildLimits& limits : {NtxBuildLimits{}, NtxBuildLimits{32 << 10, 4}}) {
      SCOPED_TRACE("budget " + std::to_string(budget) + " run " + std::to_string(limits.run_bytes));
      MemFileSystem fs;
      fs.SetWriteBudget(budget);
      StoreStatus status;
      auto index = NtxIndex::Create(fs, "t", "key", 8, false, KeysSource(keys, 8), &status, limits);
      EXPECT_EQ(index, nullptr);
      EXPECT_EQ(status.gencode, 24);
      EXPECT_EQ(status.subcode, 1011);
      // Neither a partly written index nor a spilled run may stay behind.
      EXPECT_TRUE(fs.ListPlainFiles().empty());
    }
  }
}

TEST(NtxBuildTest, RebuildReplacesEveryEntry) {
  MemFileSystem fs;
  const std::vector<std::string> first = RandomKeys(8000, 8, 26, 2);
  const std::vector<std::string> second = RandomKeys(300, 8, 3, 3);
  auto index = Build(fs, "t", first, 8, true);
  // Record numbers from 9000 up lie outside both key lists, so an entry that outlived the rebuild
  // would show in the walk.
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_TRUE(index->Insert(first[i] + "x", 9000 + i).ok());
  ASSERT_TRUE(index->Rebuild(KeysSource(second, 8)).ok());
  EXPECT_EQ(WalkForward(*index), RecnosOf(ReferenceOrder(second, 8, true)));
  // The index stays open, so its pages must be written out before the file's bytes are checked.
  ASSERT_TRUE(index->Flush().ok());
  const NtxCheckReport report = CheckNtxBytes(fs.GetFile("t.ntx"));
  // This allows no free or unreferenced pages, so the larger old tree may leave none in the file.
  // The count passed is the report's own; the comparison below settles the entries.
  ExpectSoundTree(report, report.entries.size());
  EXPECT_EQ(report.entries, ReferenceOrder(second, 8, true));
  // Rebuild is given only a source, so the key text and the unique flag must carry over from the
  // index.
  EXPECT_EQ(report.key_text, "key");
  EXPECT_TRUE(report.unique);
}

}  // namespace
}  // namespace wos::testing
