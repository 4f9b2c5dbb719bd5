// The bytes of a table file and of its memo file, and the encoding of each
// field value inside a record. The layout tables are at the top of
// dbf_format.cc; everything that reads or writes those bytes goes through
// the helpers declared here.
#ifndef WOSDB_STORE_DBF_FORMAT_H_
#define WOSDB_STORE_DBF_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/byte_order.h"
#include "services/file_name.h"
#include "services/file_system.h"
#include "services/value.h"

namespace wos {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type;         // 'C', 'N' or 'M'
  int width;
  int decimals;
  int offset;        // of the field in the record (byte 0 is the deletion flag)
};

inline constexpr int kDbfHeaderSize = 32;
inline constexpr int kFieldDescriptorSize = 32;
inline constexpr int kFieldNameLength = 10;
// The 0x0D terminator and the 0x00 byte after the descriptors.
inline constexpr int kDescriptorTrailerSize = 2;
inline constexpr int kMaxRecordLength = 65535;
// A header of 32 x fields + 1 bytes must fit in 65502 bytes.
inline constexpr int kMaxHeaderBytesForFields = 65502;
inline constexpr int kMaxFields = (kMaxHeaderBytesForFields - 1) / kFieldDescriptorSize;
static_assert(kMaxFields == 2046, "the field limit of the table header");

inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionWithMemo = 0x83;
inline constexpr char kDescriptorEnd = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kLiveFlag = ' ';
inline constexpr char kDeletedFlag = '*';

inline constexpr int kMemoBlockSize = 512;
inline constexpr int kMemoFieldWidth = 10;
inline constexpr char kMemoSignature[8] = {'Q', 'u', 'o', 'r', 'v', 'e', 'l', 0};

// True for the version bytes a table file may carry.
bool IsKnownVersion(uint8_t version);

// Header length H and record length R of a field list.
int HeaderLength(size_t field_count);
int RecordLength(const std::vector<FieldDef>& fields);

// Normalises a field list for creation: names upper-cased and cut to 10
// characters, memo fields given width 10 (4 kept), offsets assigned.
std::vector<FieldDef> NormaliseFields(std::vector<FieldDef> fields);

// The 32-byte table header for a new file or a rewrite. `previous` (32
// bytes, may be empty) supplies the bytes that a rewrite keeps.
std::string EncodeTableHeader(bool has_memo, Date date, uint32_t record_count,
                              int header_length, int record_length,
                              std::string_view previous = {});
// The descriptors, the 0x0D and the 0x00 byte.
std::string EncodeDescriptors(const std::vector<FieldDef>& fields);

// Decoding an existing header. See dbf_format.cc for the checks.
// kInconsistent: the header's own lengths disagree with its descriptors.
enum class HeaderFault { kNone, kShort, kVersion, kFieldType, kRecordLength, kInconsistent };
struct TableLayout {
  uint8_t version = 0;
  int header_length = 0;
  int record_length = 1;
  std::vector<FieldDef> fields;
  bool has_memo = false;  // some field is of type M
};
// `bytes` holds the start of the file: at least the header length, or the
// whole file when it is shorter. `file_size` is the size of the file.
HeaderFault DecodeTableLayout(std::string_view bytes, int64_t file_size,
                              TableLayout* layout);
// Header length stated by a header of at least 10 bytes.
inline int StatedHeaderLength(std::string_view header) {
  return GetLe16(header.data() + 8);
}

// Field values inside a record. `dst`/`src` point at the field's first byte.
void EncodeChar(char* dst, int width, std::string_view value);
// Returns false when the number does not fit (the field then holds
// asterisks).
bool EncodeNumber(char* dst, int width, int decimals, const Number& value);
Number DecodeNumber(std::string_view text, int decimals);
// A memo field: its block number (0 = no text); false when the field holds
// anything but blanks followed by digits (or a leading 0x00 byte).
bool DecodeMemoBlock(std::string_view text, uint64_t* block);
// Writes the block number right-aligned; false when it does not fit.
bool EncodeMemoBlock(char* dst, int width, uint64_t block);

// Memo file header block and the number of blocks a text occupies.
std::string EncodeMemoHeader(uint32_t next_free_block, std::string_view previous = {});
inline uint64_t MemoBlocksFor(uint64_t text_length) {
  return (text_length + kMemoBlockSize) / kMemoBlockSize;
}

// File names (the extension rule is in services/file_name.h): ".dbf" added
// when `name` has no extension; the memo file is the name without extension
// plus ".dbt"; the alias base is the name without directory and extension.
std::string MemoFileName(std::string_view table_file);
std::string BaseName(std::string_view name);

}  // namespace wos

#endif  // WOSDB_STORE_DBF_FORMAT_H_
