// Addresses and author links.
#include "app/import_addresses.h"

#include <algorithm>
#include <vector>

#include "app/csau.h"
#include "app/import_areas.h"
#include "app/import_references.h"
#include "app/line_window.h"
#include "app/reprint_author.h"

namespace wos::isi {

Address MakeAddress(const std::string& text, int64_t csnr, size_t cs_width,
                    size_t country_width) {
  Address a{Fit(text, cs_width), "", csnr};
  a.country = Fit(LTRIM(SUBSTR(a.cs, RAT(",", a.cs) + 1)), country_width);
  const std::string country = TRIM(a.country);
  if (EndsWith(country, ".")) a.country = Fit(SUBSTR(country, 1, LEN(country) - 1), country_width);
  const std::string address = TRIM(a.cs);
  if (EndsWith(address, ".")) a.cs = Fit(SUBSTR(address, 1, LEN(address) - 1), cs_width);
  if (Contains("USA", a.country)) {
    a.country = Fit("USA", country_width);
  } else if (ExactEq(SUBSTR(a.country, 3, 1), " ") &&
             NumGt(VAL(SUBSTR(a.country, 4, 5)), Number::Int(0))) {
    a.country = Fit("USA", country_width);
  }
  return a;
}

std::string DropRepeatedCountry(const std::string& datav) {
  const int64_t comma = RAT(",", datav);
  const std::string vcountry = LTRIM(SUBSTR(datav, comma + 1));
  const std::string vcountry2 = SUBSTR(datav, comma - LEN(vcountry), LEN(vcountry));
  if (ExactEq(vcountry, vcountry2) && !Contains("LUXEMB", UPPER(vcountry))) {
    return TRIM(SUBSTR(datav, 1, comma - (LEN(vcountry) + 1))) + " " + vcountry;
  }
  return datav;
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

namespace {


// The addresses of the publication being scanned. They reach cs when the
// publication ends: its countries derived, the reprint addresses that
// repeat one of its author addresses dropped (same country, and the part
// between the author address's last two commas contained in it), empty
// addresses dropped. The records of one publication stand together in the
// order of the key index, so nothing else decides what is dropped; the
// table then holds exactly what marking and packing would leave of it.
// A second writer of the import (`feed`) gets the kept addresses whole,
// with the country of the whole text.
class AddressBuffer {
 public:
  explicit AddressBuffer(ImportRecords* feed) : feed_(feed) {}

  void Add(const std::string& text, int64_t csnr) {
    rows_.push_back(MakeAddress(text, csnr));
    if (feed_ != nullptr) whole_.push_back(MakeAddress(text, csnr, kWhole, kWhole));
  }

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
    db.DBSELECTAREA(kAreaCs);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (dropped[i] || LooseLt(TRIM(rows_[i].cs), " ")) continue;
      db.DBAPPEND();
      db.Put("nr", vnr);
      db.Put("csnr", Number::Int(rows_[i].csnr));
      db.Put("cs", rows_[i].cs);
      db.Put("country", rows_[i].country);
      if (feed_ != nullptr) {
        const Address& w = whole_[i];
        FeedRecord(*feed_, "cs", {TRIM(vnr), std::to_string(w.csnr), w.cs, w.country});
      }
    }
    rows_.clear();
    whole_.clear();
    db.DBSELECTAREA(kAreaLines);
  }

 private:
  ImportRecords* feed_;
  std::vector<Address> rows_;
  std::vector<Address> whole_;  // the same addresses whole, when fed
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
  db.DBSELECTAREA(kAreaLines);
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
  datav = DropReprintAuthor(datav);
  datav = DropRepeatedCountry(datav);
  if (LooseGt(TRIM(datav), " ")) out.Add(datav, 999);
}

// The indexes that CSAU searches: af's full names, au's short names.
void MakeNameIndexes(WorkAreas& db) {
  db.DBSELECTAREA(kAreaAfByName);
  db.DBCREATEINDEX("au8", "au");
  db.DBSELECTAREA(kAreaAuByName);
  db.DBCREATEINDEX("au9", "upper(au)");
}

// The address stage's visit of the line table, one turn of its loop per
// Step: addresses into cs (work area 5), author links through CSAU.
class AddressScan {
 public:
  AddressScan(Runtime& rt, LineWindow& window)
      : rt_(rt), at_(window), keys_(rt.db), addresses_(rt.import_records) {
    at_.PastFirstTag("PT ");
    vnr_ = keys_.Current();
    const int area = rt.db.current_area();
    names_.SurveyNames(rt.db);
    names_.IndexBeforeSearch(MakeNameIndexes);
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

// Both visits over one read of the line table: the scan further back moves
// next, and the lines behind both are dropped, so the window holds about
// one publication's lines.
void ScanAddressesAndReferences(Runtime& rt) {
  LineWindow window(rt.db);
  AddressScan addresses(rt, window);
  ReferenceScan references(rt.db, window, rt.import_records);
  rt.Stage("Addresses and cited references", window.phantom() - 1, "lines");
  while (!addresses.done() || !references.done()) {
    rt.Tick(std::min(addresses.pos(), references.pos()));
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
// emptied, af and au for CSAU (their indexes made when a search needs them).
void OpenAddressAndReferenceTables(WorkAreas& db) {
  db.DBSELECTAREA(kAreaLines);
  db.DBUSEAREA("data");
  db.DBSELECTAREA(kAreaCore);
  db.DBUSEAREA("core");
  db.DBSELECTAREA(kAreaCs);
  OpenEmpty(db, "cs");
  db.DBSELECTAREA(kAreaCsau);
  OpenEmpty(db, "csau");
  db.DBSELECTAREA(kAreaCr);
  OpenEmpty(db, "cr");
  db.DBSELECTAREA(kAreaAfByName);
  db.DBUSEAREA("af");
  db.DBSELECTAREA(kAreaAuByName);
  db.DBUSEAREA("au");
}

}  // namespace

// The address stage also stores the cited references, in the same walk of
// the line table.
void StoreAddressesAndReferences(Runtime& rt) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.settings.exclusive = true;
  OpenAddressAndReferenceTables(rt.db);
  ScanAddressesAndReferences(rt);
  ClearAll(rt);
}

}  // namespace wos::isi
