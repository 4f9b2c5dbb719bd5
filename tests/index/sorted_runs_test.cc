// Sorting in bounded memory: the order of a stable sort, in memory and
// spilled, with and without equal keys dropped; the count and a second
// pass; temporary names taken by another sort in the same folder.
#include "store/sorted_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntx_test_support.h"
#include "services/mem_file_system.h"

namespace wos::testing {
namespace {

std::vector<std::string> FittedKeys(size_t count, int length, int alphabet, uint32_t seed) {
  std::vector<std::string> keys = RandomKeys(count, length, alphabet, seed);
  for (std::string& key : keys) key = Fit(key, length);
  return keys;
}

// keys[i] added as number i + 1.
void AddAll(SortedRuns& sorted, const std::vector<std::string>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(sorted.Add(reinterpret_cast<const uint8_t*>(keys[i].data()),
                           static_cast<uint32_t>(i + 1))
                    .ok());
  }
}

std::vector<NtxEntry> Drain(SortedRuns& sorted, int key_length) {
  std::vector<NtxEntry> out;
  const uint8_t* key;
  uint32_t number;
  while (sorted.Next(&key, &number)) {
    out.push_back({std::string(reinterpret_cast<const char*>(key), key_length), number});
  }
  EXPECT_TRUE(sorted.status().ok());
  return out;
}

TEST(SortedRunsTest, GivesTheOrderOfAStableSortInMemoryAndSpilled) {
  struct Case {
    size_t count;
    int key_length;
    int alphabet;  // few letters: many equal keys
    size_t run_bytes;
    int fan_in;
  };
  const Case cases[] = {
      {0, 4, 26, 4 << 20, 64},      {1, 4, 26, 4 << 20, 64},   {3000, 6, 3, 4 << 20, 64},
      {3000, 6, 3, 2 << 10, 64},    {20000, 9, 26, 16 << 10, 3},  // several merge passes
      {20000, 2, 4, 8 << 10, 2},  // runs of a few keys, merged two at a time
  };
  for (const Case& c : cases) {
    for (const bool unique : {false, true}) {
      SCOPED_TRACE(std::to_string(c.count) + " keys, run " + std::to_string(c.run_bytes) +
                   (unique ? ", unique" : ""));
      const std::vector<std::string> keys = FittedKeys(c.count, c.key_length, c.alphabet, 17);
      MemFileSystem fs;
      {
        SortedRuns sorted(fs, c.key_length, unique, c.run_bytes, c.fan_in);
        AddAll(sorted, keys);
        ASSERT_TRUE(sorted.Finish().ok());
        EXPECT_EQ(sorted.added(), keys.size());
        const std::vector<NtxEntry> expected = ReferenceOrder(keys, c.key_length, unique);
        uint64_t count = 0;
        ASSERT_TRUE(sorted.Count(&count).ok());
        EXPECT_EQ(count, expected.size());
        EXPECT_EQ(Drain(sorted, c.key_length), expected);
        sorted.Rewind();
        EXPECT_EQ(Drain(sorted, c.key_length), expected);
      }
      EXPECT_TRUE(fs.ListPlainFiles().empty());
    }
  }
}

// Tells that a temporary name is free just before another sort, which then
// holds it, takes it.
class NameTakenMeanwhile : public FileSystemOver {
 public:
  using FileSystemOver::FileSystemOver;
  bool IsPlainFile(const std::string& name) override {
    if (name == "wftem0.tmp" && !told_) {
      told_ = true;
      return false;
    }
    return FileSystemOver::IsPlainFile(name);
  }

 private:
  bool told_ = false;
};

TEST(SortedRunsTest, ANameTakenByAnotherSortMeanwhileIsPassedOver) {
  MemFileSystem disk;
  int os_code = 0;
  std::unique_ptr<File> others = disk.Open("wftem0.tmp", OpenMode::kCreateExclusive, &os_code);
  ASSERT_NE(others, nullptr);
  ASSERT_EQ(others->WriteAt(0, "the other sort's", 16), 16);
  NameTakenMeanwhile fs(disk);
  const std::vector<std::string> keys = FittedKeys(5000, 6, 26, 3);
  {
    SortedRuns sorted(fs, 6, false, 4 << 10, 8);
    AddAll(sorted, keys);
    ASSERT_TRUE(sorted.Finish().ok());
    EXPECT_EQ(Drain(sorted, 6), ReferenceOrder(keys, 6, false));
  }
  others.reset();
  EXPECT_EQ(disk.GetFile("wftem0.tmp"), "the other sort's");
  EXPECT_EQ(disk.ListPlainFiles(), std::vector<std::string>{"wftem0.tmp"});
}

}  // namespace
}  // namespace wos::testing
