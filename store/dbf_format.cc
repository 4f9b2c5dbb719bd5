// Byte layout of the table file <name>.dbf and the memo file <name>.dbt.
// All integers are little-endian and unsigned. Field values are stored as
// bytes, without any character-set translation.
//
// Table file:
//
//   Offset            Size   Content
//   0                 32     table header (below)
//   32                32 n   one field descriptor per field (n fields)
//   32 + 32n          1      0x0D, end of the descriptors
//   33 + 32n          1      0x00
//   34 + 32n          R N    N records of R bytes, record 1 first
//   34 + 32n + R N    1      0x1A, end-of-file byte
//
//   H = 34 + 32n is the header length; R = 1 + the sum of the widths.
//
// Table header (32 bytes):
//
//   0    1   version: 0x03, or 0x83 with at least one memo field
//   1    3   date of the last header update: year - 1900, month, day
//   4    4   record count N
//   8    2   header length H
//   10   2   record length R
//   12   16  zero (kept as found when an existing header is rewritten)
//   28   1   flags: 0
//   29   1   code page mark: 0 (kept on rewrite)
//   30   2   zero (kept on rewrite)
//
// Field descriptor (32 bytes):
//
//   0    11  name, upper case, 0x00-filled (byte 10 always 0x00)
//   11   1   type letter C, N or M
//   12   4   zero
//   16   1   width (C: low byte)
//   17   1   N: decimals; C: high byte of the width; M: 0
//   18   14  zero
//
// Record (R bytes): byte 0 the deletion flag (blank live, '*' deleted),
// then the fields in descriptor order:
//   C  the text, blanks on the right
//   N  the number formatted at the field's width and decimals, blanks on
//      the left; asterisks when it does not fit
//   M  the first memo block as digits right-aligned, ten blanks when empty
//
// Memo file (blocks of 512 bytes, block k at offset 512 k):
//
//   0    4   next free block (1 in a new file)
//   4    4   block size: 512
//   8    8   "Quorvel" and 0x00
//   16   496 zero
//   512...   texts: each starts at a block boundary and is followed by
//            0x1A 0x1A; it occupies floor((length + 512) / 512) blocks
//
// When reading, the record count comes from the file size, not from the
// header: (size - H) / R, rounded down, so a torn last record or a missing
// header update after appends loses nothing that was written in full.
#include "store/dbf_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "services/ascii.h"

