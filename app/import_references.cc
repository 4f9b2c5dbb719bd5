// Cited references.
#include "app/import_references.h"

#include "app/import_areas.h"

namespace wos::isi {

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

// Appends one reference to cr (work area 6) and selects work area 1 again.
// The first author, the cited year and the source's cut at a run of three
// blanks are taken from the texts as stored (cr 254 wide holding at most
// 90 characters, journalcr 40), and a reference whose stored text is empty
// or begins below the blank is not appended: the table ends as the
// second visit of every record and the pack would leave it. A second
// writer of the import (`feed`) gets the reference whole.
void StoreReference(WorkAreas& db, const Reference& r, const std::string& vnr,
                    ImportRecords* feed) {
  const std::string cr = Fit(SUBSTR(r.text, 1, 90), 254);
  if (LooseLt(TRIM(cr), " ")) return;
  const std::string source = ReferenceSource(r.text);
  std::string journal = Fit(SUBSTR(source, 1, 40), 40);
  if (Contains("   ", journal)) journal = SUBSTR(journal, 1, AT("   ", journal));
  db.DBSELECTAREA(kAreaCr);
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
  db.DBSELECTAREA(kAreaLines);
  if (feed != nullptr) FeedReference(*feed, r, source, vnr);
}


// The "CR " block: one reference per line. Ends one line back from the first
// line after the block, since the scan moves one line on after every case.
void ReferenceBlock(WorkAreas& db, LineCursor& at, const std::string& vnr, ImportRecords* feed) {
  StoreReference(db, ReadReference(at), vnr, feed);
  at.Skip(1);
  while (at.TagIs(kContinuation) && !at.Eof()) {
    StoreReference(db, ReadReference(at), vnr, feed);
    at.Skip(1);
  }
  at.Skip(-1);
}

}  // namespace

void ReferenceScan::Step() {
  const std::string tag = at_.Tag();
  if (Contains("PT ", tag)) {
    vnr_ = keys_.Next();
  } else if (Contains("CR ", tag)) {
    ReferenceBlock(db_, at_, vnr_, feed_);
  }
  if (!at_.Eof()) at_.Skip(1);
}

void ClearForReferences(Runtime& rt) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.settings.exclusive = true;
}

}  // namespace wos::isi
