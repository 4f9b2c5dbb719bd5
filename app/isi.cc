// ISI: the record import, from the download to the related tables and text
// files. Its stages run in order; each ends with the close-down step.
#include <algorithm>
#include <array>
#include <deque>
#include <string>

#include "app/csau.h"
#include "app/download_check.h"
#include "app/normalise.h"
#include "app/runtime.h"
#include "services/crlf_lines.h"
#include "services/text_transfer.h"

namespace wos {

namespace {

// "data2.txt" into the line table; true when core, au, af and em were
// built from its lines as they were read.
bool LoadLineTable(Runtime& rt);
// One core record per publication (unless `built`).
void PublicationPass(Runtime& rt, bool built);
void MultiLinePass(Runtime& rt);      // joined fields, au, af, em
void AddressPass(Runtime& rt);        // cs, csau
void ReferencePass(Runtime& rt);      // cr
void ListTables(Runtime& rt);         // de, id, wc, the reference string
void AbstractExport(Runtime& rt);     // temp.txt, abstract.txt

// The introduction screen, one line output per row from row 1.
constexpr std::array<const char*, 15> kIntroduction = {
    "",
    "The data are from ISI's Web-of-Science in the format \"Plain text\".",
    "The program assumes a file with input and with the name \"data.txt\".",
    "",
    "Note that the default name for the saved file is \"savedrecs.txt\". ",
    "This is too long a filename for this program to handle. ",
    "Rename it into \"data.txt\", please.",
    "",
    "The output is the organization of this information in files which allow for ",
    "relational database management (e.g., MS Access) or separate analysis as ",
    "spreadsheets. These files are in the dBASE-format.",
    "",
    "The program uses a lot of diskspace which is given free thereafter.",
    "Without sufficient diskspace an error is generated and the routine stops.",
    "",
};

// Shows the introduction and waits for a key.
void Introduction(Runtime& rt) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.console.READKILL();
  rt.console.GETLIST();
  for (const char* line : kIntroduction) rt.out.QOUT(line);
  rt.out.QQOUT();
  rt.console.WAIT(rt.out, "Any key >");
}

// Returns false when the user gives up at the retry question.
bool CheckDownload(Runtime& rt) {
  if (rt.files.FILE("data.txt")) return true;
  std::string answer = " ";
  rt.ClearScreen();
  size_t shown = 0;  // a shorter sentence covers the rest of a longer one
  while (true) {
    std::string text = NoDownloadText(rt.fs, "data.txt");
    shown = std::max(shown, text.size());
    text.resize(shown, ' ');
    rt.Say(10, 10, text);
    rt.console.GetAnswer(11, 10, " Retry? (Y/N) ", answer);
    if (answer == "n" || answer == "N") return false;
    if (rt.files.FILE("data.txt")) return true;
    // With the keyboard input exhausted every further answer would be
    // Enter, and the question would repeat for ever: give up instead.
    if (rt.console.input_exhausted()) return false;
  }
}

// Rewrites "data.txt" into "data2.txt" (line ends, bytes 254/255, cuts).
void RewriteStage(Runtime& rt) {
  rt.ClearScreen();
  rt.console.READKILL();
  rt.console.GETLIST();
  rt.Say(12, 1, "Processing. Please wait.");
  rt.out.SetConsole(false);
  int in = OpenDownload(rt.files, rt.errors, "data.txt");
  int out = CreateRewrite(rt.files, rt.errors, "data2.txt");
  RewriteDownload(rt.files, in, out);
  rt.files.FCLOSE(in);
  rt.files.FCLOSE(out);
}

}  // namespace

void ISI(Runtime& rt) {
  CallStack::Guard frame(rt.calls, "ISI", 1);
  Introduction(rt);
  rt.calls.SetLine(2);
  if (!CheckDownload(rt)) {
    ClearAll(rt);
    return;
  }
  rt.calls.SetLine(3);
  RewriteStage(rt);
  rt.calls.SetLine(4);
  GENERATE(rt);
  rt.calls.SetLine(5);
  const bool built = LoadLineTable(rt);
  rt.calls.SetLine(6);
  PublicationPass(rt, built);
  rt.calls.SetLine(7);
  MultiLinePass(rt);
  rt.calls.SetLine(8);
  AddressPass(rt);
  rt.calls.SetLine(9);
  ReferencePass(rt);
  rt.calls.SetLine(10);
  ListTables(rt);
  rt.calls.SetLine(11);
  AbstractExport(rt);
  rt.calls.SetLine(12);
  ClearAll(rt);
  SC09(rt);
}

namespace {

// ---------------------------------------------------------------------------
// The passes over the line table.
//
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
std::string Tag(WorkAreas& db) { return db.StrAt(kTagPos); }
std::string Value(WorkAreas& db) { return db.StrAt(kValuePos); }

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void TrimTrailingBlanks(std::string& s) { s.resize(TrimmedLength(s)); }

// One join step: the joined text loses its trailing blanks; when it then
// ends with the break marker, the marker goes and the next value follows
// at once (the cut disappears), otherwise one blank separates the two.
// Works in place, so joining many pieces stays linear in their length.
void JoinStep(std::string& joined, std::string_view next) {
  TrimTrailingBlanks(joined);
  if (EndsWith(joined, kBreakMarker)) {
    joined.resize(joined.size() - 3);
  } else {
    joined.push_back(' ');
  }
  joined.append(next);
}

// Opens `table` in the current work area and empties it.
void OpenEmpty(WorkAreas& db, const std::string& table) {
  db.DBUSEAREA(table);
  db.DBEVAL([&db] { db.DBDELETE(); });
  db.DBPACK();
}

std::string RecordKey(int64_t number) { return "n" + LTRIM(TRIM(STR(Number::Int(number)))); }

// --- Line table ------------------------------------------------------------

// The lines of a text file as the fixed-width import reads them (CrLfLines),
// from a raw file handle.
class LineReader {
 public:
  LineReader(RawFiles& files, int handle, size_t width)
      : files_(files), handle_(handle), lines_(width), block_(kBlock, ' ') {}

