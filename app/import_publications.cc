// The publication records, multi-line fields and name lists.
//
// Both stages read a publication's lines, from the line after its "PT " line
// up to the next "PT " line or the end of the table (the first publication
// after the first line whose tag contains "PT"), and neither reads beyond:
// their continuation runs end at any tagged line. So the one visit of the
// line table below does the work of both, a publication at a time: core
// gets its record with the single-line fields and then, in line order, the
// multi-line fields (each abstract run written to the memo once, in the
// same order as the stage would); au, af and em get their names in line
// order. The tables end byte for byte as the two visits would leave them.
#include "app/import_publications.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/import_areas.h"
#include "app/import_thread.h"
#include "app/import_lists.h"
#include "app/line_table.h"
#include "app/reference_thread.h"

namespace wos::isi {

namespace {

using Segment = std::vector<Line>;

// Joins the continuation run after line `i` of `seg` to `joined`; returns
// the index of the first line after the run and sets *steps.
size_t JoinSegmentRun(const Segment& seg, size_t i, std::string& joined, int64_t* steps) {
  *steps = 0;
  for (++i; i < seg.size() && seg[i].tag == kContinuation; ++i) {
    JoinStep(joined, seg[i].value);
    ++*steps;
  }
  return i;
}

enum class Store {
  kText,             // cut to the field's width
  kNumber,           // VAL of the value
  kTrim,             // TRIM, then cut
  kJoined,           // joined across its continuation lines, then cut
  kJoinedNoMarkers,  // joined, every break marker removed, then cut
};

struct SingleTag {
  const char* tag;
  const char* field;
  Store store;
};

constexpr SingleTag kSingleTags[] = {
    {"LA ", "la", Store::kText},   {"DT ", "dt", Store::kText},
    {"SN ", "sn", Store::kText},   {"PU ", "pu", Store::kText},
    {"TC ", "tc", Store::kNumber}, {"BP ", "bp", Store::kText},
    {"EP ", "ep", Store::kText},   {"PG ", "pg", Store::kText},
    {"J9 ", "j9", Store::kText},   {"PY ", "py", Store::kText},
    {"PD ", "pd", Store::kText},   {"VL ", "vl", Store::kText},
    {"IS ", "is", Store::kText},   {"UT ", "ut", Store::kText},
    {"PM ", "pmid", Store::kText}, {"RP ", "rp", Store::kJoinedNoMarkers},
    {"DE ", "de", Store::kJoined}, {"NR ", "nref", Store::kNumber},
    {"GA ", "ga", Store::kTrim},   {"Z9 ", "z9", Store::kNumber},
    {"U1 ", "u1", Store::kNumber}, {"U2 ", "u2", Store::kNumber},
};
constexpr size_t kSingleTagCount = sizeof(kSingleTags) / sizeof(kSingleTags[0]);
static_assert(kSingleTagCount == 22);

template <typename T, size_t N>
constexpr bool AllTagsHaveThreeBytes(const T (&tags)[N]) {
  for (const T& t : tags) {
    if (std::string_view(t.tag).size() != 3) return false;
  }
  return true;
}
static_assert(AllTagsHaveThreeBytes(kSingleTags));

using SingleValues = std::array<std::string, kSingleTagCount>;

// Tags are three bytes; FindTag compares them as one number each, since it
// runs for every line against every tag of its table.
constexpr uint32_t TagCode(std::string_view tag) {
  if (tag.size() != 3) return ~uint32_t{0};
  return static_cast<uint32_t>(static_cast<unsigned char>(tag[0])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(tag[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(tag[2]));
}

// The codes of a table's tags, made at compile time.
template <auto& Tags>
inline constexpr auto kCodesOf = [] {
  std::array<uint32_t, std::size(Tags)> codes{};
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = TagCode(std::string_view(Tags[i].tag, 3));
  return codes;
}();

// The entry of `Tags` for the tag, or nullptr.
template <auto& Tags>
auto FindTag(std::string_view tag) -> decltype(&Tags[0]) {
  const uint32_t code = TagCode(tag);
  if (code == ~uint32_t{0}) return nullptr;
  const auto& codes = kCodesOf<Tags>;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == code) return &Tags[i];
  }
  return nullptr;
}

// The values of the single-line tags of one publication; the last line of
// a tag wins; keywords and the reprint line are joined across their runs.
void CollectValues(const Segment& seg, SingleValues& values) {
  for (std::string& v : values) v = " ";
  for (size_t i = 0; i < seg.size();) {
    const SingleTag* t = FindTag<kSingleTags>(seg[i].tag);
    if (t == nullptr) {
      ++i;
      continue;
    }
    std::string& value = values[t - kSingleTags];
    value = seg[i].value;
    if (t->store == Store::kJoined || t->store == Store::kJoinedNoMarkers) {
      int64_t steps = 0;
      i = JoinSegmentRun(seg, i, value, &steps);  // the run holds no tag of this stage
    } else {
      ++i;
    }
  }
}

// Appends the publication to core (work area 2), which stays on it; the
// fields in `slots` (kSingleTags' order) and `nr`.
void AppendPublication(WorkAreas& db, const SingleValues& values, int64_t number,
                       const std::vector<FieldSlot>& slots, const FieldSlot& nr) {
  db.DBSELECTAREA(kAreaCore);
  db.DBAPPEND();
  for (size_t i = 0; i < kSingleTagCount; ++i) {
    const SingleTag& t = kSingleTags[i];
    switch (t.store) {
      case Store::kNumber:
        slots[i].Put(db, VAL(values[i]));
        break;
      case Store::kTrim:
        slots[i].Put(db, TRIM(values[i]));
        break;
      case Store::kJoinedNoMarkers:
        slots[i].Put(db, STRTRAN(values[i], kBreakMarker, ""));
        break;
      case Store::kText:
      case Store::kJoined:
        slots[i].Put(db, values[i]);
        break;
    }
  }
  nr.Put(db, RecordKey(number));
}

enum class Join {
  kPlain,    // join steps only
  kTitle,    // then every "||| " removed from the whole text
  kTrimmed,  // trailing blanks removed
  kMemo,     // the whole text, written once when the run ends
};

struct MultiTag {
  const char* tag;
  const char* field;
  Join join;
};

constexpr MultiTag kMultiTags[] = {
    {"TI ", "ti", Join::kTitle}, {"SC ", "sc", Join::kPlain},   {"WC ", "wc", Join::kPlain},
    {"ID ", "id", Join::kPlain}, {"FU ", "fu", Join::kPlain},   {"FX ", "fx", Join::kPlain},
    {"AB ", "ab", Join::kMemo},  {"SO ", "so", Join::kTrimmed}, {"SE ", "se", Join::kTrimmed},
};

// The name lists and their work areas.
struct NameTag {
  const char* tag;
  const char* table;
  int area;
};

constexpr NameTag kNameTags[] = {{"AU ", "au", kAreaAu}, {"AF ", "af", kAreaAf}, {"EM ", "em", kAreaEm}};
static_assert(AllTagsHaveThreeBytes(kMultiTags) && AllTagsHaveThreeBytes(kNameTags));

// The fields the publications are written into, found by name once (core,
// au, af and em open in their work areas).
struct PublicationFields {
  struct Names {
    FieldSlot au, nr, aunr;
  };
  explicit PublicationFields(WorkAreas& db) : nr(db, kAreaCore, "nr") {
    for (const SingleTag& t : kSingleTags) single.emplace_back(db, kAreaCore, t.field);
    for (const MultiTag& t : kMultiTags) multi.emplace_back(db, kAreaCore, t.field);
    for (const NameTag& t : kNameTags) {
      names.push_back({FieldSlot(db, t.area, "au"), FieldSlot(db, t.area, "nr"),
                       FieldSlot(db, t.area, "aunr")});
    }
  }
  std::vector<FieldSlot> single;  // of kSingleTags, in core
  FieldSlot nr;
  std::vector<FieldSlot> multi;   // of kMultiTags, in core
  std::vector<Names> names;       // of kNameTags, in their tables
};

// --- The whole values for a second writer of the import ---------------------
//
// core's fields cut their values to their widths; a second writer of the
// import (rt.import_records) gets each publication whole: the single-line
// values as their lines give them, the joined texts whole, the reference
// string made of them, and the items of the whole keyword and category
// lists (as many as the list tables get from the cut fields).

constexpr const char* kCoreFields[] = {
    "nr", "ti", "so", "se", "la", "dt", "ab", "sn", "pu", "tc", "bp",
    "ep", "pg", "j9", "py", "pd", "vl", "is", "ut", "pmid", "rp", "de",
    "nref", "wc", "sc", "id", "fu", "fx", "z9", "u1", "u2", "ga", "cr"};
constexpr size_t kCoreFieldCount = sizeof(kCoreFields) / sizeof(kCoreFields[0]);
static_assert(kCoreFieldCount == 33);
constexpr size_t kListWidth = 254;  // de, id and wc in core

size_t CoreField(std::string_view name) {
  size_t i = 0;
  while (i < kCoreFieldCount && name != kCoreFields[i]) ++i;
  return i;
}

struct WholeCore {
  std::array<std::string, kCoreFieldCount> fields;
  std::string first_author;  // the name on the last "AU " tag line

