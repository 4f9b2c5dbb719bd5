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