namespace wos {

namespace {

constexpr uint8_t kAcceptedVersions[] = {0x03, 0x83, 0x07, 0x87, 0x30, 0x31, 0x32,
                                         0xE5, 0xF5, 0x06, 0x86, 0xE6, 0xF6};

// Reads one descriptor; false for an unknown type letter.
bool DecodeDescriptor(const char* d, FieldDef* field) {
  size_t len = 0;
  while (len < kFieldNameLength && d[len] != 0) ++len;
  field->name.assign(d, len);
  for (char& c : field->name) c = AsciiUpper(c);
  field->type = AsciiUpper(d[11]);
  const int low = static_cast<unsigned char>(d[16]);
  const int high = static_cast<unsigned char>(d[17]);
  switch (field->type) {
    case 'C':
      field->width = low + 256 * high;
      field->decimals = 0;
      return true;
    case 'N':
      field->width = low;
      field->decimals = high;
      return true;
    case 'M':
      field->width = low;
      field->decimals = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsKnownVersion(uint8_t version) {
  return std::find(std::begin(kAcceptedVersions), std::end(kAcceptedVersions), version) !=
         std::end(kAcceptedVersions);
}

int HeaderLength(size_t field_count) {
  return kDbfHeaderSize + kFieldDescriptorSize * static_cast<int>(field_count) +
         kDescriptorTrailerSize;
}

int RecordLength(const std::vector<FieldDef>& fields) {
  int64_t r = 1;
  for (const FieldDef& f : fields) r += f.width;
  return r > kMaxRecordLength + 1 ? kMaxRecordLength + 1 : static_cast<int>(r);
}

std::vector<FieldDef> NormaliseFields(std::vector<FieldDef> fields) {
  int offset = 1;
  for (FieldDef& f : fields) {
    if (f.name.size() > kFieldNameLength) f.name.resize(kFieldNameLength);
    for (char& c : f.name) c = AsciiUpper(c);
    f.type = AsciiUpper(f.type);
    if (f.type == 'M') {
      if (f.width != 4) f.width = kMemoFieldWidth;
      f.decimals = 0;
    } else if (f.type == 'C') {
      f.decimals = 0;
    }
    f.width = std::max(f.width, 0);
    f.decimals = std::max(f.decimals, 0);
    f.offset = offset;
    offset = std::min(offset + f.width, kMaxRecordLength + 1);
  }
  return fields;
}

std::string EncodeTableHeader(bool has_memo, Date date, uint32_t record_count,
                              int header_length, int record_length,
                              std::string_view previous) {
  std::string h(kDbfHeaderSize, '\0');
  if (previous.size() >= static_cast<size_t>(kDbfHeaderSize)) {
    h.assign(previous.data(), kDbfHeaderSize);
  }
  h[0] = static_cast<char>(has_memo ? kVersionWithMemo : kVersionPlain);
  h[1] = static_cast<char>(std::clamp(date.year - 1900, 0, 255));
  h[2] = static_cast<char>(date.month);
  h[3] = static_cast<char>(date.day);
  PutLe32(&h[4], record_count);
  PutLe16(&h[8], static_cast<uint16_t>(header_length));
  PutLe16(&h[10], static_cast<uint16_t>(record_length));
  h[28] = 0;
  return h;
}

std::string EncodeDescriptors(const std::vector<FieldDef>& fields) {
  std::string out(fields.size() * kFieldDescriptorSize, '\0');
  char* d = out.data();
  for (const FieldDef& f : fields) {
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), kFieldNameLength));
    d[11] = f.type;
    d[16] = static_cast<char>(f.width & 0xFF);
    if (f.type == 'C') {
      d[17] = static_cast<char>((f.width >> 8) & 0xFF);
    } else if (f.type == 'N') {
      d[17] = static_cast<char>(f.decimals);
    }
    d += kFieldDescriptorSize;
  }
  out.push_back(kDescriptorEnd);
  out.push_back('\0');
  return out;
}

// Checks, in order: a full 32-byte header, a known version byte, a header
// length of at least 33, descriptors of known types, a record length of at
// most 65535, and the header's consistency (below). Descriptors are read
// from offset 32, stopping at the 0x0D terminator, within the header length
// and the bytes the file holds.
//
// Consistency. A header whose lengths disagree with its descriptors would
// be read at shifted offsets, every name garbled, so it is refused:
//   - the terminator must be there, where the header length puts it: the
//     header ends one byte after it (other writers) or two (0x0D 0x00, as
//     this system writes it), or 264 for the versions 0x30 to 0x32, whose
//     header carries 263 more bytes after the terminator;
//   - no descriptor may be cut by the header length;
//   - the stated record length must be 1 + the sum of the field widths.
// A header length that the file cannot hold is a short file (kShort) when
// the descriptors run up to the end of the bytes; when their terminator
// stands earlier the length is wrong, not the file (kInconsistent). The
// record count is not checked: it comes from the file size.
HeaderFault DecodeTableLayout(std::string_view bytes, int64_t file_size,
                              TableLayout* layout) {
  if (bytes.size() < static_cast<size_t>(kDbfHeaderSize)) return HeaderFault::kShort;
  layout->version = static_cast<uint8_t>(bytes[0]);
  if (!IsKnownVersion(layout->version)) return HeaderFault::kVersion;
  const int h = StatedHeaderLength(bytes);
  if (h < kDbfHeaderSize + 1) return HeaderFault::kShort;
  const int64_t limit = std::min<int64_t>(h, static_cast<int64_t>(bytes.size()));
  layout->header_length = h;
  layout->fields.clear();
  layout->has_memo = false;
  int64_t offset = 1;
  int at = kDbfHeaderSize;
  for (; at < limit && bytes[at] != kDescriptorEnd; at += kFieldDescriptorSize) {
    if (at + kFieldDescriptorSize > limit) break;  // cut: no terminator where it belongs
    FieldDef f;
    if (!DecodeDescriptor(bytes.data() + at, &f)) return HeaderFault::kFieldType;
    f.offset = static_cast<int>(std::min<int64_t>(offset, kMaxRecordLength + 1));
    offset += f.width;
    if (offset > kMaxRecordLength) return HeaderFault::kRecordLength;
    layout->has_memo = layout->has_memo || f.type == 'M';
    layout->fields.push_back(std::move(f));
  }
  const bool terminated = at < limit && bytes[at] == kDescriptorEnd;
  if (!terminated) {
    return h > file_size || bytes.size() < static_cast<size_t>(h) ? HeaderFault::kShort
                                                                  : HeaderFault::kInconsistent;
  }
  const int trailer = h - at;
  const bool long_trailer = layout->version >= 0x30 && layout->version <= 0x32;
  if (trailer != 1 && trailer != 2 && !(long_trailer && trailer == 264)) {
    return HeaderFault::kInconsistent;
  }
  if (GetLe16(bytes.data() + 10) != offset) return HeaderFault::kInconsistent;
  if (h > file_size || bytes.size() < static_cast<size_t>(h)) return HeaderFault::kShort;
  layout->record_length = static_cast<int>(offset);
  return HeaderFault::kNone;
}

void EncodeChar(char* dst, int width, std::string_view value) {
  const size_t n = std::min<size_t>(value.size(), static_cast<size_t>(width));
  if (n > 0) std::memcpy(dst, value.data(), n);  // an empty view may have no data
  std::memset(dst + n, ' ', static_cast<size_t>(width) - n);
}

bool EncodeNumber(char* dst, int width, int decimals, const Number& value) {
  // The text of the value this thread encoded last, taken again for the
  // same value in a field of the same shape (result tables repeat their
  // zeros): the text depends on nothing else.
  struct Last {
    bool valid = false;
    bool is_int = false;
    uint64_t bits = 0;
    int width = 0, decimals = 0;
    bool fits = false;
    std::string text;
  };
  thread_local Last last;
  const uint64_t bits = value.is_int ? static_cast<uint64_t>(value.i)
                                     : std::bit_cast<uint64_t>(value.d);
  if (!last.valid || last.is_int != value.is_int || last.bits != bits || last.width != width ||
      last.decimals != decimals) {
    bool fits = true;
    last.text = FormatNumber(value, width, decimals, &fits);
    last.fits = fits && last.text.size() == static_cast<size_t>(width);
    last.valid = true;
    last.is_int = value.is_int;
    last.bits = bits;
    last.width = width;
    last.decimals = decimals;
  }
  if (!last.fits) {
    std::memset(dst, '*', static_cast<size_t>(width));
    return false;
  }
  std::memcpy(dst, last.text.data(), last.text.size());
  return true;
}

// Leading blanks, an optional sign, digits with at most one point; parsing
// stops at the first other byte, so blanks or asterisks read as 0.
Number DecodeNumber(std::string_view text, int decimals) {
  const int width = static_cast<int>(text.size());
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  bool point = false;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
    point = point || text[i] == '.';
    ++i;
  }
  std::string_view digits = text.substr(start, i - start);
  Number n;
  if (decimals == 0 && !point) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    (void)end;
    if (ec == std::errc()) {
      n.is_int = true;
      n.i = negative ? -v : v;
      n.width = width;
      n.decimals = 0;
      return n;
    }
  }
  double d = 0.0;
  if (!digits.empty() && digits != ".") {
    std::string buf(digits);
    if (buf.front() == '.') buf.insert(buf.begin(), '0');
    std::from_chars(buf.data(), buf.data() + buf.size(), d);
  }
  if (negative) d = -d;
  if (decimals == 0) {
    // Beyond the 64-bit range the value stays floating.
    n.is_int = d < 9.2e18 && d > -9.2e18;
    if (n.is_int) {
      n.i = static_cast<int64_t>(d);
    } else {
      n.d = d;
    }
    n.width = width;
    n.decimals = 0;
    return n;
  }
  n.is_int = false;
  n.d = d;
  n.width = std::max(width - decimals - 1, 0);
  n.decimals = decimals;
  return n;
}