  void Clear() {
    for (std::string& f : fields) f.clear();
    first_author.clear();
  }
  std::string& operator[](std::string_view name) { return fields[CoreField(name)]; }
};

// The list's records: the items of the whole list, as many as the cut list
// (a prefix of it) gives the list table.
void FeedListItems(ImportRecords& feed, std::string_view table, const std::string& key,
                   const std::string& whole) {
  const std::vector<std::string> items = ListItems(whole);
  const size_t kept = ListItems(whole.substr(0, kListWidth)).size();
  for (size_t k = 0; k < kept && k < items.size(); ++k) {
    FeedRecord(feed, table, {key, items[k], std::to_string(k + 1)});
  }
}

std::string WholeSingleValue(const SingleTag& t, const std::string& value) {
  switch (t.store) {
    case Store::kNumber:
      return RecordNumber(VAL(value));
    case Store::kTrim:
      return TRIM(value);
    case Store::kJoinedNoMarkers:
      return STRTRAN(value, kBreakMarker, "");
    case Store::kText:
    case Store::kJoined:
      break;
  }
  return value;
}

// The publication's core record and its list items, whole.
void FeedPublication(ImportRecords& feed, const SingleValues& values, WholeCore& w,
                     int64_t number) {
  for (size_t i = 0; i < kSingleTagCount; ++i) {
    w[kSingleTags[i].field] = WholeSingleValue(kSingleTags[i], values[i]);
  }
  const std::string key = RecordKey(number);
  w["nr"] = key;
  w["cr"] = TRIM(STRTRAN(w.first_author, ",", "")) + ", " + TRIM(w["py"]) + ", " +
            TRIM(UPPER(w["j9"])) + ", V" + TRIM(w["vl"]) + ", P" + TRIM(w["bp"]);
  std::array<std::string_view, kCoreFieldCount> views;
  for (size_t i = 0; i < kCoreFieldCount; ++i) views[i] = w.fields[i];
  feed.Record("core", views);
  FeedListItems(feed, "de", key, w["de"]);
  FeedListItems(feed, "id", key, w["id"]);
  FeedListItems(feed, "wc", key, w["wc"]);
}

// Joins the multi-line field at line `i` and writes it into the core record
// of work area 2 (and whole into *whole); returns the index of the first
// line after its run.
size_t StoreMultiLine(WorkAreas& db, const Segment& seg, size_t i, const MultiTag& t,
                      const FieldSlot& slot, WholeCore* whole) {
  std::string joined = seg[i].value;
  int64_t steps = 0;
  i = JoinSegmentRun(seg, i, joined, &steps);
  if (t.join == Join::kTitle && steps > 0) joined = STRTRAN(joined, "||| ", "");
  if (t.join == Join::kTrimmed) TrimTrailingBlanks(joined);
  db.DBSELECTAREA(kAreaCore);
  slot.Put(db, joined);
  if (whole != nullptr) (*whole)[t.field] = std::move(joined);
  return i;
}

// Appends one name record to the table of its work area.
void AppendName(WorkAreas& db, const NameTag& t, const PublicationFields::Names& slots,
                const std::string& key, const std::string& value, int64_t number,
                ImportRecords* feed) {
  db.DBSELECTAREA(t.area);
  db.DBAPPEND();
  slots.au.Put(db, TRIM(value));
  slots.nr.Put(db, key);
  slots.aunr.Put(db, Number::Int(number));
  if (feed != nullptr) FeedRecord(*feed, t.table, {TRIM(key), value, std::to_string(number)});
}

// One record per line of a name list: the tag line and its continuation
// run. Returns the index of the first line after the run.
size_t StoreNames(WorkAreas& db, const Segment& seg, size_t i, const NameTag& t,
                  const PublicationFields::Names& slots, const std::string& key,
                  ImportRecords* feed, WholeCore* whole, std::string* first_author) {
  int64_t number = 1;
  AppendName(db, t, slots, key, seg[i].value, number, feed);
  if (t.area == kAreaAu) {
    if (whole != nullptr) whole->first_author = seg[i].value;
    if (first_author != nullptr) first_author->assign(slots.au.View(db));
  }
  for (++i; i < seg.size() && seg[i].tag == kContinuation; ++i) {
    AppendName(db, t, slots, key, seg[i].value, ++number, feed);
  }
  return i;
}

// The multi-line fields and name lists of one publication, in line order;
// *first_author (when given) the name of au's last record numbered 1, as
// the table holds it, or empty.
void StoreMultiLines(WorkAreas& db, const Segment& seg, const PublicationFields& fields,
                     const std::string& key, ImportRecords* feed, WholeCore* whole,
                     std::string* first_author) {
  if (first_author != nullptr) first_author->clear();
  for (size_t i = 0; i < seg.size();) {
    if (const MultiTag* m = FindTag<kMultiTags>(seg[i].tag)) {
      i = StoreMultiLine(db, seg, i, *m, fields.multi[static_cast<size_t>(m - kMultiTags)], whole);
    } else if (const NameTag* n = FindTag<kNameTags>(seg[i].tag)) {
      i = StoreNames(db, seg, i, *n, fields.names[static_cast<size_t>(n - kNameTags)], key, feed,
                     whole, first_author);
    } else {
      ++i;
    }
  }
  db.DBSELECTAREA(kAreaLines);
}

// The key of the core record on which work area 2 stands.
std::string CoreKey(WorkAreas& db) {
  db.DBSELECTAREA(kAreaCore);
  std::string key = db.Str("nr");
  db.DBSELECTAREA(kAreaLines);
  return key;
}

// The publications of the line table from its lines in order, a
// publication at a time, as the visit of the table meets them (see
// PublicationBounds).
class PublicationBuilder {
 public:
  // core, au, af and em are open in their work areas.
  // `feed`: the second writer of the import (null: none).
  PublicationBuilder(WorkAreas& db, ImportRecords* feed)
      : db_(db), feed_(feed), fields_(db), refs_(db, kAreaCore, kAreaAu) {}

