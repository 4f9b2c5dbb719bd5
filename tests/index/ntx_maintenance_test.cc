// Insertions and removals on the tree checked against a simple model, runs of
// equal keys, page reuse, reopening and write failures.
#include <gtest/gtest.h>

#include <random>

#include "ntx_test_support.h"
#include "services/error.h"
#include "store/ntx_check.h"
#include "store/ntx_index.h"

namespace wos::testing {
namespace {

// The entries of an index as a sorted list.
class Model {
 public:
  // The entries must already be in key order, as ReferenceOrder supplies them, because Insert
  // searches them by halving and nothing here sorts them.
  explicit Model(std::vector<NtxEntry> entries, bool unique)
      : entries_(std::move(entries)), unique_(unique) {}

  void Insert(const std::string& key, uint32_t recno) {
    // upper_bound gives the place behind the last equal key, the same rule the index follows: A6
    // added to A2, A5, B1 goes before B1. In a unique model an equal key can then only stand
    // directly before that place.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), key,
                               [](const std::string& k, const NtxEntry& e) { return k < e.key; });
    if (unique_ && at != entries_.begin() && (at - 1)->key == key) return;
    entries_.insert(at, {key, recno});
  }
  bool Remove(const std::string& key, uint32_t recno) {
    // Looks for key and record number together and erases the first such pair. The same pair can
    // be inserted twice, and the index must then drop the same one for the two lists to stay
    // equal.
    auto at = std::find(entries_.begin(), entries_.end(), NtxEntry{key, recno});
    if (at == entries_.end()) return false;
    entries_.erase(at);
    return true;
  }
  const std::vector<NtxEntry>& entries() const { return entries_; }

