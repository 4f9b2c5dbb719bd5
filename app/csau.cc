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
#include "app/runtime.h"

namespace wos {

namespace {

// The short form of a name for the search in au: upper case, the surname,
// ", " and the two characters after it (the first three characters when
// the name has no ", ").
std::string ShortName(const std::string& name) {
  std::string upper = UPPER(TRIM(name));
  return SUBSTR(upper, 1, AT(", ", upper) + 3);
}

// Appends one link to csau (work area 3).
void AppendLink(WorkAreas& db, const std::string& vnr, int64_t n, const Number& afnr) {
  db.DBSELECTAREA(3);
  db.DBAPPEND();
  db.Put("csnr", Number::Int(n));
  db.Put("afnr", afnr);
  db.Put("nr", vnr);
}

// Seeks one name and links every matching record of the publication.
void LinkName(Runtime& rt, std::string name, const std::string& vnr, int64_t n) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(8);
  db.DBSEEK(name);
  if (!db.FOUND()) {
    db.DBSELECTAREA(9);
    name = ShortName(name);
    db.DBSEEK(name);
  }
  const std::string wanted = TRIM(name);
  const std::string key = TRIM(vnr);
  while (ExactEq(TRIM(db.Str("au")), wanted) && !db.Eof()) {
    if (ExactEq(TRIM(db.Str("nr")), key)) AppendLink(db, vnr, n, db.Num("aunr"));
    db.DBSELECTAREA(8);
    db.DBSKIP(1);
  }
}

}  // namespace

void CSAU(Runtime& rt, std::string group, const std::string& vnr, int64_t n) {
  CallStack::Guard frame(rt.calls, "CSAU", 1);
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(3);
  // Opening csau anew would only close it first, which writes its header;
  // the end of the stage writes it all the same, so the copy that is open
  // there is kept (one open per stage instead of one per author group).
  if (db.FieldPos("afnr") == 0) db.DBUSEAREA("csau");
  db.DBSELECTAREA(8);

  rt.calls.SetLine(2);
  group = SUBSTR(group, 2) + ";";
  rt.calls.SetLine(3);
  while (Contains(";", group)) {
    const int64_t semicolon = AT(";", group);
    std::string name = LTRIM(SUBSTR(group, 1, semicolon - 1));
    group = SUBSTR(group, semicolon + 1);
    LinkName(rt, std::move(name), vnr, n);
  }
  rt.calls.SetLine(4);
  db.DBSELECTAREA(5);
}

}  // namespace wos
