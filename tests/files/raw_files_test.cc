/*
 * Checks the wildcard matcher on its own, then reading, writing, finding and erasing files through
 * handles, over a file system held in memory. Each fixture test gets a fresh file system with a
 * RawFiles built on it, works through the handles, and looks at the stored bytes with GetFile.
 * Written bytes may wait in a buffer, so they are compared only after the handle is closed.
 * Failures show in the results: -1 for a refused open, create or erase, a short or zero count for
 * a read or write, false for a close.
 */
#include "services/raw_files.h"

#include <gtest/gtest.h>

#include <string>

#include "services/mem_file_system.h"
#include "support/write_log.h"

namespace wos {
namespace {

class RawFilesTest : public ::testing::Test {
 protected:
  // Must stay declared before files, which is built on it: members are constructed in this order
  // and destroyed in reverse.
  MemFileSystem fs;
  RawFiles files{fs};
};

TEST(WildcardMatchTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool fold_case;
    bool want;
  };
  // The "*.*" ending does not insist on a dot, so "wftem*.*" takes plain "wftem", while "*.ntx"
  // does need its dot and refuses "ntx". A "?" takes exactly one byte, even one outside ASCII.
  const Case kCases[] = {
      {"*.ntx", "au8.ntx", true, true},
      {"*.ntx", "AU8.NTX", true, true},
      {"*.ntx", "AU8.NTX", false, false},
      {"*.ntx", "au8.ntxx", true, false},
      {"*.ntx", ".ntx", true, true},
      {"*.ntx", "ntx", true, false},
      {"temp*.dbf", "temp.dbf", true, true},
      {"temp*.dbf", "temp12.dbf", true, true},
      {"temp*.dbf", "TEMPx.DBF", true, true},
      {"temp*.dbf", "atemp.dbf", true, false},
      {"temp*.dbf", "temp.dbt", true, false},
      {"wftem*.*", "wftem1.dbf", true, true},
      {"wftem*.*", "wftem1", true, true},  // no extension
      {"wftem*.*", "wftem", true, true},
      {"wftem*.*", "wfte", true, false},
      {"*.*", "anything", true, true},
      {"?.txt", "a.txt", true, true},
      {"?.txt", ".txt", true, false},
      {"?.txt", "ab.txt", true, false},
      {"data.txt", "data.txt", true, true},
      {"data.txt", "DATA.TXT", true, true},
      {"data.txt", "DATA.TXT", false, false},
      {"data.txt", "data.txt2", true, false},
      {"", "", true, true},
      {"", "a", true, false},
      {"*", "", true, true},
      {"a*b*c", "aXbYc", true, true},
      {"a*b*c", "aXbYcZ", true, false},
      {"*a*", "bab", true, true},
      {"x?z", "x\xffz", true, true},
      {"\xe9*", "\xc9x", true, false},  // only a-z/A-Z fold
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name, c.fold_case), c.want);
  }
}

// The 60 stars can share out 20000 letters in a vast number of ways, so a matcher that retried
// them all would practically never return. No time is asserted; a slow matcher shows as a test
// that does not finish.
TEST(WildcardMatchTest, ManyStarsStayFast) {
  std::string pattern;
  for (int i = 0; i < 60; ++i) pattern += "*a";
  pattern += "*b";
  std::string name(20000, 'a');
  EXPECT_FALSE(WildcardMatch(pattern, name, true));
  EXPECT_TRUE(WildcardMatch(pattern, name + "b", true));
}

TEST_F(RawFilesTest, FreadNearEndKeepsTheRestOfTheBuffer) {
  fs.SetFile("data.txt", std::string(130, 'x'));
  int h = files.FOPEN("data.txt");
  ASSERT_GE(h, 0);
  std::string buf(100, ' ');
  EXPECT_EQ(files.FREAD(h, buf, 100), 100);
  EXPECT_EQ(buf, std::string(100, 'x'));
  buf.assign(100, ' ');
  // 130 bytes less the 100 already read leave 30, and only those are stored: the caller's other 70
  // bytes stay as they were.
  EXPECT_EQ(files.FREAD(h, buf, 100), 30);
  EXPECT_EQ(buf, std::string(30, 'x') + std::string(70, ' '));
  buf.assign(100, '#');
  EXPECT_EQ(files.FREAD(h, buf, 100), 0);
  EXPECT_EQ(buf, std::string(100, '#'));
  EXPECT_TRUE(files.FCLOSE(h));
}

