/*
 * Runs RewriteDownload on downloads held in memory and checks the written text against exact
 * results, general properties and a second implementation. The input is taken in chunks of 100
 * bytes, and the expected values mostly follow from where line ends fall against those chunks.
 * Rewrite carries a string through two files of a MemFileSystem. StepByStep applies the chunk
 * rules to plain strings, and a random test demands the same bytes from both.
 */
#include "app/normalise.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "services/mem_file_system.h"
#include "services/raw_files.h"
#include "services/value.h"

namespace wos {
namespace {

// Follows a chunk that has no line feed left in it: a marker, a line end, and three blanks that
// indent the rest of the line.
const std::string kBreak = "|||\r\n   ";
// What a read of no bytes leaves: 100 blanks hold no line feed, so kBreak is added, and the final
// trim then takes off just its three trailing blanks.
const std::string kEmptyTail = std::string(100, ' ') + "|||\r\n";

std::string Rewrite(const std::string& download) {
  MemFileSystem fs;
  RawFiles files(fs);
  fs.SetFile("data.txt", download);
  int in = files.FOPEN("data.txt");
  int out = files.FCREATE("data2.txt");
  RewriteDownload(files, in, out);
  files.FCLOSE(in);
  files.FCLOSE(out);
  return fs.GetFile("data2.txt");
}

std::string Rep(char c, size_t n) { return std::string(n, c); }

// The lines of a text split at CR LF (the text after the last CR LF is the
// last line, possibly empty).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos;
       start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// What every normalised download satisfies.
void ExpectNormalised(const std::string& out) {
  EXPECT_EQ(out.find('\xff'), std::string::npos);
  EXPECT_EQ(out.find('\xfe'), std::string::npos);
  for (size_t i = out.find('\n'); i != std::string::npos;
       i = out.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && out[i - 1] == '\r') << "bare LF at " << i;
  }
  size_t longest = 0;
  for (const std::string& line : Lines(out)) longest = std::max(longest, line.size());
  // The limit is the worst case: a chunk that opens with a line feed leaves 99 bytes of an
  // unfinished line, the next adds 100 bytes without a line feed, and its marker adds 3, which
  // makes 202.
  EXPECT_LE(longest, 202u);
}

TEST(RewriteDownloadTest, Cases) {
  const std::string line98 = Rep('a', 98);
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  };
  // With 99 letters and CR LF, the CR is byte 100 and is dropped; no line feed is left, so kBreak
  // follows, and the LF opening the next chunk gets a CR of its own. If a 255 or 254 was removed
  // first, the chunk has 99 bytes, its CR stays, and the result is CR CR LF. A length that is a
  // multiple of 100 brings one more, blank chunk, hence kEmptyTail.
  const Case kCases[] = {
      {"short lines are copied", "PT J\r\nAU Smith, J\r\nER\r\n",
       "PT J\r\nAU Smith, J\r\nER\r\n"},
      {"line feeds only", "PT J\nAU Smith\n\nER\n",
       "PT J\r\nAU Smith\r\n\r\nER\r\n"},
      {"bytes 255 and 254 anywhere",
       "\xff\xfePT J\r\nAU Sm\xfeith\xff\r\nTI a\xff\xff b\xfe\r\n",
       "PT J\r\nAU Smith\r\nTI a b\r\n"},
      {"blanks at the very end", "PT J\r\nER\r\n   ", "PT J\r\nER\r\n"},
      {"blanks ending the last line", "PT J\r\nER   ", "PT J\r\nER"},
      {"blanks inside lines stay", "AB  x  \r\nER\r\n", "AB  x  \r\nER\r\n"},
      {"a lone CR stays", "a\rb\r\n", "a\rb\r\n"},
      {"two CRs become one", "a\r\rb\r\n", "a\rb\r\n"},
      {"CR CR LF is kept", "a\r\r\n", "a\r\r\n"},
      {"three CRs and LF", "a\r\r\r\n", "a\r\r\n"},
      {"empty download", "", kEmptyTail},
      {"100 bytes ending CR LF", line98 + "\r\n",
       line98 + "\r\n" + kEmptyTail},
      {"200 bytes of short lines", Rep('b', 48) + "\r\n" + Rep('c', 148 - 49) +
       "\n" + Rep('d', 48) + "\r\n",
       Rep('b', 48) + "\r\n" + Rep('c', 99) + "\r\n" + Rep('d', 48) + "\r\n" +
           kEmptyTail},
      {"line ends at the end of a chunk", Rep('a', 99) + "\r\nER\r\n",
       Rep('a', 99) + kBreak + "\r\nER\r\n"},
      {"CR LF split, first chunk has a line feed",
       "x\n" + Rep('a', 97) + "\r\nER\r\n", "x\r\n" + Rep('a', 97) + "\r\nER\r\n"},
      {"CR LF split after a removed 255",
       "x\n" + Rep('a', 96) + "\xff\r\nER\r\n",
       "x\r\n" + Rep('a', 96) + "\r\r\nER\r\n"},
      {"CR LF split after a removed 254, no other line feed",
       Rep('a', 98) + "\xfe\r\nER\r\n", Rep('a', 98) + "\r" + kBreak + "\r\nER\r\n"},
      {"last chunk without a line feed", Rep('a', 120),
       Rep('a', 100) + kBreak + Rep('a', 20) + Rep(' ', 80) + "|||\r\n"},
      {"only blanks", Rep(' ', 30), Rep(' ', 30) + Rep(' ', 70) + "|||\r\n"},
      {"a chunk of 255s", Rep('\xff', 100) + "AB\r\n", kBreak + "AB\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string out = Rewrite(c.in);
    EXPECT_EQ(out, c.want);
    ExpectNormalised(out);
  }
}

// The first chunk holds 67 bytes up to the line end and 33 of the long line. Having a line feed,
// it gets no break, so the first piece is 33 + 100 + 3 = 136 bytes. Two pieces of 3 + 100 + 3 =
// 106 follow, then 3 + 60 = 63.
TEST(RewriteDownloadTest, LongLineAfterAPartialChunk) {
  const std::string first = Rep('f', 65);  // 65 + CR LF: the line starts at 67
  std::string line;
  for (int i = 0; i < 393; ++i) line += static_cast<char>('A' + i % 26);
  std::string out = Rewrite(first + "\r\n" + line + "\r\nER\r\n");
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], first);
  const size_t kWant[] = {136, 106, 106, 63};
  std::string joined;
  for (size_t i = 0; i < 4; ++i) {
    const std::string& piece = lines[1 + i];
    SCOPED_TRACE(i);
    EXPECT_EQ(piece.size(), kWant[i]);
    if (i > 0) {
      EXPECT_EQ(piece.substr(0, 3), "   ");
    }
    bool cut = i < 3;
    EXPECT_EQ(piece.size() >= 3 && piece.substr(piece.size() - 3) == "|||", cut);
    joined += piece.substr(i > 0 ? 3 : 0,
                           piece.size() - (i > 0 ? 3 : 0) - (cut ? 3 : 0));
  }
  EXPECT_EQ(joined, line);
  EXPECT_EQ(lines[5], "ER");
  EXPECT_EQ(lines[6], "");
}

