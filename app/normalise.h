// The streamed rewrite of the download into the normalised download: read
// in 100-byte chunks, bytes 255 and 254 dropped, CR LF line ends, lines
// without a line feed in a chunk cut with the break marker "|||".
#ifndef WOSDB_APP_NORMALISE_H_
#define WOSDB_APP_NORMALISE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "services/error.h"
#include "services/raw_files.h"

namespace wos {

inline constexpr int kChunkSize = 100;
inline constexpr const char* kBreakMarker = "|||";

// Opens the download for reading (FOPEN) or creates the normalised download
// (FCREATE, after FERASE of the old one). A failure goes to `errors` as the
// open or create error of the file, "Error FILE/1001  Open error: data.txt"
// or "Error FILE/1004  Create error: data2.txt", with the operating-system
// code; Retry repeats the step and Quit ends the run, so the handle returned
// is always open.
int OpenDownload(RawFiles& files, ErrorHandler& errors, const std::string& name);
int CreateRewrite(RawFiles& files, ErrorHandler& errors, const std::string& name);

// Reads handle `in` to its end and writes the rewritten bytes to `out`.
// Holds one chunk at a time. `read` (when given) hears the count of bytes
// read so far after every block is read, before its bytes are written;
// `wrote` (when given) hears the bytes of every write that the write took,
// in order.
void RewriteDownload(RawFiles& files, int in, int out,
                     const std::function<void(int64_t)>& read = nullptr,
                     const std::function<void(std::string_view)>& wrote = nullptr);

}  // namespace wos

#endif  // WOSDB_APP_NORMALISE_H_
