// The memo file on its own: texts come back from the blocks they were given,
// the next free block survives a reopen (and a damaged header cannot make a
// text overwrite the header or another text beyond the end), a pack keeps
// exactly the texts copied, and failures carry their codes.
#include "store/memo_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/error.h"
#include "services/mem_file_system.h"
#include "support/write_log.h"
#include "store/dbf_format.h"

namespace wos {
namespace {

std::unique_ptr<MemoFile> Create(MemFileSystem& fs) {
  StoreStatus st;
  std::unique_ptr<MemoFile> memo = MemoFile::Create(fs, "m.dbt", &st);
  EXPECT_TRUE(st.ok());
  return memo;
}

std::unique_ptr<MemoFile> Reopen(MemFileSystem& fs) {
  StoreStatus st;
  std::unique_ptr<MemoFile> memo = MemoFile::Open(fs, "m.dbt", OpenMode::kReadWriteExclusive, &st);
  EXPECT_TRUE(st.ok());
  return memo;
}

std::string Read(MemoFile& memo, uint64_t block) {
  std::string text;
  EXPECT_TRUE(memo.Read(block, &text).ok());
  return text;
}

uint64_t Write(MemoFile& memo, const std::string& text) {
  uint64_t block = 0;
  EXPECT_TRUE(memo.Write(text, &block).ok());
  return block;
}

// Texts around the block size and beyond a read piece of 64 KB.
const std::vector<std::string> kTexts = {"",
                                         "a",
                                         std::string(510, 'b'),
                                         std::string(511, 'c'),
                                         std::string(512, 'd'),
                                         std::string(70000, 'e'),
                                         "last"};

TEST(MemoFileTest, TextsComeBackFromTheirBlocksAlsoAfterAReopen) {
  MemFileSystem fs;
  std::vector<uint64_t> blocks;
  {
    std::unique_ptr<MemoFile> memo = Create(fs);
    for (const std::string& t : kTexts) {
      const uint64_t b = Write(*memo, t);
      if (!blocks.empty()) {
        EXPECT_EQ(b, blocks.back() + MemoBlocksFor(kTexts[blocks.size() - 1].size()));
      }
      blocks.push_back(b);
    }
    EXPECT_EQ(blocks.front(), 1u);
  }
  EXPECT_EQ(GetLe32(fs.GetFile("m.dbt").data()), blocks.back() + MemoBlocksFor(4));
  std::unique_ptr<MemoFile> memo = Reopen(fs);
  const uint64_t more = Write(*memo, "more");
  EXPECT_EQ(more, blocks.back() + MemoBlocksFor(4));
  for (size_t i = 0; i < kTexts.size(); ++i) EXPECT_EQ(Read(*memo, blocks[i]), kTexts[i]) << i;
  EXPECT_EQ(Read(*memo, more), "more");
  EXPECT_EQ(Read(*memo, 0), "");       // no text
  EXPECT_EQ(Read(*memo, 100000), "");  // beyond the file
  EXPECT_EQ(Read(*memo, UINT64_MAX), "");
}

TEST(MemoFileTest, ATextWithoutEndMarkRunsToTheEndOfTheFile) {
  MemFileSystem fs;
  fs.SetFile("m.dbt", EncodeMemoHeader(2) + "open text");
  std::unique_ptr<MemoFile> memo = Reopen(fs);
  EXPECT_EQ(Read(*memo, 1), "open text");
}

TEST(MemoFileTest, ADamagedNextFreeBlockGivesTheEndOfTheFile) {
  for (const uint32_t stated : {0u, 3u, 1000u, UINT32_MAX}) {
    MemFileSystem fs;
    uint64_t first = 0;
    {
      std::unique_ptr<MemoFile> memo = Create(fs);
      first = Write(*memo, std::string(600, 'x'));  // blocks 1 and 2
    }
    std::string bytes = fs.GetFile("m.dbt");
    PutLe32(bytes.data(), stated);
    fs.SetFile("m.dbt", bytes);
    std::unique_ptr<MemoFile> memo = Reopen(fs);
    EXPECT_EQ(Write(*memo, "next"), 3u) << stated;
    EXPECT_EQ(Read(*memo, first), std::string(600, 'x')) << stated;
    EXPECT_EQ(fs.GetFile("m.dbt").substr(8, 8), std::string(kMemoSignature, 8)) << stated;
  }
}

TEST(MemoFileTest, APackKeepsTheCopiedTextsFromBlockOneAndCutsTheFile) {
  MemFileSystem fs;
  std::unique_ptr<MemoFile> memo = Create(fs);
  const uint64_t a = Write(*memo, std::string(700, 'a'));
  const uint64_t b = Write(*memo, "dropped");
  const uint64_t c = Write(*memo, std::string(100000, 'c'));
  memo->BeginRebuild();
  uint64_t new_c = 0, new_a = 0, new_empty = 7;
  ASSERT_TRUE(memo->CopyForRebuild(c, &new_c).ok());
  // The old texts stay readable while the pack runs.
  EXPECT_EQ(Read(*memo, b), "dropped");
  ASSERT_TRUE(memo->CopyForRebuild(a, &new_a).ok());
  ASSERT_TRUE(memo->CopyForRebuild(0, &new_empty).ok());
  ASSERT_TRUE(memo->FinishRebuild().ok());
  EXPECT_EQ(new_empty, 0u);
  EXPECT_EQ(new_c, 1u);
  EXPECT_EQ(new_a, 1 + (100000 + 1 + 511) / 512);
  EXPECT_EQ(Read(*memo, new_c), std::string(100000, 'c'));
  EXPECT_EQ(Read(*memo, new_a), std::string(700, 'a'));
  // One 0x1A after each text, the file cut after the last.
  const size_t size = 512 * new_a + 700 + 1;
  EXPECT_EQ(fs.GetFile("m.dbt").size(), size);
  const uint64_t next = Write(*memo, "after");
  EXPECT_EQ(next, (size + 511) / 512);
  EXPECT_EQ(Read(*memo, new_a), std::string(700, 'a'));
}

// A visit of the texts in the file's order reads the file a window at a
// time; any write empties the window, and a text out of that order is read
// on its own.
TEST(MemoFileTest, TextsReadInTheFileOrderComeFromAWindowThatWritesEmpty) {
  MemFileSystem mem;
  WriteLog fs(mem);
  StoreStatus st;
  std::unique_ptr<MemoFile> memo = MemoFile::Create(fs, "m.dbt", &st);
  ASSERT_TRUE(st.ok());
  std::vector<std::string> texts;
  std::vector<uint64_t> blocks;
  for (int i = 0; i < 2000; ++i) {
    // Lengths around the block size (511 spills the second end mark), and
    // a few beyond a window.
    const size_t length = i % 100 == 99 ? 70000 : static_cast<size_t>(i * 37 % 1100);
    texts.push_back(std::string(length, static_cast<char>('a' + i % 26)));
    texts.back() += std::to_string(i);
    blocks.push_back(Write(*memo, texts.back()));
  }
  ASSERT_TRUE(memo->WriteHeader().ok());
  const int64_t before = fs.reads("m.dbt");
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(Read(*memo, blocks[i]), texts[i]) << i;
  EXPECT_LT(fs.reads("m.dbt") - before, 200);  // about one per 64 KB, not one per text
  EXPECT_EQ(Read(*memo, blocks[7]), texts[7]);  // back, then on in order
  EXPECT_EQ(Read(*memo, blocks[8]), texts[8]);
  EXPECT_EQ(Read(*memo, blocks[1500]), texts[1500]);  // far ahead

  // A pack moves texts over the bytes the window holds.
  EXPECT_EQ(Read(*memo, blocks[0]), texts[0]);
  EXPECT_EQ(Read(*memo, blocks[1]), texts[1]);
  memo->BeginRebuild();
  std::vector<uint64_t> moved(4);
  for (size_t i = 0; i < moved.size(); ++i) {
    ASSERT_TRUE(memo->CopyForRebuild(blocks[3 - i], &moved[i]).ok());
  }
  ASSERT_TRUE(memo->FinishRebuild().ok());
  for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(Read(*memo, moved[i]), texts[3 - i]) << i;
  const uint64_t added = Write(*memo, "added");
  EXPECT_EQ(Read(*memo, added), "added");
}

TEST(MemoFileTest, FailuresCarryTheirCodesAndAFailedWriteKeepsItsBlock) {
  MemFileSystem fs;
  StoreStatus st;
  EXPECT_EQ(MemoFile::Open(fs, "missing.dbt", OpenMode::kReadWriteExclusive, &st), nullptr);
  EXPECT_EQ(st.gencode, kErrOpen);
  EXPECT_EQ(st.subcode, 1002);
  EXPECT_EQ(st.os_code, kOsFileNotFound);
  EXPECT_EQ(MemoFile::Create(fs, "a/b.dbt", &st), nullptr);
  EXPECT_EQ(st.gencode, kErrCreate);
  EXPECT_EQ(st.subcode, 1005);

  // Texts reach the file at its 64 KB boundaries: the write of the text
  // that crosses the first one fails; it keeps its block, and the texts
  // before it go out with the next write.
  std::unique_ptr<MemoFile> memo = Create(fs);
  fs.SetWriteBudget(10);
  const std::string text(1000, 'x');
  std::vector<uint64_t> blocks;
  uint64_t block = 0;
  while (blocks.size() < 200 && (st = memo->Write(text, &block)).ok()) blocks.push_back(block);
  EXPECT_EQ(st.gencode, kErrWrite);
  EXPECT_EQ(st.subcode, 1011);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(block, blocks.back());
  fs.SetWriteBudget(-1);
  EXPECT_EQ(Write(*memo, "y"), blocks.back() + 2);  // where the failed text would have gone
  for (uint64_t b : blocks) ASSERT_EQ(Read(*memo, b), text) << b;
  EXPECT_EQ(Read(*memo, blocks.back() + 2), "y");
  // Texts still collected when the header is written go out with it.
  const uint64_t z = Write(*memo, "z");
  fs.SetWriteBudget(0);
  EXPECT_EQ(memo->WriteHeader().gencode, kErrWrite);
  fs.SetWriteBudget(-1);
  EXPECT_TRUE(memo->WriteHeader().ok());
  memo.reset();
  EXPECT_EQ(Read(*Reopen(fs), z), "z");
}

// Texts collected for the file give the bytes of one write per text (the
// unused ends of blocks zero, the file ending after the last text), and
// every write but the last ends on a 64 KB boundary of the file.
TEST(MemoFileTest, CollectedTextsGiveTheBytesOfTheirOwnWrites) {
  MemFileSystem mem;
  WriteLog fs(mem);
  std::string expected;
  {
    StoreStatus st;
    std::unique_ptr<MemoFile> memo = MemoFile::Create(fs, "m.dbt", &st);
    ASSERT_TRUE(st.ok());
    expected = mem.GetFile("m.dbt");
    fs.Forget();
    for (int round = 0; round < 30; ++round) {
      for (const std::string& text : kTexts) {
        uint64_t block = 0;
        ASSERT_TRUE(memo->Write(text, &block).ok());
        // A text of 511 bytes spills its second end mark into the block
        // where the next text starts.
        const size_t off = static_cast<size_t>(block * kMemoBlockSize);
        ASSERT_GE(off + 1, expected.size());
        if (expected.size() < off) expected.resize(off, '\0');
        expected.replace(off, std::string::npos, text + "\x1a\x1a");
      }
    }
    ASSERT_TRUE(memo->WriteHeader().ok());
  }
  std::vector<WriteLog::Write> writes = fs.writes("m.dbt");
  ASSERT_GT(writes.size(), 2u);
  EXPECT_EQ(writes.back().offset, 0u);  // the header's
  writes.pop_back();
  EXPECT_EQ(BlockWriteFault(writes, kMemoBlockSize), "");
  const std::string file = mem.GetFile("m.dbt");
  ASSERT_EQ(file.size(), expected.size());
  EXPECT_EQ(file.substr(4), expected.substr(4));  // the header's next free block differs
}

}  // namespace
}  // namespace wos