TEST_F(RawFilesTest, FreadCountIsCappedByTheBuffer) {
  fs.SetFile("f", "abcdefghij");
  int h = files.FOPEN("f");
  std::string buf(4, '.');
  EXPECT_EQ(files.FREAD(h, buf, 100), 4);
  EXPECT_EQ(buf, "abcd");
  // Bytes 4 and 5 of the file, "ef", replace the front of "abcd" and give "efcd".
  EXPECT_EQ(files.FREAD(h, buf, 2), 2);
  EXPECT_EQ(buf, "efcd");
  std::string empty;
  EXPECT_EQ(files.FREAD(h, empty, 10), 0);
  EXPECT_EQ(files.FREAD(h, buf, 0), 0);
  EXPECT_EQ(files.FREAD(h, buf, -5), 0);
  // The three empty reads above did not move the position, so this one goes on at byte 6 and gets
  // "ghij".
  EXPECT_EQ(files.FREAD(h, buf, 4), 4);
  EXPECT_EQ(buf, "ghij");
}

TEST_F(RawFilesTest, BadHandlesDoNothing) {
  fs.SetFile("f", "abc");
  // Nothing is open during the loop, so each number is a bad handle, 0 and 4 included.
  for (int h : {-1, 0, 4, 999}) {
    SCOPED_TRACE(h);
    std::string buf = "...";
    EXPECT_EQ(files.FREAD(h, buf, 3), 0);
    EXPECT_EQ(buf, "...");
    EXPECT_EQ(files.FWRITE(h, "xyz"), 0);
    EXPECT_EQ(files.FWRITE(h, "xyz", 2), 0);
    EXPECT_FALSE(files.FCLOSE(h));
  }
  int h = files.FOPEN("f");
  EXPECT_TRUE(files.FCLOSE(h));
  EXPECT_FALSE(files.FCLOSE(h));  // closed twice
  std::string buf = "...";
  EXPECT_EQ(files.FREAD(h, buf, 3), 0);
  EXPECT_EQ(fs.GetFile("f"), "abc");
}

TEST_F(RawFilesTest, FwriteCounts) {
  struct Case {
    const char* data;
    int64_t count;  // -1: the form without a count
    const char* want;
  };
  const Case kCases[] = {
      {"chunk", -1, "chunk"}, {"chunk", 0, ""},      {"chunk", 3, "chu"},
      {"chunk", 5, "chunk"},  {"chunk", 99, "chunk"}, {"chunk", -7, ""},
      {"", -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.data) + " " + std::to_string(c.count));
    int h = files.FCREATE("out.txt");
    ASSERT_GE(h, 0);
    // The -1 in the table only selects the overload without a count; -7 is the row that passes a
    // negative count, which writes nothing. A count above the length is cut to it: 99 gives the 5
    // bytes of "chunk".
    int64_t put = c.count == -1 ? files.FWRITE(h, c.data)
                                : files.FWRITE(h, c.data, c.count);
    EXPECT_EQ(put, static_cast<int64_t>(std::string(c.want).size()));
    EXPECT_TRUE(files.FCLOSE(h));
    EXPECT_EQ(fs.GetFile("out.txt"), c.want);
  }
}

TEST_F(RawFilesTest, FcreateTruncatesAndExcludesOthers) {
  fs.SetFile("data2.txt", "old contents");
  int h = files.FCREATE("data2.txt");
  ASSERT_GE(h, 0);
  // The old contents go at the create itself, before any write or close.
  EXPECT_EQ(fs.GetFile("data2.txt"), "");
  EXPECT_EQ(files.FOPEN("data2.txt"), -1);
  EXPECT_EQ(files.FCREATE("data2.txt"), -1);
  EXPECT_EQ(files.FERASE("data2.txt"), -1);
  files.FWRITE(h, "new");
  EXPECT_TRUE(files.FCLOSE(h));
  EXPECT_EQ(fs.GetFile("data2.txt"), "new");
  EXPECT_EQ(files.FERASE("data2.txt"), 0);
  EXPECT_FALSE(fs.Exists("data2.txt"));
  EXPECT_EQ(files.FERASE("data2.txt"), -1);
}

