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
// nothing is allocated per chunk. The common chunk holds no 255 or 254 and
// a few line ends: steps 2 to 5 run as one pass that finds those bytes (16
// at a time where SSE2 is there) and copies the text between them whole.
#include "app/normalise.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "services/subcodes.h"

namespace wos {
namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kBlank = ' ';
constexpr std::string_view kForcedBreak = "|||\r\n   ";
constexpr size_t kEdited = 2 * kChunkSize + kForcedBreak.size();

// One bit per byte of a chunk.
__extension__ typedef unsigned __int128 ChunkMask;
static_assert(sizeof(ChunkMask) * 8 >= kChunkSize);

// The positions of the bytes that the steps act on in a chunk.
struct SpecialBytes {
  ChunkMask cr = 0;
  ChunkMask lf = 0;
  ChunkMask marks = 0;  // bytes 255 and 254
  ChunkMask all() const { return cr | lf | marks; }
};

inline bool IsMark(char c) { return c == '\xff' || c == '\xfe'; }

SpecialBytes FindSpecialBytes(const char* buf) {
  SpecialBytes found;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i fe = _mm_set1_epi8('\xfe');
  for (; i + 16 <= kChunkSize; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    // 254 and 255 are the bytes >= 254: max(v, 254) == v.
    __m128i mark = _mm_cmpeq_epi8(_mm_max_epu8(v, fe), v);
    auto bits = [&](__m128i hit) {
      return static_cast<ChunkMask>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << i;
    };
    found.cr |= bits(_mm_cmpeq_epi8(v, cr));
    found.lf |= bits(_mm_cmpeq_epi8(v, lf));
    found.marks |= bits(mark);
  }
#endif
  for (; i < kChunkSize; ++i) {
    const ChunkMask bit = static_cast<ChunkMask>(1) << i;
    char c = buf[i];
    if (c == kCR) found.cr |= bit;
    if (c == kLF) found.lf |= bit;
    if (IsMark(c)) found.marks |= bit;
  }
  return found;
}

// Steps 2 to 5 in one pass over a chunk of kChunkSize bytes into `out`:
// bytes 255 and 254 are skipped; a chunk without them loses a CR in its
// last byte; every LF is written as CR LF; and a CR that would follow a CR
// still open for pairing (step 5 pairs left to right without overlap, on
// the text after steps 2 to 4) is dropped. The text between those bytes is
// copied whole. Returns the length written; *has_lf tells whether a line
// feed was written.
size_t EditChunk(const char* in, char* out, bool* has_lf) {
  SpecialBytes special = FindSpecialBytes(in);
  // The common chunk of a download with CR LF line ends: no 255 or 254, and
  // every CR directly followed by a LF within the chunk and every LF
  // directly preceded by a CR. Steps 2 to 5 then change nothing.
  if (special.marks == 0 && special.lf == special.cr << 1) {
    std::memcpy(out, in, kChunkSize);
    *has_lf = special.lf != 0;
    return kChunkSize;
  }
  size_t len = kChunkSize;
  if (special.marks == 0 && in[len - 1] == kCR) --len;
  size_t w = 0;
  size_t from = 0;
  bool cr_open = false;  // the last byte written is a CR not yet paired
  *has_lf = false;
  for (ChunkMask bits = special.all(); bits != 0; bits &= bits - 1) {
    const uint64_t low = static_cast<uint64_t>(bits);
    const size_t at = low != 0 ? static_cast<size_t>(__builtin_ctzll(low))
                               : 64 + static_cast<size_t>(__builtin_ctzll(
                                          static_cast<uint64_t>(bits >> 64)));
    if (at >= len) break;
    if (at > from) {
      std::memcpy(out + w, in + from, at - from);
      w += at - from;
      cr_open = false;
    }
    from = at + 1;
    char c = in[at];
    if (IsMark(c)) continue;
    // A CR, or the CR that step 4 puts before a LF.
    if (cr_open) {
      cr_open = false;
    } else {
      out[w++] = kCR;
      cr_open = true;
    }
    if (c == kLF) {
      out[w++] = kLF;
      cr_open = false;
      *has_lf = true;
    }
  }
  if (len > from) {
    std::memcpy(out + w, in + from, len - from);
    w += len - from;
  }
  return w;
}

size_t TrimmedLength(const char* buf, size_t len) {
  while (len > 0 && buf[len - 1] == kBlank) --len;
  return len;
}


// Reads up to buf.size() bytes, as many FREADs as it takes; fewer only at the
// end of the file (or on a failed read, which ends the download there).
size_t ReadBlock(RawFiles& files, int in, std::string& buf) {
  size_t got = 0;
  std::string piece;
  while (got < buf.size()) {
    int64_t n;
    if (got == 0) {
      n = files.FREAD(in, buf, static_cast<int64_t>(buf.size()));
    } else {
      piece.assign(buf.size() - got, kBlank);
      n = files.FREAD(in, piece, static_cast<int64_t>(piece.size()));
      if (n > 0) std::memcpy(buf.data() + got, piece.data(), static_cast<size_t>(n));
    }
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Edits one chunk of kChunkSize bytes (the bytes the read delivered, then
// blanks) into `out`, which has room for kEdited bytes; returns the length to
// write: all of it, or for the last chunk up to its last byte that is not a
// blank.
size_t EditInto(const char* chunk, bool last, char* out) {
  bool has_lf = false;
  size_t len = EditChunk(chunk, out, &has_lf);
  if (!has_lf) {
    std::memcpy(out + len, kForcedBreak.data(), kForcedBreak.size());
    len += kForcedBreak.size();
  }
  return last ? TrimmedLength(out, len) : len;
}

}  // namespace

// The download is read in blocks of whole chunks and the result written in
// blocks, so that 100-byte reads and writes cost no call each; the chunks
// themselves are the file's 100-byte pieces, counted from its first byte,
// edited one at a time exactly as if each were read on its own: a chunk of
// fewer than 100 bytes (none, when the length is a multiple of 100) is the
// last one.
void RewriteDownload(RawFiles& files, int in, int out, const std::function<void(int64_t)>& read,
                     const std::function<void(std::string_view)>& wrote) {
  constexpr size_t kBlock = 1000 * kChunkSize;
  // Each chunk of a block edits into at most kEdited bytes.
  constexpr size_t kOutput = (kBlock / kChunkSize + 1) * kEdited;
  std::string block(kBlock, kBlank);
  std::string output(kOutput, kBlank);
  char last_chunk[kChunkSize];
  int64_t total = 0;
  const auto write = [&](std::string_view bytes) {
    const int64_t took = files.FWRITE(out, bytes);
    if (wrote && took > 0) wrote(bytes.substr(0, static_cast<size_t>(took)));
  };
  for (;;) {
    size_t got = ReadBlock(files, in, block);
    total += static_cast<int64_t>(got);
    if (read) read(total);
    size_t whole = got - got % kChunkSize;
    size_t used = 0;
    for (size_t at = 0; at < whole; at += kChunkSize) {
      used += EditInto(block.data() + at, false, output.data() + used);
    }
    if (got < kBlock) {
      std::memset(last_chunk, kBlank, kChunkSize);
      std::memcpy(last_chunk, block.data() + whole, got - whole);
      used += EditInto(last_chunk, true, output.data() + used);
      write(std::string_view(output.data(), used));
      return;
    }
    write(std::string_view(output.data(), used));
  }
}

namespace {

// Repeats `open` until it gives a handle; each failure is raised as the
// error `gencode`/`subcode` of `name`, with Quit and Retry as the choices
// (Default is not offered, so the loop ends only with a handle).
template <typename Open>
int OpenOrRaise(RawFiles& files, ErrorHandler& errors, const std::string& name, int gencode,
                int subcode, const char* operation, Open open) {
  int handle = -1;
  RetryOnError(errors, [&]() -> std::optional<ErrorInfo> {
    handle = open();
    if (handle >= 0) return std::nullopt;
    ErrorInfo info;
    info.subsystem = "FILE";
    info.gencode = gencode;
    info.subcode = subcode;
    info.filename = name;
    info.os_code = files.FERROR();
    info.can_retry = true;
    info.caller = operation;
    return info;
  });
  return handle;
}

}  // namespace

int OpenDownload(RawFiles& files, ErrorHandler& errors, const std::string& name) {
  return OpenOrRaise(files, errors, name, kErrOpen, kSubOpen, "FOPEN",
                     [&] { return files.FOPEN(name); });
}

int CreateRewrite(RawFiles& files, ErrorHandler& errors, const std::string& name) {
  return OpenOrRaise(files, errors, name, kErrCreate, kSubCreate, "FCREATE", [&] {
    files.FERASE(name);
    return files.FCREATE(name);
  });
}

}  // namespace wos
