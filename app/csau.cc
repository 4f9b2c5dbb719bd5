// CSAU: links the authors of one bracketed author group to an address.
//
// Work areas (kept open by the address stage):
//   3  csau  the links, appended here (opened when not open there)
//   8  af    full names, controlling index "au8" on au
//   9  au    short names, controlling index "au9" on upper(au)
//
// Each name of the group is sought in af; every af record with exactly that
// name that belongs to the publication gives a link. A name that af lacks is
// sought in au as "SURNAME, XY" (upper case), and at most the first record
// found there is linked, because the visit goes on in af, where the failed
// search left the end position.
#include "app/csau.h"

#include <algorithm>
#include <string_view>

#include "app/import_areas.h"

namespace wos {

namespace {

// The width of af's names, and so of the keys of its index on them.
constexpr size_t kNameWidth = 80;

// The steps of CSAU, as the "Called from" lines of an error report give them.
constexpr int kStepOpenLinks = 1;  // csau opened in its work area
constexpr int kStepLinkNames = 3;  // the names of the group sought and linked
constexpr int kStepBackToCs = 4;   // cs current again for the address stage

// The short form of a name for the search in au: upper case, the surname,
// ", " and the two characters after it (the first three characters when
// the name has no ", ").
std::string ShortName(const std::string& name) {
  std::string upper = UPPER(TRIM(name));
  return SUBSTR(upper, 1, AT(", ", upper) + 3);
}

// Appends one link to csau (work area 3), and hands it to the second
// writer of the import when there is one.
void AppendLink(Runtime& rt, const std::string& vnr, int64_t n, const Number& afnr) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(isi::kAreaCsau);
  db.DBAPPEND();
  db.Put("csnr", Number::Int(n));
  db.Put("afnr", afnr);
  db.Put("nr", vnr);
  if (rt.import_records) {
    const std::string key = TRIM(vnr), a = RecordNumber(afnr), c = std::to_string(n);
    const std::string_view values[] = {key, a, c};
    rt.import_records->Record("csau", values);
  }
}

// The search in au of a name that af lacks; `name` is the full name.
void LinkShortName(Runtime& rt, const std::string& name, const std::string& vnr, int64_t n) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(isi::kAreaAuByName);
  const std::string wanted = ShortName(name);
  db.DBSEEK(wanted);
  const std::string key = TRIM(vnr);
  while (ExactEq(TRIM(db.Str("au")), TRIM(wanted)) && !db.Eof()) {
    if (ExactEq(TRIM(db.Str("nr")), key)) AppendLink(rt, vnr, n, db.Num("aunr"));
    db.DBSELECTAREA(isi::kAreaAfByName);
    db.DBSKIP(1);
  }
}

// Seeks the name among the full names (work area 8). When none begins with
// it, the short names make the one link they can and false is returned;
// otherwise work area 8 stands on the first full name found.
bool SeekFullName(Runtime& rt, const std::string& name, const std::string& vnr, int64_t n) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(isi::kAreaAfByName);
  db.DBSEEK(name);
  if (db.FOUND()) return true;
  LinkShortName(rt, name, vnr, n);
  return false;
}

// Seeks one name and links every matching record of the publication: the
// visit of every af record of exactly that name, in key order.
void LinkName(Runtime& rt, const std::string& name, const std::string& vnr, int64_t n) {
  WorkAreas& db = rt.db;
  if (!SeekFullName(rt, name, vnr, n)) return;
  const std::string wanted = TRIM(name);
  const std::string key = TRIM(vnr);
  while (ExactEq(TRIM(db.Str("au")), wanted) && !db.Eof()) {
    if (ExactEq(TRIM(db.Str("nr")), key)) AppendLink(rt, vnr, n, db.Num("aunr"));
    db.DBSELECTAREA(isi::kAreaAfByName);
    db.DBSKIP(1);
  }
}

