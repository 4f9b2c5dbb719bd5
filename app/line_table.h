// The line table of the import: one record per line of "data2.txt", and
// the small text steps that every stage reading it shares.
#ifndef WOSDB_APP_LINE_TABLE_H_
#define WOSDB_APP_LINE_TABLE_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/field_slot.h"
#include "app/normalise.h"
#include "app/runtime.h"
#include "services/crlf_lines.h"

namespace wos::isi {

class RewriteAhead;

// The line table `data` (work area 1 in every pass) holds one record per
// line of "data2.txt": `fieldn` the tag (three blanks for a continuation
// line), `data` the value filled with blanks to 210 characters. A value that
// the rewrite cut ends with the break marker; its text goes on in the next
// line, a continuation line.

constexpr std::string_view kContinuation = "   ";

// The current line of the line table (work area 1 must be current).
// GENERATE creates data with these two fields in this order.
constexpr int kValuePos = 1;
constexpr int kTagPos = 2;
inline std::string Tag(WorkAreas& db) { return db.StrAt(kTagPos); }
inline std::string Value(WorkAreas& db) { return db.StrAt(kValuePos); }

// Where a whole record of the line table holds the tag and the value, for
// the stages that encode or read records whole.
struct LineRecordLayout {
  size_t record_length = 0;
  size_t tag_offset = 0, tag_width = 0;
  size_t value_offset = 0, value_width = 0;
};
// The layout of the table open in the current area; none unless the fields
// at kTagPos and kValuePos are character fields (the lines then go through
// the fields one by one).
std::optional<LineRecordLayout> LineRecordLayoutOf(const WorkAreas& db);

// Calls visit(tag, value) with the two fields of each whole record of
// `records`, in order.
template <typename Visit>
void ForEachLineRecord(std::string_view records, const LineRecordLayout& layout, Visit visit) {
  for (size_t at = 0; at + layout.record_length <= records.size(); at += layout.record_length) {
    visit(records.substr(at + layout.tag_offset, layout.tag_width),
          records.substr(at + layout.value_offset, layout.value_width));
  }
}

// Appends the record of the line of tag part `head` and value part `rest`
// to `records`: `blank` (the layout's record of blanks) with each part cut
// to its field's width, which is all the encoding of the two fields writes.
inline void EncodeLineRecord(std::string& records, const LineRecordLayout& layout,
                             std::string_view blank, std::string_view head,
                             std::string_view rest) {
  const size_t at = records.size();
  records.append(blank);
  char* record = records.data() + at;
  const auto put = [record](size_t offset, size_t width, std::string_view text) {
    if (const size_t n = std::min(text.size(), width); n > 0) {
      std::memcpy(record + offset, text.data(), n);
    }
  };
  put(layout.tag_offset, layout.tag_width, head);
  put(layout.value_offset, layout.value_width, rest);
}

// Lines packed for the threads beside the line stage, which then take a
// line's bytes instead of its record's width: per line two bytes with the
// length n of its value (low byte first), the tag filled with blanks to the
// layout's width, then the value cut to its width (n bytes) without the
// blanks that fill it to that width in the record. A block holds at most
// kPackedLinesPerBlock lines (a window keeps the lines of a block at once).
constexpr size_t kPackedLinesPerBlock = 1024;
// Whether the lines of `layout` can be packed (a value's length fits).
inline bool Packable(const LineRecordLayout& layout) { return layout.value_width <= 0xFFFF; }
// Appends the line of tag part `head` and value part `rest` to `block`.
inline void PackLine(std::string& block, const LineRecordLayout& layout, std::string_view head,
                     std::string_view rest) {
  const size_t n = std::min(rest.size(), layout.value_width);
  const size_t tag = std::min(head.size(), layout.tag_width);
  const size_t at = block.size();
  block.resize(at + 2 + layout.tag_width + n);
  char* p = block.data() + at;
  p[0] = static_cast<char>(n & 0xFF);
  p[1] = static_cast<char>(n >> 8);
  if (tag > 0) std::memcpy(p + 2, head.data(), tag);
  std::memset(p + 2 + tag, ' ', layout.tag_width - tag);
  if (n > 0) std::memcpy(p + 2 + layout.tag_width, rest.data(), n);
}

// Calls visit(tag, value) with the tag and the value of each line packed in
// `block`, in order (the value without its filling).
template <typename Visit>
void ForEachPackedLine(std::string_view block, const LineRecordLayout& layout, Visit visit) {
  const size_t width = layout.tag_width;
  for (size_t at = 0; at + 2 + width <= block.size();) {
    const size_t n = static_cast<unsigned char>(block[at]) |
                     static_cast<size_t>(static_cast<unsigned char>(block[at + 1])) << 8;
    visit(block.substr(at + 2, width), block.substr(at + 2 + width, n));
    at += 2 + width + n;
  }
}

// The same for a block of either kind: packed lines, or whole records
// (values then with their filling).
template <typename Visit>
void ForEachLineOf(std::string_view block, bool packed, const LineRecordLayout& layout,
                   Visit visit) {
  if (packed) {
    ForEachPackedLine(block, layout, visit);
  } else {
    ForEachLineRecord(block, layout, visit);
  }
}

// Where the publications of the line table begin and end, as the
// publications' stage takes them: from the line after the first line whose
// tag contains "PT", each publication's lines up to the next "PT " line or
// the end; a "PT " line that is the last line starts none. The stage and
// what numbers core's records ahead of it follow the same steps.
class PublicationBounds {
 public:
  enum class Step {
    kOutside,  // a line before the first publication
    kInside,   // a line of the open publication
    kEnd,      // a "PT " line: the open publication (perhaps empty) ends
  };