 private:
  std::vector<NtxEntry> entries_;
  bool unique_;
};

// Flushes first, since changes may still be in memory, and checks the file while the index stays
// open for further operations.
NtxCheckReport CheckOpen(MemFileSystem& fs, NtxIndex& index) {
  EXPECT_TRUE(index.Flush().ok());
  return CheckNtxBytes(fs.GetFile(index.file_name()));
}

// Applies the same random operations to the index and to the model and compares them at intervals.
// The seeds are fixed, so a failure comes back at the same operation number.
TEST(NtxMaintenanceTest, RandomInsertsAndRemovesKeepTheTreeSound) {
  const struct {
    int length;
    int alphabet;
    bool unique;
    size_t initial;
    int operations;
  } cases[] = {
      {8, 3, false, 2000, 20000},  // M = 54, long runs of equal keys
      {256, 4, false, 50, 6000},   // M = 2: splits and merges on every level
      {80, 3, false, 0, 6000},     // M = 10, from an empty index
      {8, 26, true, 500, 12000},   // unique: equal keys left out
      {1, 5, true, 3, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("L=" + std::to_string(c.length) + (c.unique ? " unique" : ""));
    const std::vector<std::string> initial = RandomKeys(c.initial, c.length, c.alphabet, 17);
    MemFileSystem fs;
    auto index = Build(fs, "t", initial, c.length, c.unique);
    ASSERT_NE(index, nullptr);
    Model model(ReferenceOrder(initial, c.length, c.unique), c.unique);
    std::mt19937 rng(99);
    // Insertions draw from just 400 keys, so equal keys keep coming up: long runs in an ordinary
    // index, skipped insertions in a unique one.
    const std::vector<std::string> pool = RandomKeys(400, c.length, c.alphabet, 23);
    uint32_t next_recno = static_cast<uint32_t>(c.initial) + 1;
    for (int op = 1; op <= c.operations; ++op) {
      // About 65 of 100 operations insert in the first half and 35 in the second. The tree first
      // grows and splits, then shrinks and has to merge pages.
      const bool grow = rng() % 100 < (op < c.operations / 2 ? 65u : 35u);
      if (grow || model.entries().empty()) {
        const std::string key = Fit(pool[rng() % pool.size()], c.length);
        // Mostly new record numbers; now and then a small one, so that equal
        // keys do not always stand in record-number order.
        const uint32_t recno = rng() % 8 == 0 ? 1 + rng() % next_recno : next_recno++;
        ASSERT_TRUE(index->Insert(key, recno).ok());
        model.Insert(key, recno);
      } else if (rng() % 10 == 0) {  // an entry that is not there
        // This pair can't exist: "?" sorts below the letters that RandomKeys produces, and the
        // record number hasn't been given out yet. A unique index reports success here, since a
        // missing entry is normal for it.
        const StoreStatus st = index->Remove(Fit("?", c.length), next_recno + 5);
        EXPECT_EQ(st.gencode, c.unique ? 0 : 32);
      } else {
        const NtxEntry e = model.entries()[rng() % model.entries().size()];
        ASSERT_TRUE(index->Remove(e.key, e.recno).ok()) << op;
        ASSERT_TRUE(model.Remove(e.key, e.recno));
      }
      if (op % 500 == 0 || op == c.operations) {
        SCOPED_TRACE("after operation " + std::to_string(op));
        const NtxCheckReport report = CheckOpen(fs, *index);
        ASSERT_TRUE(report.ok()) << report.fault;
        ASSERT_TRUE(report.entries == model.entries());
        EXPECT_EQ(report.unreferenced_pages, 0u);
        // Pages must be at least half full, 27 entries at M = 54 and one at M = 2. A tree of a
        // single page is exempt, as it may hold fewer entries or none.
        if (report.height > 1) {
          EXPECT_GE(report.min_fill, report.max_entries / 2);
        }
      }
    }
    EXPECT_EQ(WalkForward(*index), RecnosOf(model.entries()));
    EXPECT_EQ(WalkBackward(*index), RecnosOf(model.entries()));
    // CheckOpen has flushed after the last operation, so the file is complete. The old index is
    // closed before the same file is opened again.
    index.reset();
    StoreStatus status;
    auto reopened = NtxIndex::Open(fs, "t.ntx", &status);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(WalkForward(*reopened), RecnosOf(model.entries()));
  }
}

TEST(NtxMaintenanceTest, EmptiedPagesAreUsedAgain) {
  MemFileSystem fs;
  const std::vector<std::string> keys = RandomKeys(3000, 256, 26, 4);  // M = 2
  auto index = Build(fs, "t", keys, 256, false);
  const std::vector<NtxEntry> all = ReferenceOrder(keys, 256, false);
  // Removes the entries in index order until none is left. At two entries a page the 3,000 filled
  // at least 1,500 pages, and all but one empty root page must end up in the free chain.
  for (const NtxEntry& e : all) ASSERT_TRUE(index->Remove(e.key, e.recno).ok());
  EXPECT_EQ(index->First(), 0u);
  NtxCheckReport report = CheckOpen(fs, *index);
  ASSERT_TRUE(report.ok()) << report.fault;
  EXPECT_TRUE(report.entries.empty());
  EXPECT_EQ(report.height, 1);
  EXPECT_EQ(report.unreferenced_pages, 0u);
  const uint64_t free_pages = report.free_pages;
  EXPECT_GT(free_pages, 1000u);
  const size_t size = fs.GetFile("t.ntx").size();
  for (size_t i = 0; i < 1000; ++i) {
    // The keys go in without Fit, while the expected list holds fitted ones, so the comparison
    // also needs Insert to fill them with blanks. With at least one entry a page, 1,000 entries
    // need no more than 1,000 pages, fewer than are free.
    ASSERT_TRUE(index->Insert(keys[i], static_cast<uint32_t>(i + 1)).ok());
  }
  report = CheckOpen(fs, *index);
  ASSERT_TRUE(report.ok()) << report.fault;
  EXPECT_EQ(report.entries, ReferenceOrder({keys.begin(), keys.begin() + 1000}, 256, false));
  EXPECT_EQ(fs.GetFile("t.ntx").size(), size);  // no page added
  EXPECT_LT(report.free_pages, free_pages);
}

// With 50,000 equal keys the key alone can't lead to an entry; Position has to find the record
// number within the run.
TEST(NtxMaintenanceTest, RunsOfEqualKeysArePositionedExactly) {
  MemFileSystem fs;
  const std::vector<std::string> keys(50'000, "SAME");
  auto index = Build(fs, "t", keys, 8, false);
  // In step: each Position finds the cursor already there.
  uint32_t visited = 0;
  for (uint32_t r = index->First(); r != 0; ++visited) {
    ASSERT_EQ(r, visited + 1);
    // If each call searched the run from its start, this loop would pass about 1.25 billion
    // entries in all.
    ASSERT_TRUE(index->Position(Fit("SAME", 8), r));
    r = index->Next();
  }
  EXPECT_EQ(visited, keys.size());
  // Out of step, in record-number order: found by the search.
  for (uint32_t r : {1u, 2u, 25'000u, 49'999u, 50'000u}) {
    ASSERT_TRUE(index->Position(Fit("SAME", 8), r)) << r;
    EXPECT_EQ(index->Next(), r < 50'000 ? r + 1 : 0u);
  }
  // Equal keys added out of record-number order are still found.
  ASSERT_TRUE(index->Insert(Fit("SAME", 8), 70'000).ok());
  // The run now ends 50,000, 70,000, 60,000. Record numbers no longer rise within it, so a search
  // that relied on their order could miss an entry.
  ASSERT_TRUE(index->Insert(Fit("SAME", 8), 60'000).ok());
  ASSERT_TRUE(index->Position(Fit("SAME", 8), 70'000));
  EXPECT_EQ(index->Next(), 60'000u);
  ASSERT_TRUE(index->Position(Fit("SAME", 8), 60'000));
  EXPECT_EQ(index->Next(), 0u);
  // An unknown record number must give false, not the nearest entry of the run.
  EXPECT_FALSE(index->Position(Fit("SAME", 8), 80'000));
  ASSERT_TRUE(index->Remove(Fit("SAME", 8), 70'000).ok());
  ASSERT_TRUE(index->Position(Fit("SAME", 8), 50'000));
  EXPECT_EQ(index->Next(), 60'000u);
}

TEST(NtxMaintenanceTest, AFailedWriteIsReported) {
  MemFileSystem fs;
  const std::vector<std::string> keys = RandomKeys(2000, 8, 26, 8);
  auto index = Build(fs, "t", keys, 8, false);
  fs.SetWriteBudget(0);
  // The insertions succeed although no write can, because changed pages stay in memory until the
  // flush, which is where the error has to appear.
  for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(index->Insert(keys[i], 3000 + i).ok());
  const StoreStatus st = index->Flush();
  EXPECT_EQ(st.gencode, 24);
  EXPECT_EQ(st.subcode, 1011);
  EXPECT_EQ(st.os_code, kOsDiskFull);
  fs.SetWriteBudget(-1);  // the pages were kept and reach the file now
  ASSERT_TRUE(index->Flush().ok());
  const NtxCheckReport report = CheckNtxBytes(fs.GetFile("t.ntx"));
  EXPECT_TRUE(report.ok()) << report.fault;
  // The index isn't unique, so each of the 100 insertions counts: 2,100 entries mean the failed
  // flush lost none and the second one doubled none.
  EXPECT_EQ(report.entries.size(), keys.size() + 100);
}

}  // namespace
}  // namespace wos::testing