  // The next line: tag and value as the line table holds them. Work area
  // 1 is current before and after.
  // A value shorter than `width` is filled with blanks to it (a packed
  // line's: see PackLine), as its record holds it.
  void Line(std::string_view tag, std::string_view value, size_t width = 0) {
    switch (bounds_.Next(tag)) {
      case PublicationBounds::Step::kOutside:
        return;
      case PublicationBounds::Step::kEnd:
        Store();
        run_read_ = false;  // the "PT " line's own run
        return;
      case PublicationBounds::Step::kInside:
        break;
    }
    // Only the runs (a tag line and its continuation lines) whose tag the
    // stage reads are kept: a run ends at any tagged line, so leaving out
    // whole runs of other tags (the cited references, say) changes nothing
    // that is read.
    if (tag != kContinuation) run_read_ = IsReadTag(tag);
    if (!run_read_) return;
    if (lines_ == seg_.size()) seg_.emplace_back();
    seg_[lines_].tag.assign(tag);
    seg_[lines_].value.assign(value);
    if (value.size() < width) seg_[lines_].value.resize(width, ' ');
    ++lines_;
  }

  // After the last line.
  void Finish() {
    if (bounds_.Finish()) Store();
  }

 private:
  static bool IsReadTag(std::string_view tag) {
    return FindTag<kSingleTags>(tag) != nullptr || FindTag<kMultiTags>(tag) != nullptr ||
           FindTag<kNameTags>(tag) != nullptr;
  }

