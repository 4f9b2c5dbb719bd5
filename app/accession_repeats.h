// The records whose accession number (UT) an earlier record had, found after
// all have been read and in bounded memory: the usual forms (accession_key.h)
// are sorted in runs of at most 1 MB, spilled to temporary files beside the
// download and merged (store/sorted_runs.h). Other texts, rare in a real
// download, are held as they are.
#ifndef WOSDB_APP_ACCESSION_REPEATS_H_
#define WOSDB_APP_ACCESSION_REPEATS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/file_system.h"
#include "services/string_hash.h"
#include "store/sorted_runs.h"

namespace wos {

// A record whose UT an earlier one had: both by their number among the
// records added (from 0).
struct AccessionRepeat {
  uint32_t record;
  uint32_t first;  // the earliest record with that UT
  std::string ut;
  bool operator==(const AccessionRepeat&) const = default;
};

class AccessionRepeats {
 public:
  // The temporary files go to `temps`.
  explicit AccessionRepeats(FileSystem& temps);

  // The UT of the next record (records without one are left out).
  void Add(std::string_view ut);

  // The records that repeat an earlier one's UT, in record order; false
  // when the temporary files fail.
  bool Finish(std::vector<AccessionRepeat>* repeats);

 private:
  // A number's 8 bytes as the machine holds them (the sort need only bring
  // equal numbers together), and the record.
  SortedRuns packed_;
  bool failed_ = false;
  uint32_t records_ = 0;
  std::unordered_map<std::string, uint32_t, StringHash, std::equal_to<>> others_;
  std::vector<AccessionRepeat> other_repeats_;
};

}  // namespace wos

#endif  // WOSDB_APP_ACCESSION_REPEATS_H_
