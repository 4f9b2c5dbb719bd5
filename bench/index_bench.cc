// Index benchmark: builds an index on N keys of 80 bytes (text made of
// syllables, blank-filled, about one key in five repeated) in DIR, visits it
// in key order, seeks keys as DBSEEK does, and inserts keys one by one.
//
//   index_bench DIR [N]   (DIR: an empty scratch folder; N default 2,000,000)
//
// Prints one "name value" line per figure, peak RSS last.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/posix_file_system.h"
#include "store/ntx_index.h"

namespace {

constexpr int kKeyLength = 80;

// Keeps no state, so a key can be computed again from its record number instead of being stored.
// Each step can be undone in 64-bit arithmetic, so different inputs give different results.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The key of record i (0-based): words of syllables, then blanks.
std::string KeyOf(uint64_t i, uint64_t distinct) {
  static const char* const kSyllables[] = {
      "AN", "BER", "CHI", "DO",  "EL", "FRA", "GU", "HEN", "IS",  "JO", "KAR", "LI",  "MON",
      "NE", "OR",  "PAU", "QUI", "RO", "SCH", "TA", "UL",  "VAN", "WI", "XU",  "YAM", "ZE"};
  // The remainder makes the repeats: with 2,000,000 records and 1,600,000 distinct, record
  // 1,600,000 gets the key of record 0.
  uint64_t h = Mix(i % distinct);
  std::string key;
  const int words = 2 + static_cast<int>(h % 4);
  for (int w = 0; w < words; ++w) {
    const int syllables = 1 + static_cast<int>((h >> 3) % 3);
    for (int s = 0; s < syllables; ++s) {
      h = Mix(h);
      key += kSyllables[h % 26];
    }
    key += w == 0 ? ", " : " ";
  }
  // Only ever pads: five words of three 3-letter syllables, with their separators, come to 51
  // characters.
  key.resize(kKeyLength, ' ');
  return key;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: index_bench DIR [N]\n");
    return 2;
  }
  const uint64_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2'000'000;
  const uint64_t distinct = n - n / 5;
  wos::PosixFileSystem fs(argv[1]);

  auto start = std::chrono::steady_clock::now();
  uint64_t next = 0;
  // Hands out the records in order, once. Record numbers start at 1 because the index calls below
  // use 0 for no record.
  auto source = [&](std::string* key, uint32_t* recno) {
    if (next >= n) return false;
    *key = KeyOf(next, distinct);
    *recno = static_cast<uint32_t>(++next);
    return true;
  };
  wos::StoreStatus status;
  // Create draws the keys from `source`, so the build time includes making them.
  auto index = wos::NtxIndex::Create(fs, "bench", "upper(au)", kKeyLength, false, source, &status);
  if (index == nullptr) {
    std::fprintf(stderr, "build failed: %d/%d os %d\n", status.gencode, status.subcode,
                 status.os_code);
    return 1;
  }
  std::printf("entries %llu\n", static_cast<unsigned long long>(n));
  std::printf("build_seconds %.3f\n", Seconds(start));
  std::printf("index_bytes %llu\n", static_cast<unsigned long long>(std::filesystem::file_size(
                                        std::filesystem::path(argv[1]) / "bench.ntx")));

  start = std::chrono::steady_clock::now();
  uint64_t visited = 0;
  // Repeated keys are separate entries, so the walk must count n and not `distinct`.
  for (uint32_t r = index->First(); r != 0; r = index->Next()) ++visited;
  std::printf("visit_seconds %.3f\n", Seconds(start));
  if (visited != n) {
    std::fprintf(stderr, "visited %llu of %llu\n", static_cast<unsigned long long>(visited),
                 static_cast<unsigned long long>(n));
    return 1;
  }

  const uint64_t seeks = 200'000;
  uint64_t found = 0;
  start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < seeks; ++i) {
    const std::string key = KeyOf(Mix(i) % n, distinct);
    // The 50 characters lose nothing but blanks, since the longest text ends there. The key
    // belongs to a record of the build, so every seek must find one.
    if (index->Seek(key.substr(0, 50)) != 0) ++found;  // a 50-character value
  }
  const double seek_seconds = Seconds(start);
  std::printf("seeks_per_second %.0f\n", seeks / seek_seconds);
  if (found != seeks) {
    std::fprintf(stderr, "found %llu of %llu\n", static_cast<unsigned long long>(found),
                 static_cast<unsigned long long>(seeks));
    return 1;
  }

  const uint64_t inserts = 100'000;
  start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < inserts; ++i) {
    // The divisor exceeds n + i, so the remainder changes nothing and these keys come from numbers
    // the build did not use. Record numbers go on from n + 1.
    if (!index->Insert(KeyOf(n + i, n + inserts), static_cast<uint32_t>(n + i + 1)).ok()) {
      std::fprintf(stderr, "insert failed\n");
      return 1;
    }
  }
  // Flushed before the clock is read, so the rate includes writing out what the inserts left
  // pending.
  if (!index->Flush().ok()) return 1;
  std::printf("inserts_per_second %.0f\n", inserts / Seconds(start));
  // The index is released before its file is removed. Runs that fail earlier leave bench.ntx in
  // the folder.
  index.reset();
  int os_code = 0;
  (void)fs.Remove("bench.ntx", &os_code);

  // The peak covers the whole process, from the build to the inserts, so it is read last.
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("maxrss_kib %ld\n", usage.ru_maxrss);
  return 0;
}
