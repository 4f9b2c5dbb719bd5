// SC09: the category profile (wc10, "wc10.vec") and the batch list.
//
// wc10 holds one record per category of kCategories, in that order (which
// is also the byte order of the blank-padded names, so the index "sc"
// visits the records in record order):
//
//   field   type  width  holds
//   sc      C     60     the category name, upper case
//   number  N     6      the number of wc records counted for it
//
// "wc10.vec" (alternate capture): CR LF "*Vertices 224", then CR LF and each
// count, one more CR LF, and the end-of-file byte of the alternate file.
// "batch.txt" (alternate capture): per core record CR LF and
// source|py|vl|bp|first author|nr| ; the end-of-file byte after the last.
#include <array>

#include "app/runtime.h"
#include "services/categories.h"

namespace wos {

namespace {



// The blank-padded names ascend in byte order, so that the index "sc" keeps
// record order and a name sorts before every longer name it begins.
constexpr bool PaddedLess(const char* a, const char* b) {
  bool a_end = false;
  bool b_end = false;
  for (int i = 0; !(a_end && b_end); ++i) {
    a_end = a_end || a[i] == '\0';
    b_end = b_end || b[i] == '\0';
    const unsigned char ca = a_end ? ' ' : static_cast<unsigned char>(a[i]);
    const unsigned char cb = b_end ? ' ' : static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb;
  }
  return false;
}
constexpr bool Ascending() {
  for (int i = 1; i < kCategoryCount; ++i) {
    if (kCategories[i] == nullptr || !PaddedLess(kCategories[i - 1], kCategories[i])) {
      return false;
    }
  }
  return true;
}
static_assert(Ascending(), "the category names must ascend, blank-padded");

// wc10 with its 224 names, indexed on sc, open in work area 1.
void CategoryTable(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(1);
  rt.files.FERASE("temp.dbf");
  db.DBCREATE("temp");
  db.DBAPPEND();
  db.Put("FIELD_NAME", "sc");
  db.Put("FIELD_TYPE", "c");
  db.Put("FIELD_LEN", Number::Int(60));
  db.DBAPPEND();
  db.Put("FIELD_NAME", "number");
  db.Put("FIELD_TYPE", "n");
  db.Put("FIELD_LEN", Number::Int(6));
  rt.calls.SetLine(2);
  db.DBCREATE("wc10", "temp");
  rt.calls.SetLine(3);
  for (int i = 1; i <= kCategoryCount; ++i) db.DBAPPEND();
  db.DBGOTOP();
  for (const char* name : kCategories) {
    db.Put("sc", name);
    db.DBSKIP(1);
  }
  rt.calls.SetLine(4);
  db.DBCREATEINDEX("sc", "sc");
  db.DBGOTOP();
}

// Counts every wc record for the first category that begins with it.
void CountCategories(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(2);
  db.DBUSEAREA("wc");
  while (!db.Eof()) {
    const std::string vwc = UPPER(TRIM(db.Str("wc")));
    db.DBSELECTAREA(1);
    db.DBSEEK(vwc);
    if (db.FOUND()) db.Put("number", Add(db.Num("number"), Number::Int(1)));
    db.DBSELECTAREA(2);
    db.DBSKIP(1);
  }
}

// "wc10.vec": the counts in record order.
void VertexVector(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(1);
  db.ORDLISTCLEAR();
  db.DBGOTOP();
  rt.out.SetAlternateFile("wc10.vec");
  rt.out.SetAlternate(true);
  rt.out.QOUT("*Vertices 224");
  while (!db.Eof()) {
    rt.out.QOUT(LTRIM(TRIM(STR(db.Num("number")))));
    db.DBSKIP(1);
  }
  rt.out.QOUT();
  rt.out.SetAlternate(false);
  rt.out.SetAlternateFile("");
  ClearAll(rt);
}

// source|py|vl|bp|author|nr| for the current core record; `a` is the first
// author's name as stored in au ("" when the publication has none).
std::string BatchLine(WorkAreas& db, const std::string& a) {
  const std::string so = db.Str("so");
  const std::string source =
      Contains("&", so) ? TRIM(LOWER(TRIM(db.Str("j9")))) : TRIM(LOWER(TRIM(so)));
  const std::string author = TRIM(LOWER(STRTRAN(a, ",", "")));
  return source + "|" + TRIM(db.Str("py")) + "|" + TRIM(db.Str("vl")) + "|" + TRIM(db.Str("bp")) +
         "|" + author + "|" + TRIM(db.Str("nr")) + "|";
}

// "batch.txt": one short citation per publication.
void BatchList(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(2);
  db.DBUSEAREA("au");
  db.DBCREATEINDEX("nr", "nr");
  rt.out.SetAlternateFile("batch.txt");
  rt.out.SetAlternate(true);
  db.DBSELECTAREA(1);
  db.DBUSEAREA("core");
  while (!db.Eof()) {
    const std::string vnr = db.Str("nr");
    db.DBSELECTAREA(2);
    db.DBSEEK(vnr);
    const std::string a = ExactEq(db.Str("nr"), vnr) ? db.Str("au") : std::string();
    db.DBSELECTAREA(1);
    rt.out.QOUT(BatchLine(db, a));
    db.DBSKIP(1);
  }
  rt.out.SetAlternate(false);
  rt.out.SetAlternateFile("");
  ClearAll(rt);
}

}  // namespace

void SC09(Runtime& rt) {
  CallStack::Guard frame(rt.calls, "SC09", 1);
  CategoryTable(rt);
  rt.calls.SetLine(5);
  CountCategories(rt);
  rt.calls.SetLine(6);
  VertexVector(rt);
  rt.calls.SetLine(7);
  BatchList(rt);
}

}  // namespace wos