  // The next line into *line; false after the last.
  bool Next(std::string* line) {
    while (at_ < got_ || Fill()) {
      // Bytes other than CR and 26 are taken a run at a time.
      at_ += static_cast<int64_t>(
          lines_.TakePlain(std::string_view(block_).substr(static_cast<size_t>(at_),
                                                           static_cast<size_t>(got_ - at_))));
      if (at_ == got_) continue;
      if (lines_.Take(block_[at_++])) {
        line->assign(lines_.line());
        return true;
      }
    }
    if (!lines_.Finish()) return false;
    line->assign(lines_.line());
    return true;
  }

 private:
  static constexpr int64_t kBlock = 64 * 1024;

  bool Fill() {
    got_ = files_.FREAD(handle_, block_, kBlock);
    at_ = 0;
    return got_ > 0;
  }

  RawFiles& files_;
  int handle_;
  CrLfLines lines_;
  std::string block_;
  int64_t got_ = 0;
  int64_t at_ = 0;
};

// The line table from the open "data2.txt", with the publication tables
// built from its lines as they are appended.
void ImportSplitWithPublications(Runtime& rt, int handle);

bool LoadLineTable(Runtime& rt) {
  WorkAreas& db = rt.db;
  rt.Say(13, 1, "Processing. Please wait.");
  db.DBSELECTAREA(1);
  OpenEmpty(db, "data");
  const int handle = rt.files.FOPEN("data2.txt");
  if (handle >= 0) {
    ImportSplitWithPublications(rt, handle);
    rt.files.FCLOSE(handle);
    db.DBGOTOP();
    return true;
  } else {
    // The text transfer reports the missing file; whatever it imports
    // (after a retry) is split in place.
    DBSDFImport(db, "data2.txt");
    db.DBGOTOP();
    while (!db.Eof()) {
      const std::string line = Value(db);
      db.Put("fieldn", SUBSTR(line, 1, 3));
      db.Put("data", SUBSTR(line, 4));
      db.DBSKIP(1);
    }
  }
  db.DBGOTOP();
  return false;
}

// --- Publication records, multi-line fields and name lists -------------------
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

// One line of the line table.
struct Line {
  std::string tag;
  std::string value;  // 210 characters
};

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

template <typename T, size_t N>
const T* FindTag(const T (&tags)[N], std::string_view tag) {
  const uint32_t code = TagCode(tag);
  if (code == ~uint32_t{0}) return nullptr;
  for (const T& t : tags) {
    if (code == TagCode(std::string_view(t.tag, 3))) return &t;  // every table tag has 3 bytes
  }
  return nullptr;
}

// The values of the single-line tags of one publication; the last line of
// a tag wins; keywords and the reprint line are joined across their runs.
void CollectValues(const Segment& seg, SingleValues& values) {
  for (std::string& v : values) v = " ";
  for (size_t i = 0; i < seg.size();) {
    const SingleTag* t = FindTag(kSingleTags, seg[i].tag);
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

// Appends the publication to core (work area 2), which stays on it.
void AppendPublication(WorkAreas& db, const SingleValues& values, int64_t number) {
  db.DBSELECTAREA(2);
  db.DBAPPEND();
  for (size_t i = 0; i < kSingleTagCount; ++i) {
    const SingleTag& t = kSingleTags[i];
    switch (t.store) {
      case Store::kNumber:
        db.Put(t.field, VAL(values[i]));
        break;
      case Store::kTrim:
        db.Put(t.field, TRIM(values[i]));
        break;
      case Store::kJoinedNoMarkers:
        db.Put(t.field, STRTRAN(values[i], kBreakMarker, ""));
        break;
      case Store::kText:
      case Store::kJoined:
        db.Put(t.field, values[i]);
        break;
    }
  }
  db.Put("nr", RecordKey(number));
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

constexpr NameTag kNameTags[] = {{"AU ", "au", 3}, {"AF ", "af", 4}, {"EM ", "em", 5}};
static_assert(AllTagsHaveThreeBytes(kMultiTags) && AllTagsHaveThreeBytes(kNameTags));

// Joins the multi-line field at line `i` and writes it into the core record
// of work area 2; returns the index of the first line after its run.
size_t StoreMultiLine(WorkAreas& db, const Segment& seg, size_t i, const MultiTag& t) {
  std::string joined = seg[i].value;
  int64_t steps = 0;
  i = JoinSegmentRun(seg, i, joined, &steps);
  if (t.join == Join::kTitle && steps > 0) joined = STRTRAN(joined, "||| ", "");
  if (t.join == Join::kTrimmed) TrimTrailingBlanks(joined);
  db.DBSELECTAREA(2);
  db.Put(t.field, joined);
  return i;
}

// Appends one name record to the table of work area `area`.
void AppendName(WorkAreas& db, int area, const std::string& key, const std::string& value,
                int64_t number) {
  db.DBSELECTAREA(area);
  db.DBAPPEND();
  db.Put("au", TRIM(value));
  db.Put("nr", key);
  db.Put("aunr", Number::Int(number));
}

// One record per line of a name list: the tag line and its continuation
// run. Returns the index of the first line after the run.
size_t StoreNames(WorkAreas& db, const Segment& seg, size_t i, const NameTag& t,
                  const std::string& key) {
  int64_t number = 1;
  AppendName(db, t.area, key, seg[i].value, number);
  for (++i; i < seg.size() && seg[i].tag == kContinuation; ++i) {
    AppendName(db, t.area, key, seg[i].value, ++number);
  }
  return i;
}

// The multi-line fields and name lists of one publication, in line order.
void StoreMultiLines(WorkAreas& db, const Segment& seg, const std::string& key) {
  for (size_t i = 0; i < seg.size();) {
    if (const MultiTag* m = FindTag(kMultiTags, seg[i].tag)) {
      i = StoreMultiLine(db, seg, i, *m);
    } else if (const NameTag* n = FindTag(kNameTags, seg[i].tag)) {
      i = StoreNames(db, seg, i, *n, key);
    } else {
      ++i;
    }
  }
  db.DBSELECTAREA(1);
}

// The key of the core record on which work area 2 stands.
std::string CoreKey(WorkAreas& db) {
  db.DBSELECTAREA(2);
  std::string key = db.Str("nr");
  db.DBSELECTAREA(1);
  return key;
}

// The publications of the line table from its lines in order, a
// publication at a time, as the visit of the table meets them: from the
// line after the first line whose tag contains "PT", each publication's
// lines up to the next "PT " line or the end; a "PT " line that is the last
// line starts none.
class PublicationBuilder {
 public:
  explicit PublicationBuilder(Runtime& rt) : rt_(rt) {}

  // The next line: tag and value as the line table holds them. Work area
  // 1 is current before and after.
  void Line(std::string_view tag, std::string_view value) {
    if (!started_) {
      started_ = Contains("PT", tag);
      return;
    }
    if (!open_) {
      open_ = true;
      lines_ = 0;
    }
    if (ExactEq(tag, "PT ")) {
      Store();
      open_ = false;
      return;
    }
    if (lines_ == seg_.size()) seg_.emplace_back();
    seg_[lines_].tag.assign(tag);
    seg_[lines_].value.assign(value);
    ++lines_;
  }

  // After the last line.
  void Finish() {
    if (open_) Store();
    open_ = false;
  }

 private:
  // core (work area 2) gets the publication, au, af and em its names.
  void Store() {
    seg_.resize(lines_);
    ++number_;
    CollectValues(seg_, values_);
    AppendPublication(rt_.db, values_, number_);
    StoreMultiLines(rt_.db, seg_, CoreKey(rt_.db));
  }

  Runtime& rt_;
  bool started_ = false;  // past the first line whose tag contains "PT"
  bool open_ = false;     // a publication's lines are being collected
  Segment seg_;
  size_t lines_ = 0;
  SingleValues values_;
  int64_t number_ = 0;
};

// core (work area 2), au, af and em (3, 4, 5) opened and emptied.
void OpenPublicationTables(WorkAreas& db) {
  db.DBSELECTAREA(2);
  OpenEmpty(db, "core");
  for (const NameTag& t : kNameTags) {
    db.DBSELECTAREA(t.area);
    OpenEmpty(db, t.table);
  }
  db.DBSELECTAREA(1);
}

// The fixed-width import of "data2.txt" followed by the split, in one pass:
// each line is appended with its tag (characters 1-3) and its value (from
// character 4) at once, as the import and the two visits would leave it,
// and handed to `publications` as the record holds it.
void ImportSplit(Runtime& rt, int handle, PublicationBuilder& publications) {
  WorkAreas& db = rt.db;
  const int data = db.FieldPos("data");
  const int fieldn = db.FieldPos("fieldn");
  LineReader reader(rt.files, handle, 210);
  std::string line;
  std::string tag;
  while (reader.Next(&line)) {
    // Characters 1-3 and 4 on, taken in place (SUBSTR's parts of the line).
    const std::string_view text(line);
    db.DBAPPEND();
    db.PutAt(fieldn, text.substr(0, std::min<size_t>(3, text.size())));
    db.PutAt(data, text.size() > 3 ? text.substr(3) : std::string_view());
    // The publication stage reads the fields by position.
    tag.assign(db.StrView(kTagPos));
    rt.calls.SetLine(6);
    publications.Line(tag, db.StrView(kValuePos));
    rt.calls.SetLine(5);
  }
  rt.calls.SetLine(6);
  publications.Finish();
  rt.calls.SetLine(5);
}

// The publication tables are built while the lines are appended: each
// publication is stored once its last line has been read, which is what
// the visit of the finished table would store.
void ImportSplitWithPublications(Runtime& rt, int handle) {
  rt.calls.SetLine(6);
  rt.settings.exclusive = true;
  OpenPublicationTables(rt.db);
  rt.calls.SetLine(5);
  PublicationBuilder publications(rt);
  ImportSplit(rt, handle, publications);
}

void PublicationPass(Runtime& rt, bool built) {
  WorkAreas& db = rt.db;
  ClearAll(rt);
  if (built) return;
  rt.settings.exclusive = true;
  OpenPublicationTables(db);
  db.DBUSEAREA("data");
  PublicationBuilder publications(rt);
  std::string tag;
  for (; !db.Eof(); db.DBSKIP(1)) {
    tag.assign(db.StrView(kTagPos));
    publications.Line(tag, db.StrView(kValuePos));
  }
  publications.Finish();
  ClearAll(rt);
}

// The multi-line fields and name lists were stored with the publication
// records; what remains of their stage is its screen and the index "au".
void MultiLinePass(Runtime& rt) {
  WorkAreas& db = rt.db;
  rt.ClearScreen();
  rt.console.READKILL();
  rt.console.GETLIST();
  rt.settings.exclusive = true;
  rt.Say(14, 1, "Processing. Please wait.");
  db.DBSELECTAREA(4);
  db.DBUSEAREA("af");
  db.DBCREATEINDEX("au", "au");
  ClearAll(rt);
}

// --- One walk of the line table for addresses and cited references ------------
//
// The address stage and the cited-reference stage each walk the line table
// from the top, and neither writes to it or reads what the other writes. So
// one sequential read serves both: each scan keeps its own position in a
// window of lines read once, the scan that is further back always moves
// next, and lines that both scans have passed leave the window. Each scan
// sees exactly the lines, the end position and the moves of its own visit;
// cs, csau and cr receive their records in the same order as two visits
// would give them.

// A window over the line table (work area 1): lines are read in order as the
// scan in front first reaches them and kept until both scans have passed
// them, up to kMaxLines; a line that has left the window (a scan ran far
// ahead through one long block) is read again from the table on demand.
class LineWindow {
 public:
  explicit LineWindow(WorkAreas& db) : db_(db) {
    Select select(db_);
    last_ = db_.LASTREC();
    db_.DBGOTO(last_ + 1);
    phantom_ = {Tag(db_), Value(db_)};
  }

  int64_t phantom() const { return last_ + 1; }

  // Line `recno` (1 <= recno <= phantom()); the phantom record gives the
  // blank line that the end position reads. The reference is good until
  // the next call.
  const Line& At(int64_t recno) {
    if (recno > last_) return phantom_;
    if (recno < first_) return Reread(recno);
    if (recno >= end()) Load(recno);
    return lines_[static_cast<size_t>(recno - first_)];
  }

  // Forgets the lines before `recno`.
  void DropBefore(int64_t recno) {
    while (!lines_.empty() && first_ < recno) PopFront();
  }

 private:
  static constexpr size_t kMaxLines = 4096;

  // Makes work area 1 current for its lifetime, then the area before.
  class Select {
   public:
    explicit Select(WorkAreas& db) : db_(db), previous_(db.current_area()) {
      db_.DBSELECTAREA(1);
    }
    ~Select() { db_.DBSELECTAREA(previous_); }

   private:
    WorkAreas& db_;
    int previous_;
  };

  int64_t end() const { return first_ + static_cast<int64_t>(lines_.size()); }

  // Reads the lines up to `recno` into the window, the oldest leaving it
  // when it is full.
  void Load(int64_t recno) {
    Select select(db_);
    for (int64_t r = end(); r <= recno; ++r) {
      db_.DBGOTO(r);
      // The strings of lines that left the window are reused.
      if (spare_.empty()) {
        lines_.emplace_back();
      } else {
        lines_.push_back(std::move(spare_.back()));
        spare_.pop_back();
      }
      lines_.back().tag.assign(db_.StrView(kTagPos));
      lines_.back().value.assign(db_.StrView(kValuePos));
      if (lines_.size() > kMaxLines) PopFront();
    }
  }

  void PopFront() {
    spare_.push_back(std::move(lines_.front()));
    lines_.pop_front();
    ++first_;
  }

  const Line& Reread(int64_t recno) {
    Select select(db_);
    db_.DBGOTO(recno);
    reread_ = {Tag(db_), Value(db_)};
    return reread_;
  }

  WorkAreas& db_;
  int64_t last_ = 0;
  Line phantom_;
  Line reread_;
  std::deque<Line> lines_;
  std::vector<Line> spare_;
  int64_t first_ = 1;  // record number of lines_.front()
};

// One scan's position in the window, moving as the record pointer of the
// line table would: never before the first line nor after the phantom.
class LineCursor {
 public:
  explicit LineCursor(LineWindow& window) : window_(window) {}

  // Good until the next read of the window.
  const std::string& Tag() const { return window_.At(pos_).tag; }
  const std::string& Value() const { return window_.At(pos_).value; }
  bool TagIs(std::string_view tag) const { return ExactEq(Tag(), tag); }
  bool Eof() const { return pos_ == window_.phantom(); }
  int64_t pos() const { return pos_; }
  void Skip(int64_t n) { pos_ = std::clamp<int64_t>(pos_ + n, 1, window_.phantom()); }

  // From the top, the first line whose tag contains `tag`, then one line on.
  void PastFirstTag(std::string_view tag) {
    pos_ = 1;
    while (!Eof() && !Contains(tag, Tag())) ++pos_;
    Skip(1);
  }

 private:
  LineWindow& window_;
  int64_t pos_ = 1;
};

// The keys of the core records (work area 2), read by record number so
// that each scan keeps its own place in core.
class CoreKeys {
 public:
  explicit CoreKeys(WorkAreas& db) : db_(db), last_(LastRec()) {}

  // The key of the current core record (the phantom's when past the end).
  std::string Current() const { return KeyAt(recno_); }
  // Moves one record on, as a skip would (not past the phantom).
  std::string Next() {
    recno_ = std::min(recno_ + 1, last_ + 1);
    return Current();
  }

 private:
  int64_t LastRec() const {
    const int previous = db_.current_area();
    db_.DBSELECTAREA(2);
    const int64_t last = db_.LASTREC();
    db_.DBSELECTAREA(previous);
    return last;
  }
  std::string KeyAt(int64_t recno) const {
    const int previous = db_.current_area();
    db_.DBSELECTAREA(2);
    db_.DBGOTO(recno);
    std::string key = db_.Str("nr");
    db_.DBSELECTAREA(previous);
    return key;
  }

  WorkAreas& db_;
  int64_t last_;
  int64_t recno_ = 1;
};

// --- Addresses and author links ------------------------------------------------

// One address as cs holds it: the texts filled with blanks to the widths
// of `cs` and `country`, as the stage's steps read them back.
struct Address {
  std::string cs;
  std::string country;
  int64_t csnr = 0;
};

constexpr size_t kAddressWidth = 254;
constexpr size_t kCountryWidth = 80;

// `s` cut or filled with blanks to `width`, as a character field stores it.
std::string Fit(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// The country of an address (the text after its last comma), final full
// stops removed, US states and ZIP codes read as "USA".
Address MakeAddress(const std::string& text, int64_t csnr) {
  Address a{Fit(text, kAddressWidth), "", csnr};
  a.country = Fit(LTRIM(SUBSTR(a.cs, RAT(",", a.cs) + 1)), kCountryWidth);
  const std::string country = TRIM(a.country);
  if (EndsWith(country, ".")) a.country = Fit(SUBSTR(country, 1, LEN(country) - 1), kCountryWidth);
  const std::string address = TRIM(a.cs);
  if (EndsWith(address, ".")) a.cs = Fit(SUBSTR(address, 1, LEN(address) - 1), kAddressWidth);
  if (Contains("USA", a.country)) {
    a.country = Fit("USA", kCountryWidth);
  } else if (ExactEq(SUBSTR(a.country, 3, 1), " ") &&
             NumGt(VAL(SUBSTR(a.country, 4, 5)), Number::Int(0))) {
    a.country = Fit("USA", kCountryWidth);
  }
  return a;
}

// The addresses of the publication being scanned. They reach cs when the
// publication ends: its countries derived, the reprint addresses that
// repeat one of its author addresses dropped (same country, and the part
// between the author address's last two commas contained in it), empty
// addresses dropped. The records of one publication stand together in the
// order of the key index, so nothing else decides what is dropped; the
// table then holds exactly what marking and packing would leave of it.
class AddressBuffer {
 public:
  void Add(const std::string& text, int64_t csnr) { rows_.push_back(MakeAddress(text, csnr)); }

  // Appends the kept addresses to cs (work area 5) and selects work area 1.
  void Flush(WorkAreas& db, const std::string& vnr) {
    if (rows_.empty()) return;
    std::vector<bool> dropped(rows_.size(), false);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].csnr == 999) continue;
      std::string part = SUBSTR(rows_[i].cs, 1, RAT(",", rows_[i].cs) - 1);
      part = SUBSTR(part, RAT(",", part) + 1);
      const std::string ctry = TRIM(rows_[i].country);
      for (size_t k = i + 1; k < rows_.size(); ++k) {
        if (rows_[k].csnr == 999 && Contains(part, rows_[k].cs) &&
            ExactEq(TRIM(rows_[k].country), ctry)) {
          dropped[k] = true;
        }
      }
    }
    db.DBSELECTAREA(5);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (dropped[i] || LooseLt(TRIM(rows_[i].cs), " ")) continue;
      db.DBAPPEND();
      db.Put("nr", vnr);
      db.Put("csnr", Number::Int(rows_[i].csnr));
      db.Put("cs", rows_[i].cs);
      db.Put("country", rows_[i].country);
    }
    rows_.clear();
    db.DBSELECTAREA(1);
  }

 private:
  std::vector<Address> rows_;
};


// An address with an author group: the pieces of a cut line are rejoined
// with nothing between them; the group goes to CSAU and is not stored.
void AssembleGrouped(Runtime& rt, LineCursor& at, std::string& datav, const std::string& vnr,
                     int64_t n, PublicationNames& names) {
  WorkAreas& db = rt.db;
  if (Contains(kBreakMarker, at.Value())) {
    at.Skip(1);
    while (Contains(kBreakMarker, at.Value()) && at.TagIs(kContinuation) && !at.Eof()) {
      datav += TRIM(at.Value());
      at.Skip(1);
    }
    if (!Contains("[", at.Value()) && at.TagIs(kContinuation)) datav += TRIM(at.Value());
    datav = STRTRAN(datav, kBreakMarker, "");
  }
  const int64_t bracket = AT("]", datav);
  CSAU(rt, SUBSTR(datav, 1, bracket - 1), vnr, n, names);
  datav = LTRIM(TRIM(SUBSTR(datav, bracket + 1)));
  db.DBSELECTAREA(1);
}

// An address without an author group: a cut line is joined with the lines
// after it for as long as the line just joined ends with the break marker.
void AssembleUngrouped(LineCursor& at, std::string& datav) {
  if (!Contains(kBreakMarker, at.Value())) return;
  std::string piece;
  do {
    at.Skip(1);
    piece = TRIM(at.Value());
    datav += piece;
  } while (EndsWith(piece, kBreakMarker) && !at.Eof());
  datav = STRTRAN(datav, kBreakMarker, "");
}

// One author address from the current line: assembled and stored; then one
// line on unless the scan stands on an "RP " line.
void AuthorAddress(Runtime& rt, LineCursor& at, int64_t n, const std::string& vnr,
                   AddressBuffer& out, PublicationNames& names) {
  std::string datav = TRIM(at.Value());
  if (Contains("[", datav)) {
    AssembleGrouped(rt, at, datav, vnr, n, names);
  } else {
    AssembleUngrouped(at, datav);
  }
  out.Add(LTRIM(datav), n);
  if (!Contains("RP ", at.Tag())) at.Skip(1);
}

// The "C1 " block: one address per line, numbered from 1.
void AuthorAddressBlock(Runtime& rt, LineCursor& at, const std::string& vnr, AddressBuffer& out,
                        PublicationNames& names) {
  int64_t n = 1;
  AuthorAddress(rt, at, n, vnr, out, names);
  while (at.TagIs(kContinuation) && !at.Eof()) AuthorAddress(rt, at, ++n, vnr, out, names);
}

// A repeated country at the end ("..., Singapore, Singapore") is given once;
// Luxembourg keeps both parts.
std::string DropRepeatedCountry(const std::string& datav) {
  const int64_t comma = RAT(",", datav);
  const std::string vcountry = LTRIM(SUBSTR(datav, comma + 1));
  const std::string vcountry2 = SUBSTR(datav, comma - LEN(vcountry), LEN(vcountry));
  if (ExactEq(vcountry, vcountry2) && !Contains("LUXEMB", UPPER(vcountry))) {
    return TRIM(SUBSTR(datav, 1, comma - (LEN(vcountry) + 1))) + " " + vcountry;
  }
  return datav;
}

// The "RP " block: the reprint address, stored with number 999.
void ReprintAddress(LineCursor& at, AddressBuffer& out) {
  std::string datav = TRIM(at.Value());
  at.Skip(1);
  while (LooseEq(at.Tag(), "  ") && !at.Eof()) {
    if (!EndsWith(datav, kBreakMarker)) datav.push_back(' ');
    datav += TRIM(at.Value());
    at.Skip(1);
  }
  datav = STRTRAN(datav, kBreakMarker, "");
  if (Contains(")", datav)) datav = SUBSTR(datav, AT(")", datav) + 3);
  datav = DropRepeatedCountry(datav);
  if (LooseGt(TRIM(datav), " ")) out.Add(datav, 999);
}

// The address stage's visit of the line table, one turn of its loop per
// Step: addresses into cs (work area 5), author links through CSAU.
class AddressScan {
 public:
  AddressScan(Runtime& rt, LineWindow& window) : rt_(rt), at_(window), keys_(rt.db) {
    at_.PastFirstTag("PT ");
    vnr_ = keys_.Current();
    const int area = rt.db.current_area();
    names_.SurveyNames(rt.db);
    rt.db.DBSELECTAREA(area);
  }