bool DecodeMemoBlock(std::string_view text, uint64_t* block) {
  *block = 0;
  if (text.empty() || text[0] == '\0') return true;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  *block = v;
  return true;
}

bool EncodeMemoBlock(char* dst, int width, uint64_t block) {
  if (block == 0) {
    std::memset(dst, ' ', static_cast<size_t>(width));
    return true;
  }
  std::string digits = std::to_string(block);
  if (digits.size() > static_cast<size_t>(width)) return false;
  const size_t pad = static_cast<size_t>(width) - digits.size();
  std::memset(dst, ' ', pad);
  std::memcpy(dst + pad, digits.data(), digits.size());
  return true;
}

std::string EncodeMemoHeader(uint32_t next_free_block, std::string_view previous) {
  std::string h(kMemoBlockSize, '\0');
  if (previous.size() >= static_cast<size_t>(kMemoBlockSize)) {
    h.assign(previous.data(), kMemoBlockSize);
  } else {
    PutLe32(&h[4], kMemoBlockSize);
    std::memcpy(&h[8], kMemoSignature, sizeof(kMemoSignature));
  }
  PutLe32(&h[0], next_free_block);
  return h;
}

std::string MemoFileName(std::string_view table_file) {
  std::string_view stem = table_file;
  if (HasExtension(stem)) stem = stem.substr(0, stem.rfind('.'));
  return std::string(stem) + ".dbt";
}

std::string BaseName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  if (HasExtension(name)) name = name.substr(0, name.rfind('.'));
  return std::string(name);
}

}  // namespace wos