  // core (work area 2) gets the publication, au, af and em its names.
  void Store() {
    seg_.resize(lines_);
    ++number_;
    CollectValues(seg_, values_);
    AppendPublication(db_, values_, number_, fields_.single, fields_.nr);
    WholeCore* const w = feed_ != nullptr ? &whole_ : nullptr;
    if (w != nullptr) w->Clear();
    const bool refs = refs_.complete();
    StoreMultiLines(db_, seg_, fields_, CoreKey(db_), feed_, w, refs ? &first_author_ : nullptr);
    if (refs) StoreReferenceString();
    if (w != nullptr) FeedPublication(*feed_, values_, *w, number_);
    lines_ = 0;
  }

  // core's reference string, as the stage of the list tables would make it
  // from the tables: the record is whole, and its au records are the last
  // ones appended.
  void StoreReferenceString() {
    db_.DBSELECTAREA(kAreaCore);
    std::string cr = ReferenceStringOf(first_author_, db_.StrAt(refs_.py), db_.StrAt(refs_.j9),
                                       db_.StrAt(refs_.vl), db_.StrAt(refs_.bp));
    db_.PutAt(refs_.cr, cr);
    db_.DBSELECTAREA(kAreaLines);
  }

  WorkAreas& db_;
  ImportRecords* feed_;
  const PublicationFields fields_;
  const ReferenceFields refs_;
  std::string first_author_;  // of the publication being stored
  PublicationBounds bounds_;
  Segment seg_;
  size_t lines_ = 0;
  bool run_read_ = false;  // the run of the line at hand has a tag the stage reads
  SingleValues values_;
  WholeCore whole_;  // for a second writer of the import
  int64_t number_ = 0;
};

// core (work area 2), au, af and em (3, 4, 5) opened and emptied.
void OpenPublicationTables(WorkAreas& db) {
  db.DBSELECTAREA(kAreaCore);
  OpenEmpty(db, "core");
  for (const NameTag& t : kNameTags) {
    db.DBSELECTAREA(t.area);
    OpenEmpty(db, t.table);
  }
  db.DBSELECTAREA(kAreaLines);
}

// The threads that take the line records as they are appended; with
// `table`, the line table is appended to on a thread of its own too.
struct Beside {
  LineFeed* publications = nullptr;
  ReferenceThread* references = nullptr;
  LineFeed* table = nullptr;
};

// The line table's records encoded in place, a block at a time: each line
// gives the record its tag and value fields would make, and the block is
// appended whole. When the line table has a thread of its own, the lines
// are packed instead (fewer bytes for every thread beside to read), and
// that thread encodes the records.
class LineRecords {
 public:
  // Empty unless the lines are written into the fields the stages read the
  // tag and the value from (`fieldn` and `data`, 1-based), and those can be
  // encoded whole; the lines then go through the fields.
  static std::optional<LineRecords> For(WorkAreas& db, int fieldn, int data) {
    if (fieldn != kTagPos || data != kValuePos) return std::nullopt;
    const std::optional<LineRecordLayout> layout = LineRecordLayoutOf(db);
    if (!layout) return std::nullopt;
    return LineRecords(*layout);
  }