TEST_F(RawFilesTest, FopenLetsOthersReadAndWrite) {
  fs.SetFile("data.txt", "abc");
  int a = files.FOPEN("data.txt");
  int b = files.FOPEN("data.txt");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(files.FOPEN("missing.txt"), -1);
  EXPECT_EQ(files.FWRITE(a, "zzz"), 0);  // opened for reading only
  // Here 0 means success, unlike the 0 of the refused write above. Open readers do not block the
  // removal, whereas a handle from FCREATE does.
  EXPECT_EQ(files.FERASE("data.txt"), 0);
  std::string buf(3, ' ');
  EXPECT_EQ(files.FREAD(b, buf, 3), 3);  // still readable after removal
  EXPECT_EQ(buf, "abc");
}

TEST_F(RawFilesTest, BufferedWritesAreSeenByReadsOfTheSameHandle) {
  int h = files.FCREATE("t.bin");
  std::string big(200000, 'q');
  // A letter that changes every 100 bytes marks each piece, so lost or swapped pieces would show.
  for (size_t i = 0; i < big.size(); i += 100) {
    big[i] = static_cast<char>('a' + (i / 100) % 26);
  }
  for (size_t i = 0; i < big.size(); i += 100) {
    ASSERT_EQ(files.FWRITE(h, std::string_view(big).substr(i, 100)), 100);
  }
  // The handle's position is at the end: nothing more to read.
  std::string buf(10, '-');
  EXPECT_EQ(files.FREAD(h, buf, 10), 0);
  EXPECT_TRUE(files.FCLOSE(h));
  EXPECT_EQ(fs.GetFile("t.bin"), big);

  // Read back in small pieces through the read-ahead.
  h = files.FOPEN("t.bin");
  std::string back;
  std::string piece(77, ' ');
  for (;;) {
    int64_t got = files.FREAD(h, piece, 77);
    // Only the first got bytes are new; the rest of piece still holds the previous read. The last
    // read is short: 200000 is 2597 times 77 plus 31.
    back.append(piece, 0, static_cast<size_t>(got));
    if (got < 77) break;
  }
  EXPECT_EQ(back, big);
}

TEST_F(RawFilesTest, ReadsFollowAFileThatGrows) {
  fs.SetFile("grow.txt", "abc");
  int h = files.FOPEN("grow.txt");
  std::string buf(3, ' ');
  EXPECT_EQ(files.FREAD(h, buf, 3), 3);
  // Reaching the end is not remembered: once the file has grown, the same handle reads on from
  // byte 3.
  EXPECT_EQ(files.FREAD(h, buf, 3), 0);
  fs.SetFile("grow.txt", "abcdef");
  EXPECT_EQ(files.FREAD(h, buf, 3), 3);
  EXPECT_EQ(buf, "def");
}

TEST_F(RawFilesTest, CloseAllWritesPendingBytes) {
  int a = files.FCREATE("a.txt");
  int b = files.FCREATE("b.txt");
  files.FWRITE(a, "alpha");
  files.FWRITE(b, "beta");
  files.CloseAll();
  EXPECT_EQ(fs.GetFile("a.txt"), "alpha");
  EXPECT_EQ(fs.GetFile("b.txt"), "beta");
  EXPECT_EQ(files.FWRITE(a, "more"), 0);
  EXPECT_EQ(files.FERASE("a.txt"), 0);  // no longer held
}

