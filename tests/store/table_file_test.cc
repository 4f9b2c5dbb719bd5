#include "store/table_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/mem_file_system.h"
#include "services/posix_file_system.h"
#include "support/write_log.h"

namespace wos {
namespace {

// A record of the (C 210, C 3) line table, distinct for every number.
std::string LineRecord(int64_t recno) {
  std::string r(214, ' ');
  const std::string text = "line " + std::to_string(recno);
  r.replace(1, text.size(), text);
  std::string tag = std::to_string(recno % 1000);
  tag.resize(3, ' ');
  r.replace(211, 3, tag);
  return r;
}

const std::vector<FieldDef> kLineFields = {{"DATA", 'C', 210, 0, 0}, {"FIELDN", 'C', 3, 0, 0}};

TEST(TableFile, AppendsReachTheFileInBlocksAndReadBack) {
  MemFileSystem fs;
  StoreFailure failure;
  auto t = TableFile::Create(fs, "data", kLineFields, &failure);
  ASSERT_NE(t, nullptr);
  const int64_t kRecords = 1000;  // several 64 KB blocks
  for (int64_t i = 1; i <= kRecords; ++i) {
    ASSERT_TRUE(t->Write(i, LineRecord(i).data()).ok());
  }
  // Rewriting records both in the file and in the write-behind buffer.
  ASSERT_TRUE(t->Write(3, LineRecord(9003).data()).ok());
  ASSERT_TRUE(t->Write(kRecords, LineRecord(9999).data()).ok());
  EXPECT_EQ(t->record_count(), kRecords);
  std::string got(214, '\0');
  for (int64_t i = 1; i <= kRecords; ++i) {
    ASSERT_TRUE(t->Read(i, got.data()).ok());
    const int64_t want = i == 3 ? 9003 : i == kRecords ? 9999 : i;
    ASSERT_EQ(got, LineRecord(want)) << i;
  }
  // A write into the cached block is seen by the next read.
  ASSERT_TRUE(t->Write(5, LineRecord(5005).data()).ok());
  ASSERT_TRUE(t->Read(5, got.data()).ok());
  EXPECT_EQ(got, LineRecord(5005));
  ASSERT_TRUE(t->RewriteHeader().ok());
  t.reset();
  const std::string f = fs.GetFile("data.dbf");
  ASSERT_EQ(f.size(), 98u + 214u * kRecords + 1);
  EXPECT_EQ(GetLe32(&f[4]), kRecords);
  EXPECT_EQ(f.back(), 0x1A);
}

// Appended records reach the file where it is cut into 64 KB blocks (every
// write but the last ends on a block boundary, one after the other), so a
// record may stand half in the file and half in the buffer; reads and
// writes in place of the records not yet written in full, bulk appends of
// any size and the final flush still give the file of plain writes.
TEST(TableFile, AppendsAreWrittenOnBlockBoundaries) {
  struct Case {
    const char* name;
    std::vector<FieldDef> fields;
    int64_t records;
  };
  const std::vector<Case> cases = {
      {"line table", kLineFields, 1500},
      {"tiny records", {{"A", 'C', 4, 0, 0}}, 40000},
      {"records wider than a block", {{"A", 'C', 250, 0, 0}, {"B", 'C', 65000, 0, 0}}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemFileSystem mem;
    WriteLog fs(mem);
    StoreFailure failure;
    auto t = TableFile::Create(fs, "t", c.fields, &failure);
    ASSERT_NE(t, nullptr);
    const size_t r = static_cast<size_t>(t->record_length());
    auto record = [r](int64_t n) {
      std::string rec(r, ' ');
      for (size_t i = 1; i < r; ++i) rec[i] = static_cast<char>('a' + (n * 7 + i) % 26);
      return rec;
    };
    std::vector<std::string> expected(1);
    const size_t header_writes = fs.writes("t.dbf").size();
    // Appends only: single records and blocks of uneven sizes.
    int64_t n = 0;
    for (int64_t batch = 1; n < c.records / 2; batch = batch % 13 + 1) {
      std::string block;
      for (int64_t k = 0; k < batch; ++k) {
        expected.push_back(record(++n));
        block += expected.back();
      }
      int64_t taken = 0;
      if (batch == 1) {
        ASSERT_TRUE(t->Write(n, block.data()).ok());
      } else {
        ASSERT_TRUE(t->Append(block.data(), batch, &taken).ok());
        ASSERT_EQ(taken, batch);
      }
    }
    const std::vector<WriteLog::Write> appends(fs.writes("t.dbf").begin() + header_writes,
                                               fs.writes("t.dbf").end());
    ASSERT_FALSE(appends.empty());
    EXPECT_EQ(BlockWriteFault(appends, static_cast<uint64_t>(t->header_length())), "");
    const uint64_t at = appends.back().offset + appends.back().size;
    EXPECT_EQ(at % (64 * 1024), 0u);
    // Every record reads back, the one standing across the file's end too,
    // also after it has been rewritten in place; then more appends.
    std::string got(r, '\0');
    for (int64_t i = 1; i <= n; ++i) {
      ASSERT_TRUE(t->Read(i, got.data()).ok());
      ASSERT_EQ(got, expected[static_cast<size_t>(i)]) << i;
    }
    const int64_t in_file = static_cast<int64_t>((at - t->header_length()) / r);
    for (int64_t i : {in_file, in_file + 1, in_file + 2, n}) {
      if (i < 1 || i > n) continue;
      expected[static_cast<size_t>(i)] = record(100000 + i);
      ASSERT_TRUE(t->Write(i, expected[static_cast<size_t>(i)].data()).ok());
      ASSERT_TRUE(t->Read(i, got.data()).ok());
      ASSERT_EQ(got, expected[static_cast<size_t>(i)]) << i;
    }
    while (n < c.records) {
      expected.push_back(record(++n));
      ASSERT_TRUE(t->Write(n, expected.back().data()).ok());
    }
    ASSERT_TRUE(t->RewriteHeader().ok());
    EXPECT_EQ(t->record_count(), n);
    t.reset();
    const std::string f = mem.GetFile("t.dbf");
    const size_t h = f.size() - 1 - r * static_cast<size_t>(n);
    ASSERT_EQ(f.size(), h + r * static_cast<size_t>(n) + 1);
    for (int64_t i = 1; i <= n; ++i) {
      ASSERT_EQ(f.substr(h + (static_cast<size_t>(i) - 1) * r, r), expected[static_cast<size_t>(i)])
          << i;
    }
  }
}

// A table of at most a block is read whole at its first read, and records
// changed in place in it are written when the table is flushed, in one
// write: a visit in any order that counts into its records reads and
// writes nothing per record. A block read from the file in between sees
// the changes, and so does the file after the flush.
TEST(TableFile, ASmallTableIsHeldWholeAndWrittenOnce) {
  MemFileSystem mem;
  WriteLog fs(mem);
  StoreFailure failure;
  auto t = TableFile::Create(fs, "wc10", {{"SC", 'C', 60, 0, 0}, {"NUMBER", 'N', 6, 0, 0}}, &failure);
  ASSERT_NE(t, nullptr);
  const int64_t kRecords = 224;
  std::vector<std::string> expected(kRecords + 1);
  for (int64_t i = 1; i <= kRecords; ++i) {
    expected[i] = std::string(67, ' ');
    expected[i].replace(1, 4, std::to_string(1000 + i));
    ASSERT_TRUE(t->Write(i, expected[i].data()).ok());
  }
  ASSERT_TRUE(t->Flush().ok());
  fs.Forget();
  std::string got(67, '\0');
  for (int k = 0; k < 3000; ++k) {
    const int64_t recno = (k * 7919) % kRecords + 1;
    ASSERT_TRUE(t->Read(recno, got.data()).ok());
    ASSERT_EQ(got, expected[recno]) << recno;
    expected[recno][66] = static_cast<char>('0' + k % 10);
    ASSERT_TRUE(t->Write(recno, expected[recno].data()).ok());
  }
  EXPECT_EQ(fs.writes("wc10.dbf").size(), 0u);
  std::string all(67 * kRecords, '\0');
  int64_t read = 0;
  ASSERT_TRUE(t->ReadBlock(100, kRecords, all.data(), &read).ok());
  ASSERT_EQ(read, kRecords - 99);
  for (int64_t i = 100; i <= kRecords; ++i) {
    ASSERT_EQ(all.substr(static_cast<size_t>(i - 100) * 67, 67), expected[i]) << i;
  }
  EXPECT_EQ(fs.writes("wc10.dbf").size(), 1u);
  expected[5][66] = 'x';
  ASSERT_TRUE(t->Write(5, expected[5].data()).ok());
  ASSERT_TRUE(t->Flush().ok());
  EXPECT_EQ(fs.writes("wc10.dbf").size(), 2u);
  const std::string file = mem.GetFile("wc10.dbf");
  for (int64_t i = 1; i <= kRecords; ++i) {
    ASSERT_EQ(file.substr(static_cast<size_t>(t->header_length() + (i - 1) * 67), 67), expected[i])
        << i;
  }
}

// Reads in several orders at once (two visits in record order, isolated
// reads between their steps) each see the file's bytes, including records
// rewritten in place after they were cached.
TEST(TableFile, InterleavedReadsSeeInPlaceWrites) {
  MemFileSystem fs;
  StoreFailure failure;
  auto t = TableFile::Create(fs, "data", kLineFields, &failure);
  ASSERT_NE(t, nullptr);
  const int64_t kRecords = 2000;  // several 64 KB blocks
  for (int64_t i = 1; i <= kRecords; ++i) ASSERT_TRUE(t->Write(i, LineRecord(i).data()).ok());
  ASSERT_TRUE(t->Flush().ok());
  std::vector<std::string> expected(kRecords + 1);
  for (int64_t i = 1; i <= kRecords; ++i) expected[i] = LineRecord(i);
  std::string got(214, '\0');
  auto check = [&](int64_t recno) {
    SCOPED_TRACE(recno);
    ASSERT_TRUE(t->Read(recno, got.data()).ok());
    EXPECT_EQ(got, expected[recno]);
  };
  for (int64_t i = 1; i <= 700; ++i) {
    check(i);                     // first visit
    check(1000 + i);              // second visit
    check((i * 7919) % kRecords + 1);  // an isolated read
    if (i % 50 == 0) {
      // Rewrite records just read and records not read yet.
      for (int64_t w : {i, i + 1, 1000 + i, 1000 + i + 3, (i * 7919) % kRecords + 1}) {
        expected[w] = LineRecord(w + kRecords);
        ASSERT_TRUE(t->Write(w, expected[w].data()).ok());
      }
    }
  }
  for (int64_t i = 1; i <= kRecords; ++i) check(i);
}

// Records changed in place in record order are held back and written in
// runs: every read (cached or not, isolated, by a scanner) and the file
// after a flush see them, and a write elsewhere ends the run.
TEST(TableFile, RunsOfInPlaceWritesAreSeenByEveryRead) {
  MemFileSystem fs;
  StoreFailure failure;
  auto t = TableFile::Create(fs, "data", kLineFields, &failure);
  ASSERT_NE(t, nullptr);
  const int64_t kRecords = 2000;
  std::vector<std::string> expected(kRecords + 1);
  for (int64_t i = 1; i <= kRecords; ++i) {
    expected[i] = LineRecord(i);
    ASSERT_TRUE(t->Write(i, expected[i].data()).ok());
  }
  ASSERT_TRUE(t->Flush().ok());
  std::string got(214, '\0');
  auto check = [&](int64_t recno) {
    SCOPED_TRACE(recno);
    ASSERT_TRUE(t->Read(recno, got.data()).ok());
    EXPECT_EQ(got, expected[recno]);
  };
  auto change = [&](int64_t recno, int64_t value) {
    expected[recno] = LineRecord(value);
    ASSERT_TRUE(t->Write(recno, expected[recno].data()).ok());
  };
  // A visit that changes each record after reading it, across blocks.
  for (int64_t i = 1; i <= 900; ++i) {
    check(i);
    change(i, 5000 + i);
  }
  // Records never read, changed in a run, then read one by one (each read
  // loads the record from the file) and changed again inside the run.
  for (int64_t i = 1500; i <= 1600; ++i) change(i, 7000 + i);
  check(1550);
  change(1560, 1);
  change(1601, 2);
  change(10, 3);  // outside the run
  check(1560);
  check(1601);
  check(10);
  {
    RecordScanner scanner(*t);
    const char* rec = nullptr;
    int64_t recno = 0;
    while (scanner.Next(&rec, &recno)) ASSERT_EQ(std::string(rec, 214), expected[recno]) << recno;
    EXPECT_TRUE(scanner.status().ok());
  }
  for (int64_t i = 1; i <= kRecords; ++i) check(i);
  change(kRecords, 4);
  ASSERT_TRUE(t->Flush().ok());
  const std::string file = fs.GetFile("data.dbf");
  for (int64_t i = 1; i <= kRecords; ++i) {
    ASSERT_EQ(file.substr(static_cast<size_t>(t->header_length() + (i - 1) * 214), 214),
              expected[i])
        << i;
  }
}

TEST(TableFile, RecordCountComesFromTheFileSize) {
  MemFileSystem fs;
  StoreFailure failure;
  auto t = TableFile::Create(fs, "t", {{"A", 'C', 4, 0, 0}}, &failure);
  ASSERT_NE(t, nullptr);
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(t->Write(i, " abcd").ok());
  ASSERT_TRUE(t->RewriteHeader().ok());
  t.reset();
  std::string f = fs.GetFile("t.dbf");
  f.pop_back();                  // no end-of-file byte
  f += " efgh efgh";             // two more complete records
  f += " ij";                    // and a torn one
  fs.SetFile("t.dbf", f);
  t = TableFile::Open(fs, "t", true, &failure);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetLe32(&f[4]), 10u);
  EXPECT_EQ(t->record_count(), 12);
  // The next append overwrites the torn bytes; the header rewrite cuts.
  ASSERT_TRUE(t->Write(13, " klmn").ok());
  ASSERT_TRUE(t->RewriteHeader().ok());
  t.reset();
  f = fs.GetFile("t.dbf");
  EXPECT_EQ(f.substr(f.size() - 11), " efgh klmn\x1A");
  EXPECT_EQ(GetLe32(&f[4]), 13u);
}

TEST(TableFile, RewriteKeepsReservedHeaderBytes) {
  MemFileSystem fs;
  StoreFailure failure;
  ASSERT_NE(TableFile::Create(fs, "t", {{"A", 'C', 1, 0, 0}}, &failure), nullptr);
  std::string f = fs.GetFile("t.dbf");
  for (int i = 12; i < 32; ++i) f[i] = static_cast<char>(i);
  fs.SetFile("t.dbf", f);
  fs.SetToday({2031, 12, 31});
  auto t = TableFile::Open(fs, "t", true, &failure);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->Write(1, " x").ok());
  ASSERT_TRUE(t->RewriteHeader().ok());
  t.reset();
  const std::string g = fs.GetFile("t.dbf");
  EXPECT_EQ(static_cast<uint8_t>(g[1]), 131);
  EXPECT_EQ(g[2], 12);
  EXPECT_EQ(g[3], 31);
  for (int i = 12; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g[i], i == 28 ? 0 : i);
  }
}