  bool done() const { return at_.Eof(); }
  int64_t pos() const { return at_.pos(); }

  void Step() {
    const std::string tag = at_.Tag();
    if (Contains("PT ", tag)) {
      addresses_.Flush(rt_.db, vnr_);
      vnr_ = keys_.Next();
      at_.Skip(1);
    } else if (Contains("C1 ", tag)) {
      AuthorAddressBlock(rt_, at_, vnr_, addresses_, names_);
    } else if (Contains("RP ", tag)) {
      ReprintAddress(at_, addresses_);
    } else {
      at_.Skip(1);
    }
  }

  // Stores the addresses of the last publication.
  void Finish() { addresses_.Flush(rt_.db, vnr_); }

 private:
  Runtime& rt_;
  LineCursor at_;
  CoreKeys keys_;
  std::string vnr_;
  AddressBuffer addresses_;
  PublicationNames names_;
};

// --- Cited references ------------------------------------------------------------

// The cited source of a reference: normally its third comma-separated part;
// the part after the year for a reference that begins with its year; a
// trailing year removed; "PATENT" for a number.
std::string ReferenceSource(const std::string& t) {
  if (!Contains(",", t)) return "";
  std::string rest = SUBSTR(t, AT(",", t) + 2);
  std::string yearsource;
  const std::string head = SUBSTR(t, 1, 2);
  if (ExactEq(head, "19") || ExactEq(head, "20")) {
    yearsource = Contains(",", rest) ? SUBSTR(rest, 1, AT(",", rest) - 1) : rest;
  }
  if (Contains(",", rest)) {
    rest = SUBSTR(rest, AT(",", rest) + 2);
    if (Contains(",", rest)) rest = SUBSTR(rest, 1, AT(",", rest) - 1);
  } else {
    rest = " ";
  }
  std::string source = TRIM(LooseGt(yearsource, " ") ? yearsource : rest);
  const Number zero = Number::Int(0);
  if (NumGt(VAL(SUBSTR(source, -4)), zero)) {
    source =
        NumGt(VAL(source), zero) ? std::string("PATENT") : TRIM(SUBSTR(source, 1, LEN(source) - 4));
  }
  return source;
}

struct Reference {
  std::string text;
  std::string doi;
};

// Reads one reference from the current line: a cut line is joined with the
// lines after it (their leading blanks dropped) for as long as the line just
// joined ends with the break marker; the DOI part is split off, taking the
// next line when the reference ends with ", DOI".
Reference ReadReference(LineCursor& at) {
  Reference r{TRIM(at.Value()), " "};
  if (Contains(kBreakMarker, r.text)) {
    std::string piece;
    do {
      at.Skip(1);
      piece = LTRIM(TRIM(at.Value()));
      r.text += piece;
    } while (EndsWith(piece, kBreakMarker) && !at.Eof());
    r.text = STRTRAN(r.text, kBreakMarker, "");
  }
  if (Contains(", DOI", r.text)) {
    if (RAT(", DOI", r.text) == LEN(r.text) - 4) {
      at.Skip(1);
      r.text += " " + LTRIM(TRIM(at.Value()));
    }
    const int64_t at_doi = AT(", DOI", r.text);
    r.doi = SUBSTR(r.text, at_doi + 2);
    r.text = SUBSTR(r.text, 1, at_doi - 1);
  }
  return r;
}

// Appends one reference to cr (work area 6) and selects work area 1 again.
// The first author, the cited year and the source's cut at a run of three
// blanks are taken from the texts as stored (cr 254 wide holding at most
// 90 characters, journalcr 40), and a reference whose stored text is empty
// or begins below the blank is not appended: the table ends as the
// second visit of every record and the pack would leave it.
void StoreReference(WorkAreas& db, const Reference& r, const std::string& vnr) {
  const std::string cr = Fit(SUBSTR(r.text, 1, 90), 254);
  if (LooseLt(TRIM(cr), " ")) return;
  std::string journal = Fit(SUBSTR(ReferenceSource(r.text), 1, 40), 40);
  if (Contains("   ", journal)) journal = SUBSTR(journal, 1, AT("   ", journal));
  db.DBSELECTAREA(6);
  db.DBAPPEND();
  db.Put("cr", cr);
  db.Put("journalcr", journal);
  db.Put("nr", vnr);
  db.Put("doi", SUBSTR(r.doi, 1, 90));
  if (Contains(",", cr)) {
    const int64_t comma = AT(",", cr);
    db.Put("rau", SUBSTR(cr, 1, comma - 1));
    const Number y = VAL(SUBSTR(cr, comma + 2, 4));
    if (NumGt(y, Number::Int(0))) db.Put("rpy", y);
  }
  db.DBSELECTAREA(1);
}


// The "CR " block: one reference per line. Ends one line back from the first
// line after the block, since the scan moves one line on after every case.
void ReferenceBlock(WorkAreas& db, LineCursor& at, const std::string& vnr) {
  StoreReference(db, ReadReference(at), vnr);
  at.Skip(1);
  while (at.TagIs(kContinuation) && !at.Eof()) {
    StoreReference(db, ReadReference(at), vnr);
    at.Skip(1);
  }
  at.Skip(-1);
}

// The cited-reference stage's visit of the line table, one turn of its loop
// per Step: references into cr (work area 6).
class ReferenceScan {
 public:
  ReferenceScan(WorkAreas& db, LineWindow& window) : db_(db), at_(window), keys_(db) {
    at_.PastFirstTag("PT ");
    vnr_ = keys_.Current();
  }