TEST_F(RawFilesTest, FullDiskShowsInTheResults) {
  fs.SetWriteBudget(10);
  int h = files.FCREATE("full.txt");
  // The results are ignored because small writes can be taken into the buffer before the disk
  // refuses them. The close reports the loss, and the 10 bytes that fitted of the 15 stay in the
  // file.
  for (int i = 0; i < 3; ++i) files.FWRITE(h, "12345");
  EXPECT_FALSE(files.FCLOSE(h));
  EXPECT_EQ(fs.GetFile("full.txt"), "1234512345");

  fs.SetWriteBudget(0);
  h = files.FCREATE("big.txt");
  // More than the 65536 bytes of a block, so the write cannot just wait in the buffer.
  std::string block(70000, 'b');
  EXPECT_EQ(files.FWRITE(h, block), 0);  // written at once, and refused
  EXPECT_EQ(files.FWRITE(h, "x"), 0);    // refused from then on
  EXPECT_FALSE(files.FCLOSE(h));
}

// Writes of any size give the file of their bytes in order, and reach it
// in writes that end on its 64 KB boundaries (large ones straight from
// the caller's bytes).
TEST(RawFilesWrites, ReachTheFileOnBlockBoundaries) {
  MemFileSystem mem;
  WriteLog fs(mem);
  RawFiles files(fs);
  const int h = files.FCREATE("data2.txt");
  ASSERT_GE(h, 0);
  std::string expected;
  // Sizes below, at and above a 65536-byte block. A round adds 470024 bytes, 11272 past a whole
  // number of blocks, so each of the six rounds starts at a different place within a block.
  const size_t kSizes[] = {1, 100, 7777, 65536, 200000, 3, 65535, 131072};
  for (int round = 0; round < 6; ++round) {
    for (size_t size : kSizes) {
      // The letter comes from the piece's offset: the third piece starts at 101, and 101 / 7 = 14
      // gives 'o'.
      std::string piece(size, static_cast<char>('a' + (expected.size() / 7) % 26));
      ASSERT_EQ(files.FWRITE(h, piece), static_cast<int64_t>(size));
      expected += piece;
    }
  }
  EXPECT_TRUE(files.FCLOSE(h));
  EXPECT_EQ(mem.GetFile("data2.txt"), expected);
  EXPECT_EQ(BlockWriteFault(fs.writes("data2.txt"), 0), "");
}

TEST_F(RawFilesTest, FileMatchesPlainFiles) {
  fs.SetFile("data.txt", "x");
  fs.SetFile(".hidden.txt", "x");
  struct Case {
    const char* pattern;
    bool want;
  };
  // Case folds only when the pattern has a wildcard: "*.TXT" finds data.txt but "DATA.TXT" does
  // not. Names with a leading dot are not found, even when spelled out.
  const Case kCases[] = {
      {"data.txt", true},  {"DATA.TXT", false},  // literal: exact name
      {"data.tx", false},  {"*.TXT", true},      {"d?ta.*", true},
      {"*.dbf", false},    {"", false},          {".hidden.txt", false},
      {"*hidden*", false}, {"../data.txt", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(files.FILE(c.pattern), c.want);
  }
}

TEST_F(RawFilesTest, EraseMatchingLeavesFilesInUse) {
  for (const char* name : {"au8.ntx", "au9.NTX", "cs.ntx", "core.dbf",
                           "temp.dbf", "temp2.dbf", "wftem1", "wftem2.dbf"}) {
    fs.SetFile(name, "x");
  }
  int os_code = 0;
  // Opened directly on the file system, so the exclusive hold is not one of RawFiles' own handles.
  // EraseMatching passes over cs.ntx and still erases the other matches.
  std::unique_ptr<File> held =
      fs.Open("cs.ntx", OpenMode::kReadWriteExclusive, &os_code);
  ASSERT_NE(held, nullptr);
  files.EraseMatching("*.ntx");
  files.EraseMatching("temp*.dbf");
  files.EraseMatching("wftem*.*");
  files.EraseMatching("nothing*.xyz");
  EXPECT_EQ(fs.ListPlainFiles(),
            (std::vector<std::string>{"core.dbf", "cs.ntx"}));
  // Releasing the file is what lets the next pattern erase it.
  held.reset();
  files.EraseMatching("*.NTX");
  EXPECT_EQ(fs.ListPlainFiles(), (std::vector<std::string>{"core.dbf"}));
}

}  // namespace
}  // namespace wos
