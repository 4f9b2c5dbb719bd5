// Keyword, category and reference-string tables.
#include "app/import_lists.h"

#include <iterator>
#include <vector>

#include "app/import_areas.h"
#include "app/import_thread.h"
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
// open in work area 2): each table gets its records in core's order, as a
// visit of core per table would give them.
void SplitMembers(WorkAreas& db) {
  db.DBSELECTAREA(kAreaListCore);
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

// The work area where a thread beside keeps au open for the copies of its
// structure (0: au is opened in each list table's own area, as here).
constexpr int kAreaListAu = 5;

// Selects the work area whose table's structure is copied into a list
// table's: `au_area`, or `area` with au opened in it.
void SelectAu(WorkAreas& db, int area, int au_area) {
  if (au_area != 0) {
    db.DBSELECTAREA(au_area);
    return;
  }
  db.DBSELECTAREA(area);
  db.DBUSEAREA("au");
}

// A table with the structure of au, open in work area `area`.
void CopyOfAuStructure(WorkAreas& db, RawFiles& files, const std::string& table, int area,
                       int au_area) {
  SelectAu(db, area, au_area);
  files.FERASE(table + ".dbf");
  db.DBCOPYSTRUCT(table);
  db.DBSELECTAREA(area);
  db.DBUSEAREA(table);
}

// wc: au's structure with its second field renamed WC (width 60) and its
// third WCNR, open in work area `area`.
void CategoryListTable(WorkAreas& db, RawFiles& files, int area, int au_area) {
  SelectAu(db, area, au_area);
  files.FERASE("sc.dbf");
  files.FERASE("temp.dbf");
  db.DBCOPYXSTRUCT("temp");
  db.DBSELECTAREA(area);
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

// de, id and wc made empty, open in their work areas (au's, see above,
// then closed).
void CreateListTables(WorkAreas& db, RawFiles& files, int au_area) {
  CopyOfAuStructure(db, files, "de", kAreaListTable, au_area);
  CopyOfAuStructure(db, files, "id", kAreaListId, au_area);
  CategoryListTable(db, files, kAreaListWc, au_area);
  if (au_area == 0) return;
  db.DBSELECTAREA(au_area);
  db.DBCLOSEAREA();
}

// The list tables made and filled here.
void ListTablesHere(Runtime& rt) {
  WorkAreas& db = rt.db;
  CreateListTables(db, rt.files, 0);
  db.DBSELECTAREA(kAreaListCore);
  db.DBUSEAREA("core");
  SplitMembers(db);
  db.DBCLOSEALL();
}

}  // namespace

// au and core are opened for the thread before the address stage opens
// them itself; the thread reads nothing that the stage writes or changes,
// and writes nothing that it reads. With the files made during the address
// stage instead of after it, what they hold is the same.
std::unique_ptr<ImportThread> StartListTables(Runtime& rt) {
  // The thread's store takes the run's settings: its tables are opened
  // exclusively, as this stage opens them after the address stage.
  rt.settings.exclusive = true;
  return StartBeside(
      rt,
      [](WorkAreas& store) {
        OpenToReadBeside(store, kAreaListAu, "au");
        OpenToReadBeside(store, kAreaListCore, "core");
      },
      [&fs = rt.fs](WorkAreas& store) {
        RawFiles files(fs);
        CreateListTables(store, files, kAreaListAu);
        SplitMembers(store);
      });
}

void BuildListTables(Runtime& rt, std::unique_ptr<ImportThread> beside) {
  WorkAreas& db = rt.db;
  rt.Stage("Keywords and categories", 0, "");
  if (beside == nullptr || !beside->Finish()) {
    beside.reset();
    ListTablesHere(rt);
  }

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
