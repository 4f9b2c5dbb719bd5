/*
 * Builds a download from lists of tagged lines, runs the import over it in memory and decodes the
 * resulting tables from their raw bytes. RunImport() stores the download as data.txt before it
 * calls ISI, and ReadDbf() then turns a table's bytes into a DbfTable that is queried by field
 * name. For threaded runs, ExpectOneThreadsTablesBeside() imports the same download three times
 * and compares the files left behind. BlockWriters lies beneath those runs, recording which
 * threads write large blocks and injecting the fault.
 */
#include "import/import_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "support/file_over.h"

namespace wos::testing {

std::string Download(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::string> Record(const std::vector<std::string>& lines) {
  std::vector<std::string> out = {"PT J"};
  out.insert(out.end(), lines.begin(), lines.end());
  out.push_back("ER");
  return out;
}

std::vector<std::string> Concat(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each word is a letter, four digits and a blank. Words(12) gives "b0001 c0002 " and the final
// blank becomes 'z', so the text survives the trimming of trailing blanks when it is read back
// from a field.
std::string Words(size_t n, int seed) {
  std::string out;
  for (int i = 1; out.size() < n; ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "%c%04d ", 'a' + (seed + i) % 26, i);
    out += word;
  }
  out.resize(n);
  if (!out.empty() && out.back() == ' ') out.back() = 'z';
  return out;
}

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunImport(TestRuntime& t, const std::string& download) {
  t.fs.SetFile("data.txt", download);
  t.settings.decimals = 6;
  return t.Run([](Runtime& rt) { ISI(rt); });
}

std::unique_ptr<File> BlockWriters::Open(const std::string& name, OpenMode mode, int* os_code) {
  std::unique_ptr<File> f = MemFileSystem::Open(name, mode, os_code);
  // A failed open is passed on as null. Each successful open of the watched file gets its own
  // wrapper, so lost_ belongs to one handle while writers and failed are shared by all.
  if (f == nullptr || name != watched) return f;
  return std::make_unique<Noted>(std::move(f), this);
}

bool BlockWriters::Remove(const std::string& name, int* os_code) {
  // The bytes must be copied before the base class drops the file. A later removal of the same
  // name overwrites the copy.
  if (name == watched && IsPlainFile(name)) removed = GetFile(name);
  return MemFileSystem::Remove(name, os_code);
}

int64_t BlockWriters::Noted::WriteAt(uint64_t offset, const void* buf, size_t n) {
  if (n < 32 * 1024) return FileOver::WriteAt(offset, buf, n);
  const std::thread::id me = std::this_thread::get_id();
  // The thread is noted before the fault is applied, so one whose very first block fails still
  // appears in the list, once.
  if (std::find(fs_->writers.begin(), fs_->writers.end(), me) == fs_->writers.end()) {
    fs_->writers.push_back(me);
  }
  if (fs_->first_block != Fault::kNone && !fs_->failed) {
    // Set before returning so that the fault strikes once and a repeated write goes through.
    fs_->failed = true;
    if (fs_->first_block == Fault::kFails) return -1;
    // The caller is told that all n bytes were written; the loss shows only when Settle() on this
    // handle returns false.
    lost_ = true;
    return static_cast<int64_t>(n);
  }
  return FileOver::WriteAt(offset, buf, n);
}

void ExpectOneThreadsTablesBeside(const std::string& download, const std::string& file,
                                  int threads, std::string* removed) {
  SCOPED_TRACE(file + " with " + std::to_string(threads) + " threads");
  RunOptions one;
  one.threads = 1;
  BasicTestRuntime<BlockWriters> alone;
  alone.fs.watched = file;
  alone.rt.options = &one;
  alone.fs.SetFile("data.txt", download);
  alone.settings.decimals = 6;
  ASSERT_EQ(alone.Run([](Runtime& rt) { ISI(rt); }), 0);

  RunOptions several;
  several.threads = threads;
  BasicTestRuntime<BlockWriters> beside, failing;
  failing.fs.first_block = BlockWriters::Fault::kFails;
  for (auto* t : {&beside, &failing}) {
    t->fs.watched = file;
    t->rt.options = &several;
    t->fs.SetFile("data.txt", download);
    t->settings.decimals = 6;
    // A failed ASSERT leaves this function only: the caller carries on, and *removed stays as it
    // was.
    ASSERT_EQ(t->Run([](Runtime& rt) { ISI(rt); }), 0);
    EXPECT_TRUE(t->errors.raised().empty());
  }
  const std::thread::id test = std::this_thread::get_id();
  ASSERT_FALSE(beside.fs.writers.empty());
  EXPECT_NE(beside.fs.writers.front(), test);
  EXPECT_TRUE(failing.fs.failed);
  // Two entries are needed: the thread whose block failed, then the test's thread repeating the
  // work.
  ASSERT_GE(failing.fs.writers.size(), 2u);
  EXPECT_NE(failing.fs.writers[0], test);
  EXPECT_EQ(failing.fs.writers[1], test);

  for (const std::string& name : alone.fs.ListPlainFiles()) {
    SCOPED_TRACE(name);
    const std::string want = alone.fs.GetFile(name);
    EXPECT_TRUE(beside.fs.GetFile(name) == want);  // (no dump of the bytes)
    EXPECT_TRUE(failing.fs.GetFile(name) == want);
  }
  // The loop above visits only the names of the one-thread run, so this catches an additional file
  // left by `beside`.
  EXPECT_EQ(beside.fs.ListPlainFiles(), alone.fs.ListPlainFiles());
  EXPECT_TRUE(beside.fs.removed == alone.fs.removed);
  EXPECT_TRUE(failing.fs.removed == alone.fs.removed);
  if (removed != nullptr) *removed = alone.fs.removed;
}

namespace {

// Reads from the highest byte down: 01 02 00 00 gives 513. The cast keeps bytes above 0x7f from
// being sign-extended. The caller makes sure that four bytes exist at `at`.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

}  // namespace

std::string MemoText(const std::string& memo, long block) {
  const size_t at = static_cast<size_t>(block) * 512;
  // Block 2 starts at byte 1024. Zero, a negative number or a block past the end gives "", and a
  // text without the closing 0x1a runs to the end of the file.
  if (block <= 0 || at >= memo.size()) return "";
  const size_t end = memo.find('\x1a', at);
  return memo.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Letter case is ignored, so "fieldn" finds FIELDN, but the lengths must agree. The first match
// wins.
int DbfTable::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size(); ++k) {
      same = same && std::toupper(static_cast<unsigned char>(fields[i].name[k])) ==
                         std::toupper(static_cast<unsigned char>(name[k]));
    }
    if (same) return static_cast<int>(i);
  }
  return -1;
}

