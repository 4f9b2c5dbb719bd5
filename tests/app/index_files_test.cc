// Every index file a whole run writes is walked when the run removes it (or
// at the end, for any left over): its layout must be sound and its entries
// must be exactly the keys of one of the tables, in key order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runtime.h"
#include "services/mem_file_system.h"
#include "store/ntx_check.h"
#include "support/test_runtime.h"

namespace wos::testing {
namespace {

uint32_t Le(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b[at + i]);
  return v;
}

// The key of every record of a table file for a key text "field" or
// "upper(field)"; false when the table has no such field.
bool TableKeys(std::string_view dbf, std::string key_text, size_t key_length,
               std::vector<std::string>* keys) {
  if (dbf.size() < 34) return false;
  for (char& c : key_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool upper = key_text.rfind("upper(", 0) == 0 && key_text.back() == ')';
  std::string field = upper ? key_text.substr(6, key_text.size() - 7) : key_text;
  size_t header = Le(dbf, 8, 2);
  size_t offset = 1, width = 0, record = 1;
  bool found = false;
  for (size_t d = 32; d + 32 <= header && dbf[d] != 0x0D; d += 32) {
    std::string name(dbf.substr(d, 11).data());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t w = static_cast<unsigned char>(dbf[d + 16]);
    if (dbf[d + 11] == 'C') w += 256 * static_cast<unsigned char>(dbf[d + 17]);
    if (name == field) {
      found = true;
      offset = record;
      width = w;
    }
    record += w;
  }
  if (!found || dbf.size() < header) return false;
  size_t count = (dbf.size() - header) / record;
  keys->clear();
  for (size_t r = 0; r < count; ++r) {
    std::string key(dbf.substr(header + r * record + offset, width));
    if (upper) {
      for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    key.resize(key_length, ' ');
    keys->push_back(key);
  }
  return true;
}

// A memory file system that checks each index file as it is removed or
// replaced by a new one of the same name.
class CheckingFileSystem : public MemFileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override {
    if (mode == OpenMode::kCreateExclusive && IsIndex(name) && Exists(name)) {
      Check(name, GetFile(name));
    }
    return MemFileSystem::Open(name, mode, os_code);
  }

  bool Remove(const std::string& name, int* os_code) override {
    std::string bytes = GetFile(name);
    bool removed = MemFileSystem::Remove(name, os_code);
    if (removed && IsIndex(name)) Check(name, bytes);
    return removed;
  }

  void CheckLeftOvers() {
    for (const std::string& name : ListPlainFiles()) {
      if (IsIndex(name)) Check(name, GetFile(name));
    }
  }

  std::vector<std::string> faults;
  int checked = 0;
  std::vector<std::string> names;

 private:
  static bool IsIndex(const std::string& name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".ntx";
  }

  void Check(const std::string& name, const std::string& bytes) {
    ++checked;
    names.push_back(name);
    NtxCheckReport report = CheckNtxBytes(bytes);
    if (!report.ok()) {
      faults.push_back(name + ": " + report.fault);
      return;
    }
    for (const std::string& table : ListPlainFiles()) {
      if (table.size() < 4 || table.substr(table.size() - 4) != ".dbf") continue;
      std::vector<std::string> keys;
      if (!TableKeys(GetFile(table), report.key_text, report.key_length, &keys)) continue;
      if (Matches(report, keys)) return;
    }
    faults.push_back(name + ": no table has exactly its keys (key " + report.key_text + ")");
  }

  // Non-unique: every record once, in key order, equal keys by record
  // number. Unique: the first record of every distinct key.
  static bool Matches(const NtxCheckReport& report, const std::vector<std::string>& keys) {
    std::vector<NtxEntry> want;
    for (size_t r = 0; r < keys.size(); ++r) want.push_back({keys[r], static_cast<uint32_t>(r + 1)});
    std::stable_sort(want.begin(), want.end(),
                     [](const NtxEntry& a, const NtxEntry& b) { return a.key < b.key; });
    if (report.unique) {
      want.erase(std::unique(want.begin(), want.end(),
                             [](const NtxEntry& a, const NtxEntry& b) { return a.key == b.key; }),
                 want.end());
    }
    return want == report.entries;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RunAndCheck(const std::string& download, int at_least) {
  BasicTestRuntime<CheckingFileSystem> run;
  run.fs.SetFile("data.txt", download);
  EXPECT_EQ(run.Run(MAIN), 0);  // exhausted input: import, then analysis
  run.fs.CheckLeftOvers();
  EXPECT_TRUE(run.errors.raised().empty());
  // At least au (import), country, ucountry, words, nr (cs1) and sc (the
  // clean-up); au8 and au9 when an author group names someone the
  // publication does not list.
  EXPECT_GE(run.fs.checked, at_least) << ::testing::PrintToString(run.fs.names);
  for (const std::string& fault : run.fs.faults) ADD_FAILURE() << fault;
}

TEST(IndexFilesTest, EveryIndexOfARunOnRealDownloadsMatchesItsTable) {
  std::error_code ec;
  if (!std::filesystem::is_directory(WOS_SAMPLES_DIR, ec)) GTEST_SKIP() << "no sample downloads";
  for (const auto& entry : std::filesystem::directory_iterator(WOS_SAMPLES_DIR)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    RunAndCheck(ReadFile(entry.path().string()), 6);
  }
}

TEST(IndexFilesTest, EveryIndexOfARunOnAGeneratedDownloadMatchesItsTable) {
  const char* gen = std::getenv("WOSGEN");
  if (gen == nullptr) GTEST_SKIP() << "WOSGEN not set";
  std::filesystem::path out = std::filesystem::temp_directory_path() /
                              ("wosdb-index-files-" + std::to_string(::getpid()) + ".txt");
  std::string command = std::string(gen) + " --records 400 --institutions 40 --seed 5 --out " +
                        out.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string download = ReadFile(out.string());
  std::filesystem::remove(out);
  RunAndCheck(download, 6);
  // A group naming an author that its publication lacks: the searches in
  // af and au need their indexes.
  const std::string stranger =
      "PT J\r\nAU Lee, K\r\nAF Lee, Kim\r\nC1 [Doe, Jane] Alpha Univ, Rome, Italy\r\nER\r\n\r\n";
  const size_t end = download.rfind("EF");
  ASSERT_NE(end, std::string::npos);
  RunAndCheck(download.insert(end, stranger), 9);
}

}  // namespace
}  // namespace wos::testing
