// Cited references.
#include "app/import_references.h"

#include "app/import_areas.h"

namespace wos::isi {

namespace {

// SUBSTR(s, i + 1): the text from index `i` on ("" past the end).
std::string_view From(std::string_view s, size_t i) {
  return i < s.size() ? s.substr(i) : std::string_view();
}

}  // namespace

std::string ReferenceSource(std::string_view t) {
  const size_t comma = t.find(',');
  if (comma == std::string_view::npos) return "";
  std::string_view rest = From(t, comma + 2);
  std::string_view yearsource;
  if (t.starts_with("19") || t.starts_with("20")) yearsource = rest.substr(0, rest.find(','));
  if (const size_t next = rest.find(','); next != std::string_view::npos) {
    rest = From(rest, next + 2);
    rest = rest.substr(0, rest.find(','));
  } else {
    rest = " ";
  }
  std::string_view source = Trimmed(LooseGt(yearsource, " ") ? yearsource : rest);
  const Number zero = Number::Int(0);
  const size_t len = source.size();
  if (NumGt(VAL(source.substr(len >= 4 ? len - 4 : 0)), zero)) {
    if (NumGt(VAL(source), zero)) return "PATENT";
    source = Trimmed(source.substr(0, len > 4 ? len - 4 : 0));
  }
  return std::string(source);
}

void ReadReference(LineCursor& at, Reference* r) {
  std::string& text = r->text;
  text.assign(Trimmed(at.ValueView()));
  r->doi.assign(" ");
  // (The marker's first byte is rare: a search for it beats a general one.)
  if (std::string_view(text).find(kBreakMarker) != std::string_view::npos) {
    std::string piece;
    do {
      at.Skip(1);
      piece = LTRIM(Trimmed(at.ValueView()));
      text += piece;
    } while (EndsWith(piece, kBreakMarker) && !at.Eof());
    text = STRTRAN(text, kBreakMarker, "");
  }
  const size_t doi = text.find(", DOI");
  if (doi == std::string::npos) return;
  if (EndsWith(text, ", DOI")) {
    at.Skip(1);
    text += ' ';
    text += LTRIM(Trimmed(at.ValueView()));
  }
  r->doi.assign(text, doi + 2);
  text.resize(doi);
}

Reference ReadReference(LineCursor& at) {
  Reference r;
  ReadReference(at, &r);
  return r;
}

namespace {

// The reference whole: its text and DOI uncut, the first author, year and
// source taken from the whole text.
void FeedReference(ImportRecords& feed, const Reference& r, std::string journal,
                   const std::string& vnr) {
  if (Contains("   ", journal)) journal = SUBSTR(journal, 1, AT("   ", journal));
  std::string rau;
  std::string rpy;
  if (Contains(",", r.text)) {
    const int64_t comma = AT(",", r.text);
    rau = SUBSTR(r.text, 1, comma - 1);
    const Number y = VAL(SUBSTR(r.text, comma + 2, 4));
    if (NumGt(y, Number::Int(0))) rpy = RecordNumber(y);
  }
  FeedRecord(feed, "cr", {TRIM(vnr), r.text, rau, rpy, journal, r.doi});
}

}  // namespace

ReferenceScan::Fields::Fields(WorkAreas& db)
    : cr(db, kAreaCr, "cr"),
      journalcr(db, kAreaCr, "journalcr"),
      nr(db, kAreaCr, "nr"),
      doi(db, kAreaCr, "doi"),
      rau(db, kAreaCr, "rau"),
      rpy(db, kAreaCr, "rpy") {}

ReferenceScan::ReferenceScan(WorkAreas& db, LineWindow& window, ImportRecords* feed)
    : db_(db), feed_(feed), at_(window), keys_(db), fields_(db) {
  at_.PastFirstTag("PT ");
}

ReferenceScan::ReferenceScan(WorkAreas& db, LineWindow& window, LineFeed& keys)
    : db_(db), feed_(nullptr), at_(window), keys_(keys), fields_(db) {
  at_.PastFirstTag("PT ");
  const bool all = fields_.cr.pos() > 0 && fields_.journalcr.pos() > 0 && fields_.nr.pos() > 0 &&
                   fields_.doi.pos() > 0 && fields_.rau.pos() > 0 && fields_.rpy.pos() > 0;
  if (all) block_.emplace(db, kAreaCr);
  if (block_ && !block_->ok()) block_.reset();
}

void ReferenceScan::Finish() {
  if (block_) block_->AppendTo(db_);
}

bool ReferenceScan::StoreInBlock(std::string_view vnr, std::string_view doi,
                                 std::string_view stored) {
  RecordBlock& block = *block_;
  block.Add();
  bool ok = block.PutText(fields_.cr.pos(), cr_) &&
            block.PutText(fields_.journalcr.pos(), journal_) &&
            block.PutText(fields_.nr.pos(), vnr) && block.PutText(fields_.doi.pos(), doi);
  if (const size_t comma = stored.find(','); ok && comma != std::string_view::npos) {
    const std::string_view cr = cr_;
    ok = block.PutText(fields_.rau.pos(), cr.substr(0, comma));
    const Number y = VAL(cr.substr(comma + 2, 4));
    if (ok && NumGt(y, Number::Int(0))) ok = block.PutNumber(fields_.rpy.pos(), y);
  }
  if (!ok) {
    block.Drop();
    block.AppendTo(db_);  // the records before it go first
    return false;
  }
  if (block.Full()) block.AppendTo(db_);
  return true;
}

// Appends the reference read to cr (work area 6) and selects work area 1
// again. The first author, the cited year and the source's cut at a run of
// three blanks are taken from the texts as stored (cr 254 wide holding at
// most 90 characters, journalcr 40), and a reference whose stored text is
// empty or begins below the blank is not appended: the table ends as the
// second visit of every record and the pack would leave it. A second
// writer of the import (`feed`) gets the reference whole.
void ReferenceScan::Store() {
  const Reference& r = reference_;
  const std::string_view stored = std::string_view(r.text).substr(0, 90);
  if (LooseLt(Trimmed(stored), " ")) return;
  const std::string source = ReferenceSource(r.text);
  journal_.assign(std::string_view(source).substr(0, 40));
  journal_.resize(40, ' ');
  if (const size_t run = journal_.find("   "); run != std::string::npos) journal_.resize(run + 1);
  cr_.assign(stored);
  cr_.resize(254, ' ');
  const std::string& vnr = keys_.Current();
  const std::string_view doi = std::string_view(r.doi).substr(0, 90);
  if (block_ && StoreInBlock(vnr, doi, stored)) return;
  db_.DBSELECTAREA(kAreaCr);
  db_.DBAPPEND();
  fields_.cr.Put(db_, cr_);
  fields_.journalcr.Put(db_, journal_);
  fields_.nr.Put(db_, vnr);
  fields_.doi.Put(db_, doi);
  if (const size_t comma = stored.find(','); comma != std::string_view::npos) {
    const std::string_view cr = cr_;
    fields_.rau.Put(db_, cr.substr(0, comma));
    const Number y = VAL(cr.substr(comma + 2, 4));
    if (NumGt(y, Number::Int(0))) fields_.rpy.Put(db_, y);
  }
  db_.DBSELECTAREA(kAreaLines);
  if (feed_ != nullptr) FeedReference(*feed_, r, source, vnr);
}

// The "CR " block: one reference per line. Ends one line back from the first
// line after the block, since the scan moves one line on after every case.
void ReferenceScan::Block() {
  ReadReference(at_, &reference_);
  Store();
  at_.Skip(1);
  while (at_.TagIs(kContinuation) && !at_.Eof()) {
    ReadReference(at_, &reference_);
    Store();
    at_.Skip(1);
  }
  at_.Skip(-1);
}

void ReferenceScan::Step() {
  const std::string_view tag = at_.Tag();
  if (Holds(tag, "PT ")) {
    keys_.Next();
  } else if (Holds(tag, "CR ")) {
    Block();
  }
  if (!at_.Eof()) at_.Skip(1);
}

void ClearForReferences(Runtime& rt) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.settings.exclusive = true;
}

}  // namespace wos::isi
