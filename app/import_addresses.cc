// Addresses and author links.
#include "app/import_addresses.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/csau.h"
#include "app/import_areas.h"
#include "app/import_references.h"
#include "app/line_window.h"
#include "app/reference_thread.h"
#include "app/reprint_author.h"

namespace wos::isi {

namespace {

// Fit(s, width) of the text held in `s`, in place.
void FitInPlace(std::string& s, size_t width) {
  if (width != kWhole) s.resize(width, ' ');
}

// The text of `s` without its trailing blanks, cut when it then ends with a
// full stop: the stop goes and the rest is fitted to `width` again.
void DropFinalStop(std::string& s, size_t width) {
  const size_t len = TrimmedLength(s);
  if (len == 0 || s[len - 1] != '.') return;
  s.resize(len - 1);
  FitInPlace(s, width);
}

}  // namespace

Address MakeAddress(const std::string& text, int64_t csnr, size_t cs_width,
                    size_t country_width) {
  Address a{Fit(text, cs_width), "", csnr};
  const std::string_view cs = a.cs;
  const size_t comma = cs.rfind(',');
  a.country = LTRIM(comma == std::string_view::npos ? cs : cs.substr(comma + 1));
  FitInPlace(a.country, country_width);
  DropFinalStop(a.country, country_width);
  DropFinalStop(a.cs, cs_width);
  const std::string_view country = a.country;
  // A US state and ZIP code: "XX 12345".
  if (Holds(country, "USA") || (country.size() >= 3 && country[2] == ' ' &&
                                NumGt(VAL(country.substr(3, 5)), Number::Int(0)))) {
    a.country.assign("USA");
    FitInPlace(a.country, country_width);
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
  // cs must be open in work area 5.
  AddressBuffer(WorkAreas& db, ImportRecords* feed)
      : feed_(feed),
        nr_(db, kAreaCs, "nr"),
        csnr_(db, kAreaCs, "csnr"),
        cs_(db, kAreaCs, "cs"),
        country_(db, kAreaCs, "country") {}

  void Add(const std::string& text, int64_t csnr) {
    rows_.push_back(MakeAddress(text, csnr));
    if (feed_ != nullptr) whole_.push_back(MakeAddress(text, csnr, kWhole, kWhole));
  }

  // Appends the kept addresses to cs (work area 5) and selects work area 1.
  void Flush(WorkAreas& db, const std::string& vnr) {
    if (rows_.empty()) return;
    dropped_.assign(rows_.size(), false);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].csnr == 999) continue;
      // The part between the address's last two commas.
      std::string_view part = rows_[i].cs;
      const size_t last = part.rfind(',');
      part = last == std::string_view::npos ? std::string_view() : part.substr(0, last);
      if (const size_t before = part.rfind(','); before != std::string_view::npos) {
        part = part.substr(before + 1);
      }
      if (part.empty()) continue;  // an empty part is contained in nothing
      const std::string_view ctry = Trimmed(rows_[i].country);
      for (size_t k = i + 1; k < rows_.size(); ++k) {
        if (rows_[k].csnr == 999 && Holds(rows_[k].cs, part) &&
            Trimmed(rows_[k].country) == ctry) {
          dropped_[k] = true;
        }
      }
    }
    db.DBSELECTAREA(kAreaCs);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (dropped_[i] || LooseLt(Trimmed(rows_[i].cs), " ")) continue;
      db.DBAPPEND();
      nr_.Put(db, vnr);
      csnr_.Put(db, Number::Int(rows_[i].csnr));
      cs_.Put(db, rows_[i].cs);
      country_.Put(db, rows_[i].country);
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
  FieldSlot nr_, csnr_, cs_, country_;
  std::vector<Address> rows_;
  std::vector<Address> whole_;  // the same addresses whole, when fed
  std::vector<bool> dropped_;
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
  if (!Holds(at.Tag(), "RP ")) at.Skip(1);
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
      : rt_(rt), at_(window), keys_(rt.db), addresses_(rt.db, rt.import_records) {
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
    const std::string_view tag = at_.Tag();
    if (Holds(tag, "PT ")) {
      addresses_.Flush(rt_.db, vnr_);
      keys_.Next();
      vnr_ = keys_.Current();
      at_.Skip(1);
    } else if (Holds(tag, "C1 ")) {
      AuthorAddressBlock(rt_, at_, vnr_, addresses_, names_);
    } else if (Holds(tag, "RP ")) {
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

// Opens cr emptied in work area 6 (the current area is kept).
void OpenReferences(WorkAreas& db) {
  const int area = db.current_area();
  db.DBSELECTAREA(kAreaCr);
  OpenEmpty(db, "cr");
  db.DBSELECTAREA(area);
}

// The cited-reference scan alone over a window of its own.
void ScanReferences(Runtime& rt) {
  LineWindow window(rt.db);
  ReferenceScan references(rt.db, window, rt.import_records);
  while (!references.done()) {
    references.Step();
    window.DropBefore(references.pos());
  }
}

// Both visits over one read of the line table: the scan further back moves
// next, and the lines behind both are dropped, so the window holds about
// one publication's lines. The references are left out when the line stage
// stored them; with `beside` they are stored on their own thread (or, when
// it gives up, after the addresses).
void ScanAddressesAndReferences(Runtime& rt, bool references_stored, ReferenceThread* beside) {
  LineWindow window(rt.db);
  if (beside != nullptr && !beside->StartBeside(window)) {
    beside = nullptr;
    OpenReferences(rt.db);
  }
  AddressScan addresses(rt, window);
  std::optional<ReferenceScan> references;
  if (!references_stored && beside == nullptr) {
    references.emplace(rt.db, window, rt.import_records);
  }
  const auto references_done = [&] { return !references || references->done(); };
  const auto references_pos = [&] { return references ? references->pos() : window.phantom(); };
  rt.Stage("Addresses and cited references", window.phantom() - 1, "lines");
  while (!addresses.done() || !references_done()) {
    rt.Tick(std::min(addresses.pos(), references_pos()));
    const bool addresses_next =
        !addresses.done() && (references_done() || addresses.pos() <= references_pos());
    if (addresses_next) {
      addresses.Step();
    } else {
      references->Step();
    }
    window.DropBefore(std::min(addresses.pos(), references_pos()));
  }
  addresses.Finish();
  if (beside != nullptr && !beside->Finish()) {
    OpenReferences(rt.db);
    ScanReferences(rt);
  }
}

// Opens the tables of both stages: the line table, core, cs, csau and cr
// emptied (cr kept when the line stage stored the references, and in a
// store of `beside`'s when there is one), af and au for CSAU (their
// indexes made when a search needs them).
void OpenAddressAndReferenceTables(Runtime& rt, bool references_stored,
                                   std::optional<ReferenceThread>* beside) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(kAreaLines);
  db.DBUSEAREA("data");
  db.DBSELECTAREA(kAreaCore);
  db.DBUSEAREA("core");
  db.DBSELECTAREA(kAreaCs);
  OpenEmpty(db, "cs");
  db.DBSELECTAREA(kAreaCsau);
  OpenEmpty(db, "csau");
  // With one thread to spare (more go beside the line stage) and nothing
  // else taking the references as they are stored, cr has a thread of its
  // own.
  if (!references_stored && rt.import_records == nullptr && ThreadsOf(rt.Options()) == 2) {
    beside->emplace(rt, ReferenceThread::Beside::kAddressScan);
    if (!(*beside)->ok()) beside->reset();
  }
  if (!references_stored && !*beside) {
    db.DBSELECTAREA(kAreaCr);
    OpenEmpty(db, "cr");
  }
  db.DBSELECTAREA(kAreaAfByName);
  db.DBUSEAREA("af");
  db.DBSELECTAREA(kAreaAuByName);
  db.DBUSEAREA("au");
}

}  // namespace

// The address stage also stores the cited references, in the same walk of
// the line table, unless the line stage stored them.
void StoreAddressesAndReferences(Runtime& rt, bool references_stored) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.settings.exclusive = true;
  std::optional<ReferenceThread> beside;
  OpenAddressAndReferenceTables(rt, references_stored, &beside);
  ScanAddressesAndReferences(rt, references_stored, beside ? &*beside : nullptr);
  ClearAll(rt);
}

}  // namespace wos::isi
