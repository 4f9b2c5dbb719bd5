// The streamed rewrite of the download into the normalised download: read
// in 100-byte chunks, bytes 255 and 254 dropped, CR LF line ends, lines
// without a line feed in a chunk cut with the break marker "|||".
#ifndef WOSDB_APP_NORMALISE_H_
#define WOSDB_APP_NORMALISE_H_

#include <cstdint>
#include <functional>

#include "services/raw_files.h"

namespace wos {

inline constexpr int kChunkSize = 100;
inline constexpr const char* kBreakMarker = "|||";

// Reads handle `in` to its end and writes the rewritten bytes to `out`.
// Holds one chunk at a time. `read` (when given) hears the count of bytes
// read so far after every block.
void RewriteDownload(RawFiles& files, int in, int out,
                     const std::function<void(int64_t)>& read = nullptr);

}  // namespace wos

#endif  // WOSDB_APP_NORMALISE_H_
