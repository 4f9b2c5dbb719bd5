// Pairs of a key of fixed length and a 32-bit number, sorted by key in
// bounded memory: equal keys keep the order in which they were added.
//
// The pairs are gathered into runs of at most `run_bytes` (the key, the 4
// bytes of the number and a 16-byte sort item each). While everything fits
// in one run it is sorted in memory; otherwise each full run is sorted and
// spilled to a temporary file "wftem<k>.tmp", k not naming an existing file,
// and the runs are merged `fan_in` at a time until at most `fan_in` are
// left, which are then read merged. Ties go to the earlier run. The
// temporary files are closed and removed when the object goes, whatever the
// outcome.
#ifndef WOSDB_STORE_SORTED_RUNS_H_
#define WOSDB_STORE_SORTED_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "services/file_system.h"
#include "store/status.h"

namespace wos {

class SortedRuns {
 public:
  // With `unique`, only the first pair of each run of equal keys is given.
  SortedRuns(FileSystem& fs, int key_length, bool unique, size_t run_bytes, int fan_in);
  ~SortedRuns();
  SortedRuns(const SortedRuns&) = delete;
  SortedRuns& operator=(const SortedRuns&) = delete;

  // Adds a pair; `key` holds key_length bytes. Failures: 20/1006 (a
  // temporary file cannot be created), 24/1011 (write), with the OS code.
  StoreStatus Add(const uint8_t* key, uint32_t number);

  // Ends the adding; the pairs can then be read. Failures as Add's, and
  // 23/1010 (read back).
  StoreStatus Finish();

  // After Finish: the number of pairs Next gives (with `unique`, the
  // distinct keys; that takes a pass over the spilled runs).
  StoreStatus Count(uint64_t* count);
  // The next pair in key order; the key stays valid until the next call.
  // False at the end or on a failure (status()).
  bool Next(const uint8_t** key, uint32_t* number);
  void Rewind();
  StoreStatus status() const;

  // Pairs added.
  uint64_t added() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace wos

#endif  // WOSDB_STORE_SORTED_RUNS_H_
