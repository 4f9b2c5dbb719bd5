// Files written behind: the same bytes and reads as direct writes, and a
// failing write reported by the file's next operation.
#include "services/write_behind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "services/error.h"
#include "services/mem_file_system.h"
#include "services/raw_files.h"
#include "support/file_over.h"

namespace wos {
namespace {

std::unique_ptr<File> Create(FileSystem& fs, const std::string& name) {
  int os_code = 0;
  std::unique_ptr<File> f = fs.Open(name, OpenMode::kCreateExclusive, &os_code);
  EXPECT_NE(f, nullptr) << os_code;
  return f;
}

std::string ReadAll(File& f) {
  std::string bytes(static_cast<size_t>(f.Size()), '\0');
  EXPECT_EQ(f.ReadAt(0, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// A file system whose writes take a while, so that writes are still
// queued when the reads and sizes after them come.
class SlowWrites : public FileSystemOver {
 public:
  SlowWrites(FileSystem& inner, std::chrono::microseconds delay)
      : FileSystemOver(inner), delay_(delay) {}
  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override {
    std::unique_ptr<File> f = inner().Open(name, mode, os_code);
    return f == nullptr ? nullptr : std::make_unique<SlowFile>(std::move(f), delay_);
  }

 private:
  class SlowFile : public FileOver {
   public:
    SlowFile(std::unique_ptr<File> f, std::chrono::microseconds delay)
        : FileOver(std::move(f)), delay_(delay) {}
    int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
      std::this_thread::sleep_for(delay_);
      return FileOver::WriteAt(offset, buf, n);
    }

   private:
    std::chrono::microseconds delay_;
  };
  std::chrono::microseconds delay_;
};

// Random appends, runs of small appends, writes in place and beyond the end,
// reads anywhere (also past the end and across a hole), sizes and cuts, on
// a file written behind (by a slow writer) and on one written at once:
// every answer and the final bytes agree. A small bound makes the writes
// wait for the writer.
TEST(WriteBehindTest, GivesTheBytesAndReadsOfDirectWrites) {
  for (const size_t bound : {size_t{64}, size_t{4096}, WriteBehind::kDefaultBound}) {
    SCOPED_TRACE(bound);
    MemFileSystem inner, direct_fs;
    SlowWrites slow(inner, std::chrono::microseconds(200));
    {
      WriteBehind behind(slow, bound);
      std::unique_ptr<File> late = Create(behind, "t.dbf");
      std::unique_ptr<File> direct = Create(direct_fs, "t.dbf");
      std::mt19937 random(7);
      uint64_t end = 0;
      for (int step = 0; step < 3000; ++step) {
        const int what = static_cast<int>(random() % 10);
        const size_t n = 1 + random() % 300;
        std::string bytes(n, static_cast<char>('a' + step % 26));
        if (what <= 3) {  // append, often many small ones
          ASSERT_EQ(late->WriteAt(end, bytes.data(), n), static_cast<int64_t>(n));
          direct->WriteAt(end, bytes.data(), n);
          end += n;
        } else if (what == 4) {  // a table's block of records, its buffer taken
          std::vector<char> block(n * 200, bytes[0]);
          const int64_t size = static_cast<int64_t>(block.size());
          direct->WriteAt(end, block.data(), block.size());
          const size_t capacity = block.capacity();
          ASSERT_EQ(late->WriteTaking(end, block), size);
          ASSERT_TRUE(block.empty());
          ASSERT_GE(block.capacity(), capacity);  // room for the next block as it was
          end += static_cast<uint64_t>(size);
        } else if (what == 5) {  // in place, or beyond the end (a hole)
          const uint64_t at = random() % (end + 200);
          late->WriteAt(at, bytes.data(), n);
          direct->WriteAt(at, bytes.data(), n);
          end = std::max<uint64_t>(end, at + n);
        } else if (what <= 8) {  // a read anywhere, past the end too
          const uint64_t at = random() % (end + 100);
          std::string a(n, '?'), b(n, '?');
          ASSERT_EQ(late->ReadAt(at, a.data(), n), direct->ReadAt(at, b.data(), n));
          ASSERT_EQ(a, b) << "step " << step;
        } else if (step % 7 == 0) {
          end = end / 2;
          ASSERT_TRUE(late->Truncate(end));
          direct->Truncate(end);
        } else {
          ASSERT_EQ(late->Size(), direct->Size());
        }
      }
      ASSERT_TRUE(late->Settle());
      EXPECT_EQ(ReadAll(*late), ReadAll(*direct));
    }
    EXPECT_EQ(inner.GetFile("t.dbf"), direct_fs.GetFile("t.dbf"));
  }
}

// Reads while writes are surely queued (each takes 50 ms): a read of a
// hole before a queued write beyond the end, and of the part of a write
// joined to the one before it.
TEST(WriteBehindTest, AReadWaitsForTheQueuedWritesItDependsOn) {
  MemFileSystem inner;
  SlowWrites slow(inner, std::chrono::milliseconds(50));
  WriteBehind behind(slow);
  std::unique_ptr<File> f = Create(behind, "t.dbf");
  const std::string old(1000, 'o');
  f->WriteAt(0, old.data(), old.size());
  ASSERT_TRUE(f->Settle());
  f->WriteAt(2000, "x", 1);  // beyond the end: a hole between
  char hole[10];
  ASSERT_EQ(f->ReadAt(1500, hole, sizeof(hole)), 10);
  EXPECT_EQ(std::string(hole, 10), std::string(10, '\0'));
  f->WriteAt(500, "y", 1);             // keeps the writer busy
  f->WriteAt(100, "0123456789", 10);  // queued behind it
  f->WriteAt(110, "abcdefghij", 10);  // joined to the write before
  char joined[5];
  ASSERT_EQ(f->ReadAt(115, joined, sizeof(joined)), 5);
  EXPECT_EQ(std::string(joined, 5), "fghij");
}

// A file closed while its writes are still queued waits for them and is
// then free at once: the writer holds no part of it any more (its lock
// would refuse the exclusive open that follows). A second file keeps the
// queue busy, so that the close waits for the writer every time.
TEST(WriteBehindTest, AFileClosedAfterItsWritesCanBeOpenedAgainAtOnce) {
  MemFileSystem inner;
  SlowWrites slow(inner, std::chrono::microseconds(200));
  WriteBehind behind(slow, 1u << 20);
  std::unique_ptr<File> other = Create(behind, "other.dbf");
  const std::vector<char> bytes(40u << 10, 'x');
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(other->WriteAt(static_cast<uint64_t>(i) * bytes.size(), bytes.data(), bytes.size()),
              static_cast<int64_t>(bytes.size()));
    std::unique_ptr<File> f = Create(behind, "t.dbf");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->WriteAt(0, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    f.reset();
    int os_code = 0;
    EXPECT_NE(behind.Open("t.dbf", OpenMode::kReadWriteExclusive, &os_code), nullptr)
        << "turn " << i << ", code " << os_code;
  }
  other->Settle();
}

TEST(WriteBehindTest, ReadOnlyOpensAndOtherFilesKeepTheirOwnOrder) {
  MemFileSystem inner;
  inner.SetFile("data.txt", "download");
  {
    WriteBehind behind(inner);
    int os_code = 0;
    std::unique_ptr<File> in = behind.Open("data.txt", OpenMode::kReadShared, &os_code);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadAll(*in), "download");
    std::unique_ptr<File> a = Create(behind, "a.txt");
    std::unique_ptr<File> b = Create(behind, "b.txt");
    for (int i = 0; i < 1000; ++i) {
      const std::string text = std::to_string(i) + ";";
      a->WriteAt(static_cast<uint64_t>(a->Size()), text.data(), text.size());
      b->WriteAt(0, text.data(), text.size());
    }
  }
  std::string want;
  for (int i = 0; i < 1000; ++i) want += std::to_string(i) + ";";
  EXPECT_EQ(inner.GetFile("a.txt"), want);
  EXPECT_EQ(inner.GetFile("b.txt"), "999;");
}

// A scratch file (a sort's spilled run) is written at once: its bytes are
// in the inner file as soon as the write returns, while an ordinary file's
// first writes still wait in its own buffer.
TEST(WriteBehindTest, ScratchFilesAreWrittenAtOnce) {
  MemFileSystem inner;
  WriteBehind behind(inner);
  int os_code = 0;
  std::unique_ptr<File> scratch = behind.Open("wftem0.tmp", OpenMode::kCreateScratch, &os_code);
  ASSERT_NE(scratch, nullptr);
  std::unique_ptr<File> table = Create(behind, "t.dbf");
  ASSERT_EQ(scratch->WriteAt(0, "run", 3), 3);
  ASSERT_EQ(table->WriteAt(0, "row", 3), 3);
  EXPECT_EQ(inner.GetFile("wftem0.tmp"), "run");
  EXPECT_EQ(inner.GetFile("t.dbf"), "");
  table.reset();
  EXPECT_EQ(inner.GetFile("t.dbf"), "row");
}

// Two threads write their own files through a queue that holds one of
// their writes, the first at most two writes ahead of the second (as the
// line stage's threads hand publications on): a file that waits for room
// while the writer goes idle on a job below its wake-up size must still
// get it. The writes run on a thread of their own, so that a stall fails
// the test instead of hanging it.
TEST(WriteBehindTest, WritersOfTwoFilesInStepNeverStallOnASmallBound) {
  constexpr int kWrites = 1000;
  constexpr int kAhead = 2;
  MemFileSystem inner;
  std::string want[2];
  auto writes = std::async(std::launch::async, [&inner, &want] {
    WriteBehind behind(inner, 60u << 10);
    std::mutex mutex;
    std::condition_variable moved;
    int written[2] = {0, 0};
    auto write = [&](int w) {
      std::unique_ptr<File> f = Create(behind, "t" + std::to_string(w) + ".dbf");
      uint64_t end = 0;
      for (int i = 0; i < kWrites; ++i) {
        {
          std::unique_lock<std::mutex> lock(mutex);
          moved.wait(lock, [&] { return w == 1 ? written[0] > i : written[0] - written[1] < kAhead; });
        }
        std::vector<char> block((40u << 10) + static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26));
        want[w].append(block.data(), block.size());
        const uint64_t n = block.size();
        if (f->WriteTaking(end, block) != static_cast<int64_t>(n)) return;
        end += n;
        std::lock_guard<std::mutex> lock(mutex);
        ++written[w];
        moved.notify_all();
      }
      f->Settle();
    };
    std::thread first(write, 0), second(write, 1);
    first.join();
    second.join();
  });
  if (writes.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fputs("the writes stalled\n", stderr);
    std::abort();  // the stalled threads cannot be joined
  }
  EXPECT_EQ(inner.GetFile("t0.dbf"), want[0]);
  EXPECT_EQ(inner.GetFile("t1.dbf"), want[1]);
}

// The disk fills up behind the run: the write is taken, the next operation
// of the file fails with the full disk's code (writes, reads of the bytes
// written, sizes, cuts and settles alike), and once there is room again the file ends with the
// bytes of direct writes.
TEST(WriteBehindTest, AFailedWriteIsReportedByTheNextOperation) {
  using Probe = std::function<bool(File&)>;
  const std::pair<const char*, Probe> probes[] = {
      {"write", [](File& f) { return f.WriteAt(6, "!", 1) == 1; }},
      {"read", [](File& f) { char c; return f.ReadAt(3, &c, 1) == 1; }},
      {"size", [](File& f) { return f.Size() >= 0; }},
      {"cut", [](File& f) { return f.Truncate(6); }},
      {"settle", [](File& f) { return f.Settle(); }},
  };
  for (const auto& [name, probe] : probes) {
    SCOPED_TRACE(name);
    MemFileSystem inner;
    WriteBehind behind(inner);
    std::unique_ptr<File> f = Create(behind, "cr.dbf");
    ASSERT_EQ(f->WriteAt(0, "abc", 3), 3);
    ASSERT_TRUE(f->Settle());
    inner.SetWriteBudget(0);
    EXPECT_EQ(f->WriteAt(3, "def", 3), 3);  // taken; the writer finds it failing
    // A write is queued behind it until the writer has found the failure;
    // the other operations wait for it.
    EXPECT_FALSE(probe(*f) && (std::string(name) != "write" || f->Settle()));
    EXPECT_EQ(f->last_os_code(), kOsDiskFull);
    EXPECT_FALSE(f->Settle());  // still no room
    EXPECT_EQ(inner.GetFile("cr.dbf"), "abc");
    inner.SetWriteBudget(-1);
    EXPECT_TRUE(probe(*f));
    EXPECT_TRUE(f->Settle());
    const std::string bytes = inner.GetFile("cr.dbf");
    EXPECT_EQ(bytes.substr(0, 6), "abcdef");
  }
}

// A text file's close reports the failed write-out of its last bytes.
TEST(WriteBehindTest, TheCloseOfARawFileReportsAFailedWrite) {
  MemFileSystem inner;
  WriteBehind behind(inner);
  RawFiles files(behind);
  const int h = files.FCREATE("matrix.txt");
  ASSERT_GE(h, 0);
  inner.SetWriteBudget(10);
  EXPECT_EQ(files.FWRITE(h, "more than ten bytes"), 19);  // held in the file's buffer
  EXPECT_FALSE(files.FCLOSE(h));
}

}  // namespace
}  // namespace wos
