// Feeds arbitrary bytes to the index layer as an index file: opens it, walks
// it both ways, seeks, inserts and removes, and compares what it saw with
// the checker's reading of the same bytes. Shared by the fuzz target and the
// corpus replay test.
//
// Input: the bytes of the index file.
#ifndef WOSDB_TESTS_FUZZ_INDEX_FUZZ_INPUT_H_
#define WOSDB_TESTS_FUZZ_INDEX_FUZZ_INPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/mem_file_system.h"
#include "store/ntx_check.h"
#include "store/ntx_index.h"

namespace wos::fuzz {

// Record numbers of a walk with First/Next (or Last/Prev), at most `bound`.
inline std::vector<uint32_t> WalkIndex(NtxIndex& index, bool forward, size_t bound) {
  std::vector<uint32_t> seen;
  uint32_t r = forward ? index.First() : index.Last();
  while (r != 0 && seen.size() < bound) {
    seen.push_back(r);
    r = forward ? index.Next() : index.Prev();
  }
  if (!forward) std::reverse(seen.begin(), seen.end());
  return seen;
}

// Runs the input; returns "" or a description of a disagreement between the
// index and the checker on a file the checker finds sound.
inline std::string FuzzIndexInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const NtxCheckReport report = CheckNtxBytes(bytes);
  MemFileSystem fs;
  fs.SetFile("f.ntx", bytes);
  StoreStatus status;
  std::unique_ptr<NtxIndex> index = NtxIndex::Open(fs, "f.ntx", &status);
  if (index == nullptr) return report.ok() ? "a sound file does not open" : "";
  const int length = index->key_length();
  const size_t bound = size / 1024 * NtxMaxEntries(length) + 2;
  std::vector<uint32_t> expected;
  for (const NtxEntry& e : report.entries) expected.push_back(e.recno);

  const std::vector<uint32_t> forward = WalkIndex(*index, true, bound);
  if (report.ok() && (forward != expected || !index->last_status().ok())) {
    return "forward walk differs from the checker";
  }
  const std::vector<uint32_t> backward = WalkIndex(*index, false, bound);
  if (report.ok() && backward != expected) return "backward walk differs from the checker";

  // Seek: the first entry of a key is the first one in the walk.
  for (size_t at : {size_t{0}, report.entries.size() / 2, report.entries.size() - 1}) {
    if (!report.ok() || at >= report.entries.size()) break;
    const std::string& key = report.entries[at].key;
    size_t first = at;
    while (first > 0 && report.entries[first - 1].key == key) --first;
    if (index->Seek(key) != report.entries[first].recno) return "seek misses a key";
    if (!index->Position(key, report.entries[at].recno)) return "position misses an entry";
  }
  (void)index->Seek("");
  (void)index->Seek(bytes.substr(0, std::min<size_t>(size, 300)));

  // An insert and a removal of an entry after the first key.
  const std::string key =
      report.entries.empty() ? std::string(length, 'k') : report.entries.front().key;
  // A record number no entry has, so that the removal can only meet the
  // inserted entry (in a unique index the insert is left out, and removing
  // an entry the file already had would not cancel it).
  uint32_t recno = 0x7FFFFFF0;
  while (std::any_of(report.entries.begin(), report.entries.end(),
                     [&](const NtxEntry& e) { return e.recno == recno; })) {
    --recno;
  }
  const StoreStatus inserted = index->Insert(key, recno);
  const StoreStatus flushed = index->Flush();
  if (report.ok()) {
    if (!inserted.ok() || !flushed.ok()) return "insert into a sound file fails";
    const NtxCheckReport after = CheckNtxBytes(fs.GetFile("f.ntx"));
    if (!after.ok()) return "insert breaks a sound file: " + after.fault;
    const bool left_out = report.unique && !report.entries.empty();
    if (after.entries.size() != report.entries.size() + (left_out ? 0 : 1)) {
      return "insert lost or added entries";
    }
  }
  const StoreStatus removed = index->Remove(key, recno);
  (void)index->Flush();
  if (report.ok()) {
    const NtxCheckReport after = CheckNtxBytes(fs.GetFile("f.ntx"));
    if (!removed.ok() || !after.ok()) return "remove fails on a sound file";
    if (after.entries != report.entries) return "insert and remove do not cancel out";
  }
  return "";
}

}  // namespace wos::fuzz

#endif  // WOSDB_TESTS_FUZZ_INDEX_FUZZ_INPUT_H_