// The same links from the publication's own names. The records of exactly
// one name form one run of equal keys, in record order, and the visit
// starts on it when the first key found is that name; the publication's
// records of that run are then its own records of that name, in record
// order. When the first key found is another name, nothing is linked.
//
// Without the search: when one of the publication's own names begins with
// the name (cut to the key's width), the search finds a key, and when no
// name holds a byte below the blank, a key that is the name itself filled
// with blanks sorts first among those that begin with it. So the links are
// the publication's records of exactly that name, whatever the other
// publications hold; only a name that none of its own names begins with
// needs the searches in af and au.
void LinkNameOfPublication(Runtime& rt, const std::string& name, const std::string& vnr, int64_t n,
                           PublicationNames& names) {
  WorkAreas& db = rt.db;
  if (names.blank_fill_sorts_first()) {
    const std::string_view prefix = std::string_view(name).substr(0, kNameWidth);
    const std::vector<PublicationNames::Name>& own = names.For(db, vnr);
    const bool found = std::any_of(own.begin(), own.end(), [prefix](const auto& o) {
      return std::string_view(o.au).starts_with(prefix);
    });
    if (found) {
      const std::string wanted = TRIM(name);
      for (const PublicationNames::Name& o : own) {
        if (ExactEq(TRIM(o.au), wanted)) AppendLink(rt, vnr, n, o.aunr);
      }
      db.DBSELECTAREA(isi::kAreaAfByName);
      return;
    }
  }
  names.BeforeSearch(db);
  if (!SeekFullName(rt, name, vnr, n)) return;
  const std::string wanted = TRIM(name);
  if (db.Eof() || !ExactEq(TRIM(db.Str("au")), wanted)) return;
  for (const PublicationNames::Name& own : names.For(db, vnr)) {
    if (ExactEq(TRIM(own.au), wanted)) AppendLink(rt, vnr, n, own.aunr);
  }
  db.DBSELECTAREA(isi::kAreaAfByName);
}

// Opens csau in work area 3 when it is not open there. Opening it anew
// would only close it first, which writes its header; the end of the stage
// writes it all the same, so one open per stage serves every author group.
void OpenLinks(WorkAreas& db) {
  db.DBSELECTAREA(isi::kAreaCsau);
  if (db.FieldPos("afnr") == 0) db.DBUSEAREA("csau");
  db.DBSELECTAREA(isi::kAreaAfByName);
}

// The names of the group: "[" dropped, split at ";", leading blanks gone.
std::vector<std::string> GroupNames(std::string group) {
  std::vector<std::string> out;
  group = SUBSTR(group, 2) + ";";
  while (Contains(";", group)) {
    const int64_t semicolon = AT(";", group);
    out.push_back(LTRIM(SUBSTR(group, 1, semicolon - 1)));
    group = SUBSTR(group, semicolon + 1);
  }
  return out;
}

// Number of a record key 'n<digits>' (0 for any other text).
double KeyNumber(const std::string& key) { return VAL(SUBSTR(TRIM(key), 2)).AsDouble(); }

}  // namespace

const std::vector<PublicationNames::Name>& PublicationNames::For(WorkAreas& db,
                                                                 const std::string& vnr) {
  if (loaded_ && ExactEq(key_, vnr)) return names_;
  names_.clear();
  key_ = vnr;
  loaded_ = true;
  db.DBSELECTAREA(isi::kAreaAfByName);
  const int64_t last = db.LASTREC();
  const double wanted = KeyNumber(vnr);
  for (; next_ <= last; ++next_) {
    db.DBGOTO(next_);
    const std::string nr = db.Str("nr");
    if (ExactEq(nr, vnr)) {
      names_.push_back({db.Str("au"), db.Num("aunr")});
    } else if (KeyNumber(nr) >= wanted) {
      break;
    }
  }
  return names_;
}

void PublicationNames::SurveyNames(WorkAreas& db) {
  db.DBSELECTAREA(isi::kAreaAfByName);
  const int pos = db.FieldPos("au");
  const int64_t last = db.LASTREC();
  blank_fill_sorts_first_ = pos > 0;
  for (int64_t r = 1; r <= last && blank_fill_sorts_first_; ++r) {
    db.DBGOTO(r);
    for (const char c : db.StrView(pos)) {
      if (static_cast<unsigned char>(c) < ' ') blank_fill_sorts_first_ = false;
    }
  }
  // The names' width is the key's: a name longer than its field is cut.
  if (const std::vector<FieldDef>* fields = db.Fields(); pos > 0 && fields != nullptr) {
    blank_fill_sorts_first_ =
        blank_fill_sorts_first_ && (*fields)[static_cast<size_t>(pos - 1)].width == kNameWidth;
  }
}

void CSAU(Runtime& rt, std::string group, const std::string& vnr, int64_t n) {
  CallStack::Guard frame(rt.calls, "CSAU", kStepOpenLinks);
  OpenLinks(rt.db);
  rt.calls.SetLine(kStepLinkNames);
  for (const std::string& name : GroupNames(std::move(group))) LinkName(rt, name, vnr, n);
  rt.calls.SetLine(kStepBackToCs);
  rt.db.DBSELECTAREA(isi::kAreaCs);
}

void CSAU(Runtime& rt, std::string group, const std::string& vnr, int64_t n,
          PublicationNames& names) {
  CallStack::Guard frame(rt.calls, "CSAU", kStepOpenLinks);
  OpenLinks(rt.db);
  rt.calls.SetLine(kStepLinkNames);
  for (const std::string& name : GroupNames(std::move(group))) {
    LinkNameOfPublication(rt, name, vnr, n, names);
  }
  rt.calls.SetLine(kStepBackToCs);
  rt.db.DBSELECTAREA(isi::kAreaCs);
}

}  // namespace wos