  // From now on the lines are packed (see PackLine) instead of encoded:
  // for threads beside that take every line, the line table's own among
  // them. False (nothing changed) when the layout's lines cannot be.
  bool Pack() {
    packed_ = Packable(layout_);
    return packed_;
  }
  bool packed() const { return packed_; }
  // Records again (before the first line).
  void Unpack() { packed_ = false; }

  // Encodes the next line's record; tag() and value() are its fields (a
  // packed line's value without its filling), good until the next Add or
  // AppendTo.
  void Add(std::string_view tag, std::string_view value) {
    if (packed_) {
      const size_t at = bytes_.size();
      PackLine(bytes_, layout_, tag, value);
      ++lines_;
      const std::string_view added = std::string_view(bytes_).substr(at + 2);
      tag_view_ = added.substr(0, layout_.tag_width);
      value_view_ = added.substr(layout_.tag_width);
      return;
    }
    const size_t at = bytes_.size();
    EncodeLineRecord(bytes_, layout_, blank_, tag, value);
    const std::string_view added = std::string_view(bytes_).substr(at);
    tag_view_ = added.substr(layout_.tag_offset, layout_.tag_width);
    value_view_ = added.substr(layout_.value_offset, layout_.value_width);
  }
  std::string_view tag() const { return tag_view_; }
  std::string_view value() const { return value_view_; }
  const LineRecordLayout& layout() const { return layout_; }
  bool Full() const { return bytes_.size() >= kBlock || lines_ >= kPackedLinesPerBlock; }
  // The records added since the last call, appended to the current area
  // and handed on to the threads beside (none: nobody).
  void AppendTo(WorkAreas& db, const Beside& beside) {
    if (bytes_.empty()) return;
    if (beside.table == nullptr) db.DBAPPENDRECORDS(bytes_);
    const int64_t first = appended_ + 1;
    appended_ += packed_ ? static_cast<int64_t>(lines_)
                         : static_cast<int64_t>(bytes_.size() / layout_.record_length);
    lines_ = 0;
    if (beside.publications == nullptr && beside.references == nullptr && beside.table == nullptr) {
      bytes_.clear();
      return;
    }
    // Made writable, so that the buffer can come back (LineFeed::Spare).
    auto block = std::make_shared<std::string>(std::move(bytes_));
    if (beside.table != nullptr) beside.table->Push({block, first}, {});
    if (beside.publications != nullptr) beside.publications->Push({block, first}, {});
    if (beside.references != nullptr) beside.references->Took(block, first);
    block.reset();
    std::shared_ptr<std::string> spare;
    for (LineFeed* feed : {beside.publications, beside.table}) {
      if (spare == nullptr && feed != nullptr) spare = feed->Spare();
    }
    if (spare == nullptr && beside.references != nullptr) spare = beside.references->feed().Spare();
    if (spare != nullptr) bytes_.swap(*spare);
    bytes_.clear();
    bytes_.reserve(kBlock + layout_.record_length);
  }