TEST(TableFile, CreateRefusals) {
  MemFileSystem fs;
  struct Case {
    const char* what;
    std::vector<FieldDef> fields;
    int subcode;
  } cases[] = {
      {"too many fields", std::vector<FieldDef>(2047, FieldDef{"F", 'C', 1, 0, 0}), 1021},
      {"record too long", {{"A", 'C', 65535, 0, 0}}, 1021},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreFailure failure;
    EXPECT_EQ(TableFile::Create(fs, "big", c.fields, &failure), nullptr);
    EXPECT_EQ(failure.status.gencode, 20);
    EXPECT_EQ(failure.status.subcode, c.subcode);
    EXPECT_FALSE(fs.Exists("big.dbf"));
  }
  StoreFailure failure;
  EXPECT_NE(TableFile::Create(fs, "max", std::vector<FieldDef>(2046, FieldDef{"F", 'C', 1, 0, 0}),
                              &failure),
            nullptr);
  EXPECT_NE(TableFile::Create(fs, "wide", {{"A", 'C', 65534, 0, 0}}, &failure), nullptr);
}

// A child process appends records to a real file until it is killed; the
// table must then open with every record that reached the file in full.
TEST(TableFile, KilledWhileAppendingKeepsCompletedRecords) {
  std::string pattern = (std::filesystem::temp_directory_path() / "wosdb_killXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  {
    PosixFileSystem fs(dir);
    StoreFailure failure;
    ASSERT_NE(TableFile::Create(fs, "data", kLineFields, &failure), nullptr);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixFileSystem fs(dir);
    StoreFailure failure;
    auto t = TableFile::Open(fs, "data", true, &failure);
    if (!t) _exit(3);
    for (int64_t i = 1;; ++i) {
      if (!t->Write(i, LineRecord(i).data()).ok()) _exit(4);
    }
  }
  const std::string path = dir + "/data.dbf";
  for (int i = 0; i < 2000 && std::filesystem::file_size(path) < 2'000'000; ++i) usleep(1000);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const uint64_t size = std::filesystem::file_size(path);
  PosixFileSystem fs(dir);
  StoreFailure failure;
  auto t = TableFile::Open(fs, "data", true, &failure);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->record_count(), static_cast<int64_t>((size - 98) / 214));
  EXPECT_GT(t->record_count(), 0);
  std::string got(214, '\0');
  for (int64_t i = 1; i <= t->record_count(); ++i) {
    ASSERT_TRUE(t->Read(i, got.data()).ok());
    ASSERT_EQ(got, LineRecord(i)) << i;
  }
  t.reset();
  std::filesystem::remove_all(dir);
}

TEST(RecordScanner, VisitsEveryRecordInOrder) {
  MemFileSystem fs;
  StoreFailure failure;
  auto t = TableFile::Create(fs, "data", kLineFields, &failure);
  ASSERT_NE(t, nullptr);
  for (int64_t i = 1; i <= 700; ++i) ASSERT_TRUE(t->Write(i, LineRecord(i).data()).ok());
  RecordScanner scanner(*t);
  const char* rec = nullptr;
  int64_t recno = 0, seen = 0;
  while (scanner.Next(&rec, &recno)) {
    ++seen;
    ASSERT_EQ(recno, seen);
    ASSERT_EQ(std::string(rec, 214), LineRecord(recno));
  }
  EXPECT_TRUE(scanner.status().ok());
  EXPECT_EQ(seen, 700);
}

}  // namespace
}  // namespace wos
