// The streamed rewrite of the download into the normalised download: read
// in 100-byte chunks, bytes 255 and 254 dropped, CR LF line ends, lines
// without a line feed in a chunk cut with the break marker "|||".
#ifndef WOSDB_APP_NORMALISE_H_
#define WOSDB_APP_NORMALISE_H_

#include "services/raw_files.h"

namespace wos {

inline constexpr int kChunkSize = 100;
inline constexpr const char* kBreakMarker = "|||";

// Reads handle `in` to its end and writes the rewritten bytes to `out`.
// Holds one chunk at a time.
void RewriteDownload(RawFiles& files, int in, int out);

}  // namespace wos

#endif  // WOSDB_APP_NORMALISE_H_