  bool done() const { return at_.Eof(); }
  int64_t pos() const { return at_.pos(); }

  void Step() {
    const std::string tag = at_.Tag();
    if (Contains("PT ", tag)) {
      vnr_ = keys_.Next();
    } else if (Contains("CR ", tag)) {
      ReferenceBlock(db_, at_, vnr_);
    }
    if (!at_.Eof()) at_.Skip(1);
  }

 private:
  WorkAreas& db_;
  LineCursor at_;
  CoreKeys keys_;
  std::string vnr_;
};

// Both visits over one read of the line table: the scan further back moves
// next, and the lines behind both are dropped, so the window holds about
// one publication's lines.
void ScanAddressesAndReferences(Runtime& rt) {
  LineWindow window(rt.db);
  AddressScan addresses(rt, window);
  ReferenceScan references(rt.db, window);
  while (!addresses.done() || !references.done()) {
    const bool addresses_next =
        !addresses.done() && (references.done() || addresses.pos() <= references.pos());
    if (addresses_next) {
      addresses.Step();
    } else {
      references.Step();
    }
    window.DropBefore(std::min(addresses.pos(), references.pos()));
  }
  addresses.Finish();
}

// Opens the tables of both stages: the line table, core, cs, csau and cr
// emptied, af and au with the indexes that CSAU searches.
void OpenAddressAndReferenceTables(WorkAreas& db) {
  db.DBSELECTAREA(1);
  db.DBUSEAREA("data");
  db.DBSELECTAREA(2);
  db.DBUSEAREA("core");
  db.DBSELECTAREA(5);
  OpenEmpty(db, "cs");
  db.DBSELECTAREA(3);
  OpenEmpty(db, "csau");
  db.DBSELECTAREA(6);
  OpenEmpty(db, "cr");
  db.DBSELECTAREA(8);
  db.DBUSEAREA("af");
  db.DBCREATEINDEX("au8", "au");
  db.DBSELECTAREA(9);
  db.DBUSEAREA("au");
  db.DBCREATEINDEX("au9", "upper(au)");
}

// The address stage also stores the cited references, in the same walk of
// the line table.
void AddressPass(Runtime& rt) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.settings.exclusive = true;
  OpenAddressAndReferenceTables(rt.db);
  ScanAddressesAndReferences(rt);
  ClearAll(rt);
}

