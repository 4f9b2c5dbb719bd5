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
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/field_slot.h"
#include "app/runtime.h"
#include "services/categories.h"

namespace wos {

namespace {

// Work areas of the category profile.
constexpr int kAreaWc10 = 1;
constexpr int kAreaWc = 2;
// Work areas of the batch list.
constexpr int kAreaCore = 1;
constexpr int kAreaAu = 2;  // indexed on nr

// The statement numbers that error reports show in their "Called from" lines
// (the values are part of the reports).
constexpr int kStepTemp = 1;        // the structure table temp of wc10
constexpr int kStepWc10 = 2;        // creates wc10 from temp
constexpr int kStepCategories = 3;  // one record per category name
constexpr int kStepIndex = 4;       // the index sc
constexpr int kStepCount = 5;       // counts the wc records per category
constexpr int kStepVector = 6;      // wc10.vec
constexpr int kStepBatch = 7;       // batch.txt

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

// wc10 with its 224 names, indexed on sc, open in kAreaWc10.
void CategoryTable(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(kAreaWc10);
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
  rt.calls.SetLine(kStepWc10);
  db.DBCREATE("wc10", "temp");
  rt.calls.SetLine(kStepCategories);
  for (int i = 1; i <= kCategoryCount; ++i) db.DBAPPEND();
  db.DBGOTOP();
  for (const char* name : kCategories) {
    db.Put("sc", name);
    db.DBSKIP(1);
  }
  rt.calls.SetLine(kStepIndex);
  db.DBCREATEINDEX("sc", "sc");
  db.DBGOTOP();
}

// The largest count the field "number" holds.
constexpr int64_t kMostCounted = 999999;

// The counting one wc record at a time, each on the count the field holds.
void CountOneAtATime(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(kAreaWc);
  db.DBGOTOP();
  while (!db.Eof()) {
    const std::string vwc = UPPER(TRIM(db.Str("wc")));
    db.DBSELECTAREA(kAreaWc10);
    db.DBSEEK(vwc);
    if (db.FOUND()) db.Put("number", Add(db.Num("number"), Number::Int(1)));
    db.DBSELECTAREA(kAreaWc);
    db.DBSKIP(1);
  }
}

// Counts every wc record for the first category that begins with it. Only
// the counts change while the records are counted, so a name's seek always
// finds the same category: each name is sought once, and the counts are
// written at the end, as one record at a time would leave them. Should a
// count not fit the field, the records are counted one at a time instead,
// each on the count the field holds.
void CountCategories(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(kAreaWc);
  db.DBUSEAREA("wc");
  const FieldSlot wc(db, kAreaWc, "wc");
  std::unordered_map<std::string, int64_t> category_of;  // 0: none begins with it
  std::vector<int64_t> counts;
  while (!db.Eof()) {
    std::string vwc = UPPER(TRIM(wc.View(db)));
    auto [at, fresh] = category_of.try_emplace(std::move(vwc), 0);
    if (fresh) {
      db.DBSELECTAREA(kAreaWc10);
      db.DBSEEK(at->first);
      if (db.FOUND()) at->second = db.RECNO();
      db.DBSELECTAREA(kAreaWc);
    }
    if (at->second > 0) {
      if (counts.size() <= static_cast<size_t>(at->second)) counts.resize(at->second + 1, 0);
      ++counts[at->second];
    }
    db.DBSKIP(1);
  }
  if (std::any_of(counts.begin(), counts.end(), [](int64_t n) { return n > kMostCounted; })) {
    CountOneAtATime(rt);
    return;
  }
  db.DBSELECTAREA(kAreaWc10);
  for (size_t recno = 1; recno < counts.size(); ++recno) {
    if (counts[recno] == 0) continue;
    db.DBGOTO(static_cast<int64_t>(recno));
    db.Put("number", Number::Int(counts[recno]));
  }
  db.DBSELECTAREA(kAreaWc);
}

// "wc10.vec": the counts in record order.
void VertexVector(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBSELECTAREA(kAreaWc10);
  db.ORDLISTCLEAR();
  db.DBGOTOP();
  rt.out.SetAlternateFile("wc10.vec");
  rt.out.SetAlternate(true);
  rt.out.QOUT("*Vertices 224");
  while (!db.Eof()) {
    rt.out.QOUT(LTRIM(TRIM(STR(db.Num("number")))));
    if (rt.import_records) {
      const std::string sc = db.Str("sc"), number = RecordNumber(db.Num("number"));
      const std::string_view values[] = {sc, number};
      rt.import_records->Record("wc10", values);
    }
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
  db.DBSELECTAREA(kAreaAu);
  db.DBUSEAREA("au");
  db.DBCREATEINDEX("nr", "nr");
  rt.out.SetAlternateFile("batch.txt");
  rt.out.SetAlternate(true);
  db.DBSELECTAREA(kAreaCore);
  db.DBUSEAREA("core");
  while (!db.Eof()) {
    const std::string vnr = db.Str("nr");
    db.DBSELECTAREA(kAreaAu);
    db.DBSEEK(vnr);
    const std::string a = ExactEq(db.Str("nr"), vnr) ? db.Str("au") : std::string();
    db.DBSELECTAREA(kAreaCore);
    rt.out.QOUT(BatchLine(db, a));
    db.DBSKIP(1);
  }
  rt.out.SetAlternate(false);
  rt.out.SetAlternateFile("");
  ClearAll(rt);
}

}  // namespace

void SC09(Runtime& rt) {
  CallStack::Guard frame(rt.calls, "SC09", kStepTemp);
  CategoryTable(rt);
  rt.calls.SetLine(kStepCount);
  CountCategories(rt);
  rt.calls.SetLine(kStepVector);
  VertexVector(rt);
  rt.calls.SetLine(kStepBatch);
  BatchList(rt);
}

}  // namespace wos