TEST(RewriteDownloadTest, UnreadableDownload) {
  MemFileSystem fs;
  RawFiles files(fs);
  fs.SetFile("data.txt", "PT J\r\nER\r\n");
  int os_code = 0;
  // Keeps the file open exclusively until the test ends, which makes the FOPEN below fail.
  std::unique_ptr<File> holder =
      fs.Open("data.txt", OpenMode::kReadWriteExclusive, &os_code);
  ASSERT_NE(holder, nullptr);
  int in = files.FOPEN("data.txt");
  EXPECT_EQ(in, -1);
  int out = files.FCREATE("data2.txt");
  RewriteDownload(files, in, out);
  files.FCLOSE(out);
  EXPECT_EQ(fs.GetFile("data2.txt"), kEmptyTail);
}

TEST(RewriteDownloadTest, FiftyMegabyteLineWithoutLineFeed) {
  const size_t kChunks = 500000;
  std::string in(kChunks * 100 + 37, 'x');
  auto start = std::chrono::steady_clock::now();
  std::string out = Rewrite(in);
  double seconds = std::chrono::duration<double>(
                       std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 20.0);

  // The first piece, kChunks - 1 full continuation pieces, and the last chunk
  // of 37 bytes filled with blanks to 100 before its break marker.
  const std::string first = Rep('x', 100) + "|||";
  const std::string middle = "   " + Rep('x', 100) + "|||";
  const std::string last = "   " + Rep('x', 37) + Rep(' ', 63) + "|||";
  ASSERT_EQ(out.size(), first.size() + (kChunks - 1) * middle.size() +
                            last.size() + kChunks * 2 + 2);
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), kChunks + 2);
  EXPECT_EQ(lines.front(), first);
  // Counts the differing lines, so that a fault gives one failure instead of thousands.
  size_t odd = 0;
  for (size_t i = 1; i < kChunks; ++i) odd += lines[i] != middle;
  EXPECT_EQ(odd, 0u);
  EXPECT_EQ(lines[kChunks], last);
  EXPECT_EQ(lines.back(), "");
}