// The cited references were stored in the address stage's walk; what
// remains of their stage is its screen.
void ReferencePass(Runtime& rt) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.settings.exclusive = true;
}

// --- Keyword, category and reference-string tables -------------------------------

// Splits the list `v` at "; " into records of the table in work area 1.
void SplitList(WorkAreas& db, std::string v, const std::string& vnr, const char* item_field,
               const char* number_field) {
  if (!LooseGt(TRIM(v), " ")) return;
  const std::string key = SUBSTR(vnr, 1, 8);
  auto append = [&](const std::string& item, int64_t k) {
    db.DBAPPEND();
    db.Put("nr", key);
    db.Put(item_field, item);
    db.Put(number_field, Number::Int(k));
  };
  if (!Contains(";", v)) {
    append(TRIM(v), 1);
    return;
  }
  int64_t k = 0;
  while (Contains(";", v)) {
    const int64_t at = AT(";", v);
    append(SUBSTR(v, 1, at - 1), ++k);
    v = SUBSTR(v, at + 2);
  }
  if (LooseGt(TRIM(v), " ")) append(v, ++k);
}

// Fills the table open in work area 1 from the list field of every core
// record (core opened in work area 2).
void SplitMember(WorkAreas& db, const char* source_field, const char* item_field,
                 const char* number_field) {
  db.DBSELECTAREA(2);
  db.DBUSEAREA("core");
  while (!db.Eof()) {
    const std::string v = db.Str(source_field);
    const std::string vnr = db.Str("nr");
    db.DBSELECTAREA(1);
    SplitList(db, v, vnr, item_field, number_field);
    db.DBSELECTAREA(2);
    db.DBSKIP(1);
  }
  db.DBSELECTAREA(1);
}

