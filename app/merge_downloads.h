// Several downloads into the run's data.txt: one header (the first file's
// lines before its first record), the records in file order with a blank
// line after each, and one end line "EF"; lines end in CR LF, and each
// file's UTF-8 byte-order mark and line ends (LF or CR LF) are read
// whatever they are. A record whose accession number (UT) appeared in an
// earlier record is dropped; the first is kept. Lines outside the records
// (blank lines, the other files' headers, anything after "EF") are not
// copied.
//
// The merge streams, in bounded memory: a first walk over the inputs finds
// the repeats (through temporary files in the folder, as the count below
// does), and the second writes each record as it is read and takes it back
// when it is one of them. An input that changes between the two walks fails
// the merge.
#ifndef WOSDB_APP_MERGE_DOWNLOADS_H_
#define WOSDB_APP_MERGE_DOWNLOADS_H_

#include <string>
#include <vector>

#include "app/audit.h"
#include "services/file_system.h"
#include "services/input_files.h"

namespace wos {

struct MergeRequest {
  std::vector<std::string> inputs;  // paths, in InputFiles' terms
  // The run folder's data.txt as InputFiles names it (an input that is this
  // very file is refused: it would be overwritten while it is read).
  std::string run_download_path;
  bool force = false;  // replace a data.txt that differs from the merge
};

struct MergeOutcome {
  enum class Status {
    kWritten,    // data.txt written from the merge
    kUnchanged,  // data.txt already held exactly the merge
    kRefused,    // not a download, or data.txt differs: nothing written
    kFailed,     // reading or writing failed: no data.txt left from the merge
  };
  Status status = Status::kFailed;
  std::string message;  // kRefused, kFailed: one line for standard error
  std::vector<InputCounts> counts;  // kWritten, kUnchanged: per input
};

// Checks every input, then merges them into "data.txt" of `folder`.
MergeOutcome MergeDownloads(InputFiles& inputs, FileSystem& folder, const MergeRequest& request);

// Counts the records of a download as the merge would, without writing
// (duplicates are counted but nothing is dropped), in bounded memory: the
// repeats are found after the walk, through temporary files in `temps`.
// False when it cannot be read or the temporary files fail.
bool CountDownload(File& file, const std::string& name, FileSystem& temps, InputCounts* counts);

}  // namespace wos

#endif  // WOSDB_APP_MERGE_DOWNLOADS_H_