// Bytes that the rewrite neither drops, adds nor merges.
std::string OrdinaryBytes(const std::string& text) {
  std::string kept;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '|' && c != '\xff' &&
        c != '\xfe') {
      kept += c;
    }
  }
  return kept;
}

TEST(RewriteDownloadTest, BinaryNoise) {
  std::mt19937 rng(20261220);
  const char kSpecial[] = {'\r', '\n', '\xff', '\xfe', ' ', '|'};
  for (int density : {0, 2, 10, 50}) {
    SCOPED_TRACE(density);
    // Density 0 gives a multiple of 100 bytes; the other densities leave a short last chunk.
    // Density is the percentage drawn from kSpecial, but the remaining bytes cover all 256 values,
    // so special bytes turn up at density 0 too.
    std::string in(300000 + density, '\0');
    for (char& c : in) {
      c = static_cast<int>(rng() % 100) < density
              ? kSpecial[rng() % sizeof kSpecial]
              : static_cast<char>(rng() % 256);
    }
    std::string out = Rewrite(in);
    ExpectNormalised(out);
    EXPECT_EQ(OrdinaryBytes(out), OrdinaryBytes(in));
  }
}

std::string ReadDiskFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The last marker of an output has lost its three blanks to the final trim, so it does not match
// kBreak and stays in the result; TrimTail takes it off.
std::string WithoutBreaks(std::string text) {
  std::string joined;
  size_t start = 0;
  for (size_t at; (at = text.find(kBreak, start)) != std::string::npos;
       start = at + kBreak.size()) {
    joined.append(text, start, at - start);
  }
  joined.append(text, start);
  return joined;
}

// Leaves CR LF alone, as the rewrite does in effect: there CR LF first becomes CR CR LF, and the
// doubled CR is then merged.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string TrimTail(std::string text) {
  while (!text.empty() && std::string(" \r\n|").find(text.back()) !=
                              std::string::npos) {
    text.pop_back();
  }
  return text;
}

TEST(RewriteDownloadTest, RealDownloads) {
  const std::filesystem::path dir = WOS_SAMPLES_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no samples";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++seen;
    std::string in = ReadDiskFile(entry.path());
    std::string out = Rewrite(in);
    ExpectNormalised(out);
    // Joined again at the cuts, the text is the download with CR LF ends.
    EXPECT_EQ(TrimTail(WithoutBreaks(out)), TrimTail(WithCrLf(in)));
    if (in.size() % 100 == 0) {
      EXPECT_EQ(out.substr(out.size() - kEmptyTail.size()), kEmptyTail);
    }
  }
  if (seen == 0) GTEST_SKIP() << "no samples";
}

}  // namespace
}  // namespace wos

namespace wos {
namespace {

// The chunk steps taken one by one on strings, with the value primitives.
std::string StepByStep(const std::string& download) {
  std::string result;
  // The loop ends by the return at the first chunk with fewer than 100 bytes. A download of
  // exactly 200 bytes therefore makes a third round with n = 0.
  for (size_t pos = 0;; pos += 100) {
    std::string buffer(100, ' ');
    size_t n = pos < download.size() ? std::min<size_t>(100, download.size() - pos) : 0;
    buffer.replace(0, n, download, pos, n);
    buffer = STRTRAN(buffer, "\xff", "");
    buffer = STRTRAN(buffer, "\xfe", "");
    // Drops a CR in byte 100, since an LF opening the next chunk gets its own CR there. The size
    // is tested after 255 and 254 are removed, so a chunk that lost one keeps its final CR.
    if (buffer.size() == 100 && buffer[99] == '\r') buffer = SUBSTR(buffer, 1, 99);
    buffer = STRTRAN(buffer, "\n", "\r\n");
    // Must follow the line feed step, which makes CR CR LF of CR LF; merging the pair restores CR
    // LF.
    buffer = STRTRAN(buffer, "\r\r", "\r");
    if (!Contains("\n", buffer)) buffer += "|||\r\n   ";
    if (n < 100) return result + TRIM(buffer);
    result += buffer;
  }
}

TEST(RewriteDownloadTest, AgreesWithTheStepsAtEveryReadBoundary) {
  std::mt19937 rng(7);
  const char kBytes[] = {'\r', '\n', '\xff', '\xfe', ' ', 'a', 'b', '|'};
  for (size_t size : {0, 1, 99, 100, 101, 199, 200, 99999, 100000, 100001, 200000,
                      250037}) {
    SCOPED_TRACE(size);
    std::string in(size, ' ');
    for (char& c : in) c = kBytes[rng() % sizeof kBytes];
    EXPECT_EQ(Rewrite(in), StepByStep(in));
  }
}

}  // namespace
}  // namespace wos
