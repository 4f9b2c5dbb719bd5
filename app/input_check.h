// What a file named on the command line looks like: a Web of Science
// "Plain text" download, or what else (so that the refusal can say so).
// Only the first few kilobytes are read.
#ifndef WOSDB_APP_INPUT_CHECK_H_
#define WOSDB_APP_INPUT_CHECK_H_

#include <string>

#include "services/input_files.h"

namespace wos {

enum class InputLook {
  kDownload,       // first line (after a UTF-8 byte-order mark) FN or PT
  kMissing,
  kDirectory,
  kNotPlainFile,   // a device, FIFO or socket
  kUnreadable,
  kEmpty,          // no bytes, or only blanks and line ends
  kUtf16,          // a UTF-16 byte-order mark, or zero bytes in the text
  kTabDelimited,   // a header line of tab-separated tags
  kRis,            // "TY  - " lines
  kBibtex,         // "@article{" entries
  kSpreadsheet,    // a zip (.xlsx) or compound (.xls) file
  kHtml,
  kPdf,
  kOther,
};

InputLook LookAt(InputFiles& files, const std::string& path);

// The one-line refusal for a file that is not a download:
// "wosdb: PATH: looks like ..., not a Web of Science plain-text download".
// REQUIRES: look != kDownload.
std::string RefusalText(const std::string& path, InputLook look);

}  // namespace wos

#endif  // WOSDB_APP_INPUT_CHECK_H_