// A table with the structure of au, open in work area 1.
void CopyOfAuStructure(Runtime& rt, const std::string& table) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(1);
  db.DBUSEAREA("au");
  rt.files.FERASE(table + ".dbf");
  db.DBCOPYSTRUCT(table);
  db.DBUSEAREA(table);
}

// wc: au's structure with its second field renamed WC (width 60) and its
// third WCNR, open in work area 1.
void CategoryListTable(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(1);
  db.DBUSEAREA("au");
  rt.files.FERASE("sc.dbf");
  rt.files.FERASE("temp.dbf");
  db.DBCOPYXSTRUCT("temp");
  db.DBUSEAREA("temp");
  db.DBGOTO(2);
  db.Put("FIELD_NAME", "WC");
  db.Put("FIELD_LEN", Number::Int(60));
  db.DBSKIP(1);
  db.Put("FIELD_NAME", "WCNR");
  db.DBCREATE("wc", "temp");
}

// The short reference string of the current core record (work area 1); au
// with its index "nr" in work area 2.
std::string ReferenceString(WorkAreas& db) {
  const std::string vnr = db.Str("nr");
  db.DBSELECTAREA(2);
  db.DBSEEK(vnr);
  std::string a;
  while (ExactEq(db.Str("nr"), vnr) && !db.Eof()) {
    if (NumEq(db.Num("aunr"), Number::Int(1))) a = STRTRAN(db.Str("au"), ",", "");
    db.DBSKIP(1);
  }
  db.DBSELECTAREA(1);
  return TRIM(a) + ", " + TRIM(db.Str("py")) + ", " + TRIM(UPPER(db.Str("j9"))) + ", V" +
         TRIM(db.Str("vl")) + ", P" + TRIM(db.Str("bp"));
}