 private:
  static constexpr size_t kBlock = 256 * 1024;
  explicit LineRecords(const LineRecordLayout& layout)
      : layout_(layout), blank_(layout.record_length, ' ') {
    bytes_.reserve(kBlock + layout.record_length);
  }
  LineRecordLayout layout_;
  std::string blank_;
  std::string bytes_;
  std::string_view tag_view_;
  std::string_view value_view_;
  int64_t appended_ = 0;
  bool packed_ = false;
  size_t lines_ = 0;  // packed lines in bytes_
};

// The fixed-width import of "data2.txt" followed by the split, in one pass:
// each line is appended with its tag (characters 1-3) and its value (from
// character 4) at once, as the import and the two visits would leave it,
// and handed to `publications` as the record holds it, or (with `records`)
// to the threads beside a block at a time.
void ImportSplit(Runtime& rt, LineReader& reader, int64_t bytes,
                 const std::function<int64_t()>& done, std::optional<LineRecords>& records,
                 PublicationBuilder* publications, const Beside& beside) {
  WorkAreas& db = rt.db;
  // (The line table is not open here when a thread of its own appends.)
  const int data = records ? 0 : db.FieldPos("data");
  const int fieldn = records ? 0 : db.FieldPos("fieldn");
  std::string_view text;
  std::string tag;
  rt.Stage("Reading the lines and the publications", bytes, "bytes");
  while (reader.Next(&text)) {
    rt.Tick(done ? done() : reader.consumed());
    // Characters 1-3 and 4 on, taken in place (SUBSTR's parts of the line).
    const std::string_view head = text.substr(0, std::min<size_t>(3, text.size()));
    const std::string_view rest = text.size() > 3 ? text.substr(3) : std::string_view();
    rt.calls.SetLine(kStepPublications);
    if (records) {
      records->Add(head, rest);
      if (publications != nullptr) {
        publications->Line(records->tag(), records->value(), records->layout().value_width);
      }
      rt.calls.SetLine(kStepLineTable);
      if (records->Full()) records->AppendTo(db, beside);
      continue;
    }
    rt.calls.SetLine(kStepLineTable);
    db.DBAPPEND();
    db.PutAt(fieldn, head);
    db.PutAt(data, rest);
    // The publication stage reads the fields by position.
    tag.assign(db.StrView(kTagPos));
    rt.calls.SetLine(kStepPublications);
    publications->Line(tag, db.StrView(kValuePos));
    rt.calls.SetLine(kStepLineTable);
  }
  if (records) records->AppendTo(db, beside);
  rt.calls.SetLine(kStepPublications);
  if (publications != nullptr) publications->Finish();
  rt.calls.SetLine(kStepLineTable);
}

// The blocks of line records (256 KB each) the stage may append ahead of
// the publications' thread.
constexpr size_t kPublicationBlocksAhead = 16;

// The width of core's key field (work area 2) when it is a character
// field; the current area is kept.
std::optional<size_t> CoreKeyWidth(WorkAreas& db) {
  int width = 0;
  if (FieldOfType(db, kAreaCore, "nr", 'C', &width) == 0) return std::nullopt;
  return static_cast<size_t>(width);
}

// The blocks of line records the line stage may hand the line table's
// thread ahead of its appends.
constexpr size_t kTableBlocksAhead = 16;

// The line table's thread: the blocks of line records in order from the
// feed, appended to the line table of its store (work area 1).
void AppendFromFeed(WorkAreas& store, LineFeed& feed) {
  store.DBSELECTAREA(kAreaLines);
  LineFeed::Block block;
  while (feed.Pop(&block)) {
    if (!store.DBAPPENDRECORDS(*block.records)) throw FeedBroken{};
    feed.GiveBack(std::move(block.records));
  }
}

// The same from packed lines (see PackLine): each line's record encoded
// here, as the line stage would encode it.
void AppendPackedFromFeed(WorkAreas& store, LineFeed& feed, const LineRecordLayout& layout) {
  store.DBSELECTAREA(kAreaLines);
  const std::string blank(layout.record_length, ' ');
  std::string records;
  LineFeed::Block block;
  while (feed.Pop(&block)) {
    records.clear();
    ForEachPackedLine(*block.records, layout, [&](std::string_view tag, std::string_view value) {
      EncodeLineRecord(records, layout, blank, tag, value);
    });
    feed.GiveBack(std::move(block.records));
    if (!store.DBAPPENDRECORDS(records)) throw FeedBroken{};
  }
}

// The publications' thread: the line records in order from the feed, into
// the publication tables of its store.
void BuildFromFeed(WorkAreas& store, LineFeed& feed, const LineRecordLayout& layout,
                   bool packed) {
  PublicationBuilder publications(store, nullptr);
  LineFeed::Block block;
  while (feed.Pop(&block)) {
    ForEachLineOf(*block.records, packed, layout, [&](std::string_view tag, std::string_view value) {
      publications.Line(tag, value, layout.value_width);
    });
    feed.GiveBack(std::move(block.records));
  }
  publications.Finish();
}

}  // namespace

// The publication tables are built while the lines are appended: each
// publication is stored once its last line has been read, which is what
// the visit of the finished table would store. With a thread to spare (and
// no second writer) they are built on a thread of their own, in a store of
// its own, from the blocks of line records as they are appended (see
// import_thread.h), and so are the cited references on another (see
// reference_thread.h); what a thread gave up is left undone, to be built
// from the finished line table.
LineStage ImportSplitWithPublications(Runtime& rt, LineReader& reader, int64_t bytes,
                                      bool table_beside, const std::function<int64_t()>& done) {
  WorkAreas& db = rt.db;
  rt.calls.SetLine(kStepPublications);
  rt.settings.exclusive = true;
  std::optional<LineRecords> records =
      LineRecords::For(db, db.FieldPos("fieldn"), db.FieldPos("data"));
  const bool threads = records && rt.import_records == nullptr && ThreadsOf(rt.Options()) >= 2;
  // With threads to spare the line table is appended to on a thread of its
  // own, from the blocks the others take: the run's store closes it for
  // that thread and opens it again when the thread has ended.
  std::optional<ImportThread> table;
  if (threads && table_beside && ThreadsOf(rt.Options()) >= 3) {
    db.DBSELECTAREA(kAreaLines);
    db.DBCLOSEAREA();
    table.emplace(rt, kTableBlocksAhead, [](WorkAreas& store) {
      store.DBSELECTAREA(kAreaLines);
      OpenEmpty(store, "data");
    });
    // The others beside take every line too: they get the lines packed,
    // and the line table's thread encodes their records.
    const LineRecordLayout layout = records->layout();
    const bool packed = records->Pack();
    if (!table->ok() || !table->Start([layout, packed](WorkAreas& store, LineFeed& feed) {
          if (packed) {
            AppendPackedFromFeed(store, feed, layout);
          } else {
            AppendFromFeed(store, feed);
          }
        })) {
      records->Unpack();  // packed only for a line table appended beside
      table.reset();
      db.DBSELECTAREA(kAreaLines);
      db.DBUSEAREA("data");
    }
  }
  std::optional<ImportThread> publications_beside;
  std::optional<size_t> key_width;
  if (threads) {
    publications_beside.emplace(rt, kPublicationBlocksAhead, [&key_width](WorkAreas& store) {
      OpenPublicationTables(store);
      key_width = CoreKeyWidth(store);
    });
    const LineRecordLayout layout = records->layout();
    const bool packed = records->packed();
    if (!publications_beside->ok() ||
        !publications_beside->Start([layout, packed](WorkAreas& store, LineFeed& feed) {
          BuildFromFeed(store, feed, layout, packed);
        })) {
      publications_beside.reset();
    }
  }
  std::optional<PublicationBuilder> publications;
  if (!publications_beside) {
    OpenPublicationTables(db);
    if (threads) key_width = CoreKeyWidth(db);
    publications.emplace(db, rt.import_records);
  }
  // With two threads the references go beside the address scan instead.
  std::optional<ReferenceThread> references_beside;
  if (threads && key_width && ThreadsOf(rt.Options()) >= 3) {
    references_beside.emplace(rt, ReferenceThread::Beside::kLineStage);
    if (!references_beside->Start(records->layout(), *key_width, records->packed())) {
      references_beside.reset();
    }
  }
  rt.calls.SetLine(kStepLineTable);
  ImportSplit(rt, reader, bytes, done, records, publications ? &*publications : nullptr,
              {publications_beside ? &publications_beside->feed() : nullptr,
               references_beside ? &*references_beside : nullptr,
               table ? &table->feed() : nullptr});
  LineStage built;
  if (table) {
    built.lines = table->Finish();
    db.DBSELECTAREA(kAreaLines);
    if (built.lines) db.DBUSEAREA("data");
  }
  built.publications = !publications_beside || publications_beside->Finish();
  built.references = references_beside && references_beside->End();
  return built;
}

void BuildPublications(Runtime& rt, bool built) {
  WorkAreas& db = rt.db;
  ClearAll(rt);
  if (built) return;
  rt.settings.exclusive = true;
  OpenPublicationTables(db);
  db.DBUSEAREA("data");
  PublicationBuilder publications(db, rt.import_records);
  std::string tag;
  for (; !db.Eof(); db.DBSKIP(1)) {
    tag.assign(db.StrView(kTagPos));
    publications.Line(tag, db.StrView(kValuePos));
  }
  publications.Finish();
  ClearAll(rt);
}

namespace {

void CreateFullNameIndex(WorkAreas& db) {
  db.DBSELECTAREA(kAreaAf);
  db.DBUSEAREA("af");
  db.DBCREATEINDEX("au", "au");
}

}  // namespace

// The multi-line fields and name lists were stored with the publication
// records; what remains of their stage is its screen and the index "au".
std::unique_ptr<ImportThread> IndexFullNames(Runtime& rt) {
  rt.ClearScreen();
  rt.console.READKILL();
  rt.console.GETLIST();
  rt.settings.exclusive = true;
  rt.Say(14, 1, "Processing. Please wait.");
  // (af opened for the thread before the address stage opens it.)
  std::unique_ptr<ImportThread> beside = StartBeside(rt, kAreaAf, "af", [](WorkAreas& store) {
    store.DBSELECTAREA(kAreaAf);
    store.DBCREATEINDEX("au", "au");
  });
  if (!beside) CreateFullNameIndex(rt.db);
  ClearAll(rt);
  return beside;
}

void FinishFullNameIndex(Runtime& rt, std::unique_ptr<ImportThread> beside) {
  if (beside == nullptr || beside->Finish()) return;
  beside.reset();
  rt.settings.exclusive = true;
  CreateFullNameIndex(rt.db);
  ClearAll(rt);
}

}  // namespace wos::isi
