#include "app/rewrite_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/normalise.h"
#include "import/import_helpers.h"

namespace wos::isi {
namespace {

using testing::BasicTestRuntime;
using testing::BlockWriters;
using testing::Concat;
using testing::Download;
using testing::Record;
using testing::TestRuntime;
using testing::ReadDbf;
using testing::Words;

// About 5 MB of lines of every length, CR and LF alone among them, bytes
// 254 and 255: far more than the rewrite hands on ahead.
std::string MixedDownload() {
  std::mt19937 random(7);
  std::string s;
  while (s.size() < 5'000'000) {
    const int len = static_cast<int>(random() % 400);
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>('a' + random() % 26));
    switch (random() % 8) {
      case 0: s += "\r"; break;
      case 1: s += "\n"; break;
      case 2: s += "\xfe\xff"; break;
      default: s += "\r\n"; break;
    }
  }
  return s;
}

std::string RewriteHere(const std::string& download) {
  MemFileSystem fs;
  RawFiles files(fs);
  fs.SetFile("data.txt", download);
  const int in = files.FOPEN("data.txt");
  const int out = files.FCREATE("data2.txt");
  RewriteDownload(files, in, out);
  files.FCLOSE(in);
  files.FCLOSE(out);
  return fs.GetFile("data2.txt");
}

// Everything handed on, read a block at a time; `read` gets the bytes of
// the download read for each block.
std::string TakeAll(RewriteAhead& ahead, std::vector<int64_t>* read = nullptr) {
  std::string all, block;
  while (ahead.Fill(block) > 0) {
    all += block;
    if (read != nullptr) read->push_back(ahead.read());
  }
  return all;
}

TEST(RewriteAheadTest, HandsOnTheRewrittenBytesInOrderWithTheDownloadsBytesRead) {
  for (const std::string& download : {MixedDownload(), std::string(), std::string("PT J")}) {
    SCOPED_TRACE(download.size());
    const std::string want = RewriteHere(download);
    TestRuntime t;
    t.fs.SetFile("data.txt", download);
    RewriteAhead ahead(t.rt);
    ASSERT_TRUE(ahead.beside());
    std::vector<int64_t> read;
    EXPECT_TRUE(TakeAll(ahead, &read) == want);
    // The line stage's progress: the download's bytes, never back, never
    // beyond its size, and all of them at the last block.
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_EQ(read.empty() ? 0 : read.back(), static_cast<int64_t>(download.size()));
    EXPECT_TRUE(ahead.Finish());
    EXPECT_TRUE(t.fs.GetFile("data2.txt") == want);
    std::string block = "left";
    EXPECT_EQ(ahead.Fill(block), 0);
  }
}

// Left after a block, the rewrite still writes the whole file.
TEST(RewriteAheadTest, LeftEarlyStillWritesTheWholeFile) {
  const std::string download = MixedDownload();
  TestRuntime t;
  t.fs.SetFile("data.txt", download);
  {
    RewriteAhead ahead(t.rt);
    std::string block;
    ASSERT_GT(ahead.Fill(block), 0);
  }
  EXPECT_TRUE(t.fs.GetFile("data2.txt") == RewriteHere(download));
}

std::string RecordsDownload() {
  std::vector<std::vector<std::string>> records;
  for (int p = 1; p <= 600; ++p) {
    records.push_back(Record({"AU Alpha, A", "TI " + Words(300, p), "AB " + Words(900, p + 1),
                              "C1 [Alpha, A] Univ X, Dept " + std::to_string(p) + ", Paris, France.",
                              "CR Beta B, 2001, J ONE, V1, P" + std::to_string(p)}));
  }
  return Download(Concat(records));
}

// With threads to spare the rewrite goes ahead of the line stage; every
// file is then as one thread leaves it, also when a write of data2.txt
// fails (the file then holds less than was handed on, and the stage is
// done again from the file) or is lost behind the run.
TEST(RewriteAheadTest, ImportAsByOneThreadAlsoWhenAWriteFails) {
  const std::string download = RecordsDownload();
  ASSERT_GT(download.size(), 64u * 1024);
  using Fault = BlockWriters::Fault;
  for (const Fault fault : {Fault::kNone, Fault::kFails, Fault::kLost}) {
    SCOPED_TRACE(static_cast<int>(fault));
    RunOptions one, three;
    one.threads = 1;
    three.threads = 3;
    BasicTestRuntime<BlockWriters> alone, ahead;
    for (auto [t, options] : {std::pair{&alone, &one}, std::pair{&ahead, &three}}) {
      t->fs.watched = "data2.txt";
      t->fs.first_block = fault;
      t->rt.options = options;
      t->fs.SetFile("data.txt", download);
      t->settings.decimals = 6;
      ASSERT_EQ(t->Run([](Runtime& rt) { ISI(rt); }), 0);
      EXPECT_TRUE(t->errors.raised().empty());
    }
    ASSERT_FALSE(ahead.fs.writers.empty());
    EXPECT_NE(ahead.fs.writers.front(), std::this_thread::get_id());
    if (fault == Fault::kNone) {
      EXPECT_EQ(ReadDbf(alone.fs, "core").size(), 600u);
    }
    EXPECT_EQ(ahead.fs.ListPlainFiles(), alone.fs.ListPlainFiles());
    for (const std::string& name : alone.fs.ListPlainFiles()) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(ahead.fs.GetFile(name) == alone.fs.GetFile(name));  // (no dump of the bytes)
    }
  }
}

}  // namespace
}  // namespace wos::isi
