// The rewrite of the download, one 100-byte chunk at a time:
//
//   1. buffer := 100 blanks; read up to 100 bytes into its front (n bytes)
//   2. drop every byte 255, then every byte 254
//   3. a buffer still 100 bytes long that ends in CR loses that CR
//   4. LF -> CR LF
//   5. CR CR -> CR, left to right, pairs not overlapping
//   6. no LF in the buffer -> append "|||" CR LF and three blanks
//   7. n < 100: write up to the last byte that is not a blank, and stop
//   8. otherwise write the whole buffer and go on
//
// Only the chunk being edited is held. Step 4 at most doubles the 100 bytes
// and step 6 adds 8, so fixed buffers of kEdited bytes serve every chunk and
// nothing is allocated per chunk.
#include "app/normalise.h"

#include <cstring>
#include <string>
#include <string_view>

namespace wos {
namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kBlank = ' ';
constexpr std::string_view kForcedBreak = "|||\r\n   ";
constexpr size_t kEdited = 2 * kChunkSize + kForcedBreak.size();

// Steps 2 and 3 in place; returns the new length.
size_t DropMarksAndEndCR(char* buf, size_t len) {
  size_t kept = 0;
  for (size_t i = 0; i < len; ++i) {
    if (buf[i] != '\xff') buf[kept++] = buf[i];
  }
  len = kept;
  kept = 0;
  for (size_t i = 0; i < len; ++i) {
    if (buf[i] != '\xfe') buf[kept++] = buf[i];
  }
  if (kept == kChunkSize && buf[kept - 1] == kCR) --kept;
  return kept;
}

// Step 4 from `in` into `out`; returns the length written.
size_t ExpandLineFeeds(const char* in, size_t len, char* out) {
  size_t w = 0;
  for (size_t i = 0; i < len; ++i) {
    if (in[i] == kLF) out[w++] = kCR;
    out[w++] = in[i];
  }
  return w;
}

// Step 5 in place; returns the new length.
size_t MergeCarriageReturns(char* buf, size_t len) {
  size_t w = 0;
  for (size_t i = 0; i < len; ++i) {
    buf[w++] = buf[i];
    if (buf[i] == kCR && i + 1 < len && buf[i + 1] == kCR) ++i;
  }
  return w;
}

size_t TrimmedLength(const char* buf, size_t len) {
  while (len > 0 && buf[len - 1] == kBlank) --len;
  return len;
}

}  // namespace

void RewriteDownload(RawFiles& files, int in, int out) {
  std::string chunk(kChunkSize, kBlank);
  char edited[kEdited];
  for (;;) {
    chunk.assign(kChunkSize, kBlank);
    int64_t n = files.FREAD(in, chunk, kChunkSize);
    size_t len = DropMarksAndEndCR(chunk.data(), chunk.size());
    len = ExpandLineFeeds(chunk.data(), len, edited);
    len = MergeCarriageReturns(edited, len);
    if (std::memchr(edited, kLF, len) == nullptr) {
      std::memcpy(edited + len, kForcedBreak.data(), kForcedBreak.size());
      len += kForcedBreak.size();
    }
    std::string_view bytes(edited, len);
    if (n < kChunkSize) {
      files.FWRITE(out, bytes, static_cast<int64_t>(TrimmedLength(edited, len)));
      return;
    }
    files.FWRITE(out, bytes);
  }
}

}  // namespace wos
