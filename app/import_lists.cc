// Keyword, category and reference-string tables.
#include "app/import_lists.h"

#include <iterator>
#include <vector>

#include "app/import_areas.h"
#include "app/line_table.h"

namespace wos::isi {

std::vector<std::string> ListItems(std::string_view v) {
  std::vector<std::string> items;
  ForEachListItem(v, [&items](std::string_view item) { items.emplace_back(item); });
  return items;
}

std::string ReferenceStringOf(std::string_view first_author, std::string_view py,
                              std::string_view j9, std::string_view vl, std::string_view bp) {
  return TRIM(STRTRAN(first_author, ",", "")) + ", " + TRIM(py) + ", " + TRIM(UPPER(j9)) + ", V" +
         TRIM(vl) + ", P" + TRIM(bp);
}

ReferenceFields::ReferenceFields(WorkAreas& db, int core_area, int au_area) {
  nr = FieldOfType(db, core_area, "nr", 'C', &key_width);
  py = FieldOfType(db, core_area, "py", 'C');
  j9 = FieldOfType(db, core_area, "j9", 'C');
  vl = FieldOfType(db, core_area, "vl", 'C');
  bp = FieldOfType(db, core_area, "bp", 'C');
  cr = FieldOfType(db, core_area, "cr", 'C');
  int au_key_width = 0;
  const bool au_fields = FieldOfType(db, au_area, "nr", 'C', &au_key_width) > 0 &&
                         FieldOfType(db, au_area, "au", 'C') > 0 &&
                         FieldOfType(db, au_area, "aunr", 'N') > 0;
  complete_ = nr > 0 && py > 0 && j9 > 0 && vl > 0 && bp > 0 && cr > 0 && au_fields &&
              au_key_width == key_width;
}

namespace {

// A list table: its work area, the core field it is filled from and its
// item and number fields.
struct ListTable {
  int area;
  const char* source_field;
  const char* item_field;
  const char* number_field;
};

constexpr ListTable kListTables[] = {{kAreaListTable, "de", "au", "aunr"},
                                     {kAreaListId, "id", "au", "aunr"},
                                     {kAreaListWc, "wc", "wc", "wcnr"}};

// The fields of one list table, by position, and of its source in core.
struct ListFields {
  ListFields(WorkAreas& db, const ListTable& t)
      : source(db, kAreaListCore, t.source_field),
        nr(db, t.area, "nr"),
        item(db, t.area, t.item_field),
        number(db, t.area, t.number_field) {}
  FieldSlot source, nr, item, number;
};

// Splits the list `v` at "; " into records of the table in the current area
// (the one of `fields`).
void SplitList(WorkAreas& db, std::string_view v, std::string_view key, const ListFields& fields) {
  int64_t k = 0;
  ForEachListItem(v, [&](std::string_view item) {
    db.DBAPPEND();
    fields.nr.Put(db, key);
    fields.item.Put(db, item);
    fields.number.Put(db, Number::Int(++k));
  });
}

// Fills the list tables from the list fields of every core record (core
// opened in work area 2): each table gets its records in core's order, as
// a visit of core per table would give them.
void SplitMembers(WorkAreas& db) {
  db.DBSELECTAREA(kAreaListCore);
  db.DBUSEAREA("core");
  const FieldSlot nr(db, kAreaListCore, "nr");
  std::vector<ListFields> fields;
  for (const ListTable& t : kListTables) fields.emplace_back(db, t);
  std::string key, v;
  while (!db.Eof()) {
    key = SUBSTR(nr.View(db), 1, 8);
    for (size_t i = 0; i < std::size(kListTables); ++i) {
      v.assign(fields[i].source.View(db));
      db.DBSELECTAREA(kListTables[i].area);
      SplitList(db, v, key, fields[i]);
      db.DBSELECTAREA(kAreaListCore);
    }
    db.DBSKIP(1);
  }
  db.DBSELECTAREA(kAreaListTable);
}

// A table with the structure of au, open in work area `area`.
void CopyOfAuStructure(Runtime& rt, const std::string& table, int area) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(area);
  db.DBUSEAREA("au");
  rt.files.FERASE(table + ".dbf");
  db.DBCOPYSTRUCT(table);
  db.DBUSEAREA(table);
}

// wc: au's structure with its second field renamed WC (width 60) and its
// third WCNR, open in work area `area`.
void CategoryListTable(Runtime& rt, int area) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(area);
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
  db.DBSELECTAREA(kAreaStringAu);
  db.DBSEEK(vnr);
  std::string a;
  while (ExactEq(db.Str("nr"), vnr) && !db.Eof()) {
    if (NumEq(db.Num("aunr"), Number::Int(1))) a = STRTRAN(db.Str("au"), ",", "");
    db.DBSKIP(1);
  }
  db.DBSELECTAREA(kAreaStringCore);
  return ReferenceStringOf(a, db.Str("py"), db.Str("j9"), db.Str("vl"), db.Str("bp"));
}

// Whether the publications' stage gave every core record its reference
// string (see PublicationBuilder): core and au as it wrote them, keys that
// stay distinct at their width, and an index "nr" that would keep every
// record.
bool StringsMadeWithThePublications(Runtime& rt) {
  const ReferenceFields fields(rt.db, kAreaStringCore, kAreaStringAu);
  if (!fields.complete() || rt.settings.unique) return false;
  const int previous = rt.db.current_area();
  rt.db.DBSELECTAREA(kAreaStringCore);
  const int64_t publications = rt.db.LASTREC();
  rt.db.DBSELECTAREA(previous);
  return static_cast<int64_t>(RecordKey(publications).size()) <= fields.key_width;
}

}  // namespace

void BuildListTables(Runtime& rt) {
  WorkAreas& db = rt.db;
  rt.Stage("Keywords and categories", 0, "");
  CopyOfAuStructure(rt, "de", kAreaListTable);
  CopyOfAuStructure(rt, "id", kAreaListId);
  CategoryListTable(rt, kAreaListWc);
  SplitMembers(db);
  db.DBCLOSEALL();

  db.DBSELECTAREA(kAreaStringCore);
  db.DBUSEAREA("core");
  db.DBSELECTAREA(kAreaStringAu);
  db.DBUSEAREA("au");
  const bool made = StringsMadeWithThePublications(rt);
  if (!made) db.DBCREATEINDEX("nr", "nr");
  db.DBSELECTAREA(kAreaStringCore);
  rt.Stage("Reference strings", db.LASTREC(), "publications");
  while (!made && !db.Eof()) {
    rt.Tick(db.RECNO());
    db.Put("cr", ReferenceString(db));
    db.DBSKIP(1);
  }
  rt.files.EraseMatching("*.ntx");
  db.DBCLOSEALL();
}

}  // namespace wos::isi