std::string DbfTable::Raw(size_t record, std::string_view field) const {
  const int i = FieldIndex(field);
  // A marker instead of "" keeps a misspelt name from passing for an empty field.
  if (i < 0 || record >= records.size()) return "<no such field or record>";
  return records[record].raw[i];
}

std::string DbfTable::Text(size_t record, std::string_view field) const {
  const int i = FieldIndex(field);
  if (i < 0 || record >= records.size()) return "<no such field or record>";
  const std::string& raw = records[record].raw[i];
  switch (fields[i].type) {
    case 'N':
      return TrimRight(TrimLeft(raw));
    case 'M': {
      const std::string digits = TrimLeft(raw);
      // The field holds a block number as digits; all blanks mean that the record has no memo.
      return digits.empty() ? "" : MemoText(memo, std::stol(digits));
    }
    default:
      return TrimRight(raw);
  }
}

std::vector<std::string> DbfTable::Column(std::string_view field) const {
  std::vector<std::string> out;
  // Deleted records are included, so positions match those in `records`.
  for (size_t r = 0; r < records.size(); ++r) out.push_back(Text(r, field));
  return out;
}

DbfTable ReadDbf(const MemFileSystem& fs, const std::string& name) {
  DbfTable t;
  const std::string bytes = fs.GetFile(name + ".dbf");
  // The smallest header is 32 bytes plus the byte that ends the field list.
  if (bytes.size() < 33) {
    t.error = name + ".dbf missing or short";
    return t;
  }
  t.version = static_cast<unsigned char>(bytes[0]);
  t.header_count = Le32(bytes, 4);
  const size_t header = Le16(bytes, 8);
  const size_t width = Le16(bytes, 10);
  // Byte 0 of a record is the deletion mark, so fields start at 1. For data.dbf the sum ends at 1
  // + 210 + 3 = 214, the record length.
  int offset = 1;
  for (size_t at = 32; at + 32 <= header && bytes[at] != '\x0d'; at += 32) {
    DbfField f;
    // Going through c_str() cuts the name at its first zero byte; with the padding kept,
    // FieldIndex() would fail on the length.
    f.name = bytes.substr(at, 11).c_str();
    f.type = bytes[at + 11];
    f.width = static_cast<unsigned char>(bytes[at + 16]);
    f.decimals = static_cast<unsigned char>(bytes[at + 17]);
    if (f.type == 'C') {  // wide character fields keep the high byte there
      // A width of 300 is stored as 44 and 1: 44 + 256 = 300.
      f.width += 256 * f.decimals;
      f.decimals = 0;
    }
    f.offset = offset;
    offset += f.width;
    t.fields.push_back(f);
  }
  // Once this holds, each field's offset and width lie inside the record, which the slicing below
  // relies on.
  if (static_cast<size_t>(offset) != width) {
    t.error = name + ".dbf: record length does not match the fields";
    return t;
  }
  // Extra bytes after the last record, such as an end mark, are accepted.
  if (bytes.size() < header + width * t.header_count) {
    t.error = name + ".dbf: shorter than its record count";
    return t;
  }
  for (uint32_t r = 0; r < t.header_count; ++r) {
    const std::string rec = bytes.substr(header + width * r, width);
    DbfRecord out;
    out.deleted = rec[0] == '*';
    for (const DbfField& f : t.fields) out.raw.push_back(rec.substr(f.offset, f.width));
    t.records.push_back(out);
  }
  if (t.version == 0x83) t.memo = fs.GetFile(name + ".dbt");
  t.ok = true;
  return t;
}

}  // namespace wos::testing