  Step Next(std::string_view tag) {
    if (!started_) {
      started_ = Contains("PT", tag);
      return Step::kOutside;
    }
    open_ = true;
    if (ExactEq(tag, "PT ")) {
      open_ = false;
      return Step::kEnd;
    }
    return Step::kInside;
  }
  // Whether a publication is open: its lines are being collected.
  bool open() const { return open_; }
  // After the last line: whether a publication was still open (it ends).
  bool Finish() { return std::exchange(open_, false); }

 private:
  bool started_ = false;  // past the first line whose tag contains "PT"
  bool open_ = false;     // a publication's lines are being collected
};

// One line of the line table.
struct Line {
  std::string tag;
  std::string value;  // 210 characters
};

inline bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Contains(part, text) for a part that is not empty, made inline: the scans
// test the tag of every line.
inline bool Holds(std::string_view text, std::string_view part) {
  // A tag against a tag: the same length holds the part only as a whole
  // (compared in place: a call to compare three bytes costs more).
  if (text.size() == part.size()) {
    for (size_t i = 0; i < part.size(); ++i) {
      if (text[i] != part[i]) return false;
    }
    return true;
  }
  // The library's search, which does not stop at every byte that begins
  // the part (the blanks that begin an address's part, say).
  return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

inline void TrimTrailingBlanks(std::string& s) { s.resize(TrimmedLength(s)); }

// One join step: the joined text loses its trailing blanks; when it then
// ends with the break marker, the marker goes and the next value follows
// at once (the cut disappears), otherwise one blank separates the two.
// Works in place, so joining many pieces stays linear in their length.
void JoinStep(std::string& joined, std::string_view next);

// The 1-based position of the field of the table in `area` when it has the
// type, else 0; *width its width. The current area is kept.
int FieldOfType(WorkAreas& db, int area, std::string_view name, char type,
                int* width = nullptr);

// Opens `table` in the current work area and empties it.
void OpenEmpty(WorkAreas& db, const std::string& table);

// The key of publication `number` ("n1", "n2", ...).
std::string RecordKey(int64_t number);

constexpr size_t kWhole = std::string_view::npos;  // no field width: the whole text

// `s` cut or filled with blanks to `width`, as a character field stores it.
std::string Fit(std::string_view s, size_t width);

// One record of `table` for a second writer of the import.
void FeedRecord(ImportRecords& feed, std::string_view table,
                std::initializer_list<std::string_view> values);

// The characters of a line that the line table's import keeps.
inline constexpr size_t kLineWidth = 210;

// The lines of a text file as the fixed-width import reads them (CrLfLines),
// from a raw file handle or from a source of its bytes in order.
class LineReader {
 public:
  // Puts the next bytes into the block it is given (which it may replace
  // or resize) and returns their count; 0 after the last.
  using Source = std::function<int64_t(std::string& block)>;

  LineReader(RawFiles& files, int handle, size_t width)
      : LineReader(
            [&files, handle](std::string& block) {
              if (block.size() < kBlock) block.assign(kBlock, ' ');
              return files.FREAD(handle, block, kBlock);
            },
            width) {}
  LineReader(Source source, size_t width) : source_(std::move(source)), lines_(width) {}

  // The bytes of the file taken so far.
  int64_t consumed() const { return before_ + at_; }

  // The next line into *line, good until the next call; false after the
  // last.
  bool Next(std::string_view* line) {
    while (at_ < got_ || Fill()) {
      // Bytes other than CR and 26 are taken a run at a time.
      at_ += static_cast<int64_t>(
          lines_.TakePlain(std::string_view(block_).substr(static_cast<size_t>(at_),
                                                           static_cast<size_t>(got_ - at_))));
      if (at_ == got_) continue;
      if (lines_.Take(block_[at_++])) {
        *line = lines_.line();
        return true;
      }
    }
    if (!lines_.Finish()) return false;
    *line = lines_.line();
    return true;
  }

 private:
  static constexpr int64_t kBlock = 64 * 1024;

  bool Fill() {
    before_ += got_;
    got_ = source_(block_);
    at_ = 0;
    return got_ > 0;
  }

  Source source_;
  CrLfLines lines_;
  std::string block_;
  int64_t got_ = 0;
  int64_t at_ = 0;
  int64_t before_ = 0;  // bytes of the blocks before this one
};

// What the line stage built from the lines as it appended them.
struct LineStage {
  bool lines = true;          // the line table holds every line
  bool publications = false;  // core, au, af and em
  bool references = false;    // cr
};

// "data2.txt" into the line table (work area 1), with what was built from
// its lines as they were read; with `ahead`, from its bytes as the rewrite
// writes them. `table_beside`: the line table may be appended to on a
// thread of its own.
LineStage LoadLineTable(Runtime& rt, RewriteAhead* ahead = nullptr, bool table_beside = true);

}  // namespace wos::isi

#endif  // WOSDB_APP_LINE_TABLE_H_