void ListTables(Runtime& rt) {
  WorkAreas& db = rt.db;
  CopyOfAuStructure(rt, "de");
  SplitMember(db, "de", "au", "aunr");
  CopyOfAuStructure(rt, "id");
  SplitMember(db, "id", "au", "aunr");
  CategoryListTable(rt);
  SplitMember(db, "wc", "wc", "wcnr");
  db.DBCLOSEALL();

  db.DBSELECTAREA(1);
  db.DBUSEAREA("core");
  db.DBSELECTAREA(2);
  db.DBUSEAREA("au");
  db.DBCREATEINDEX("nr", "nr");
  db.DBSELECTAREA(1);
  while (!db.Eof()) {
    db.Put("cr", ReferenceString(db));
    db.DBSKIP(1);
  }
  rt.files.EraseMatching("*.ntx");
  db.DBCLOSEALL();
}

// --- Abstract export ---------------------------------------------------------------

// Copies "temp.txt" without its first two bytes (the empty first line of
// the capture) into "abstract.txt", every other byte unchanged.
void CopyAbstracts(RawFiles& files) {
  constexpr int64_t kPiece = 64 * 1024;
  const int in = files.FOPEN("temp.txt");
  files.FERASE("abstract.txt");
  const int out = files.FCREATE("abstract.txt");
  std::string buf(kPiece, ' ');
  int64_t skip = 2;
  while (true) {
    const int64_t n = files.FREAD(in, buf, kPiece);
    if (n <= 0) break;
    const int64_t from = std::min(skip, n);
    skip -= from;
    if (n > from) files.FWRITE(out, std::string_view(buf).substr(from, n - from));
  }
  files.FCLOSE(in);
  files.FCLOSE(out);
}

void AbstractExport(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBCLOSEALL();
  db.DBUSEAREA("core");
  db.DBGOTOP();
  rt.files.FERASE("temp.txt");
  rt.out.SetPrinterFile("temp.txt");
  rt.out.SetPrinter(true);
  while (!db.Eof()) {
    const std::string ab = TRIM(db.Str("ab"));
    if (LooseGt(ab, " ")) rt.out.QOUT(db.Str("nr") + "| " + ab);
    db.DBSKIP(1);
  }
  rt.out.SetPrinter(false);
  rt.out.SetPrinterFile("");
  CopyAbstracts(rt.files);
}

}  // namespace

}  // namespace wos
