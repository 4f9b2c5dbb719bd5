// GENERATE: creates, empty, the eight tables that the import fills.
//
// Each table is described by the rows of the structure table "temp" (name,
// type letter, width; the decimals are never set) and created from it:
//
//   table   fields (name type width)
//   data    data c 210, fieldn c 3
//   au      nr c 8, au c 80, aunr n 4          (af and em: the same rows)
//   cs      nr c 8, csnr n 6, cs c 254, country c 80
//   cr      nr c 8, cr c 254, rau c 254, rpy n 5, journalcr c 40, doi c 90
//   core    33 rows, kCoreRows below (ab is the memo)
//   csau    nr c 8, afnr n 6, csnr n 6
//
// The field order matters: the line table is filled by position.
#include <initializer_list>

#include "app/runtime.h"

namespace wos {

namespace {

struct Row {
  const char* name;
  const char* type;
  int width;  // 0: not written (the memo row)
};

constexpr Row kDataRows[] = {{"data", "c", 210}, {"fieldn", "c", 3}};
constexpr Row kNameRows[] = {{"nr", "c", 8}, {"au", "c", 80}, {"aunr", "n", 4}};
constexpr Row kCsRows[] = {
    {"nr", "c", 8}, {"csnr", "n", 6}, {"cs", "c", 254}, {"country", "c", 80}};
constexpr Row kCrRows[] = {{"nr", "c", 8},  {"cr", "c", 254},       {"rau", "c", 254},
                           {"rpy", "n", 5}, {"journalcr", "c", 40}, {"doi", "c", 90}};
constexpr Row kCoreRows[] = {
    {"nr", "c", 8},   {"ti", "c", 254}, {"so", "c", 154}, {"se", "c", 154}, {"la", "c", 10},
    {"dt", "c", 50},  {"ab", "m", 0},   {"sn", "c", 15},  {"pu", "c", 50},  {"tc", "n", 6},
    {"bp", "c", 10},  {"ep", "c", 10},  {"pg", "c", 3},   {"j9", "c", 40},  {"py", "c", 10},
    {"pd", "c", 10},  {"vl", "c", 10},  {"is", "c", 5},   {"ut", "c", 30},  {"pmid", "c", 10},
    {"rp", "c", 254}, {"de", "c", 254}, {"nref", "n", 5}, {"wc", "c", 254}, {"sc", "c", 254},
    {"id", "c", 254}, {"fu", "c", 254}, {"fx", "c", 254}, {"z9", "n", 6},   {"u1", "n", 6},
    {"u2", "n", 6},   {"ga", "c", 10},  {"cr", "c", 80}};
constexpr Row kCsauRows[] = {{"nr", "c", 8}, {"afnr", "n", 6}, {"csnr", "n", 6}};

static_assert(sizeof(kCoreRows) / sizeof(kCoreRows[0]) == 33);

// The statement numbers that error reports show in their "Called from" lines
// (the values are part of the reports).
constexpr int kStepTemp = 1;   // the empty structure table temp
constexpr int kStepData = 2;   // data
constexpr int kStepNames = 3;  // au, af and em
constexpr int kStepCs = 4;     // cs
constexpr int kStepCr = 5;     // cr
constexpr int kStepCore = 6;   // core
constexpr int kStepCsau = 7;   // csau
constexpr int kStepEnd = 8;    // removes temp, closes down

// Appends the rows to the structure table open in the current work area.
template <size_t N>
void AppendRows(WorkAreas& db, const Row (&rows)[N]) {
  for (const Row& row : rows) {
    db.DBAPPEND();
    db.Put("FIELD_NAME", row.name);
    db.Put("FIELD_TYPE", row.type);
    if (row.width > 0) db.Put("FIELD_LEN", Number::Int(row.width));
  }
}

// Opens "temp" again and empties it: every row marked deleted, then packed.
void EmptyTemp(WorkAreas& db) {
  db.DBUSEAREA("temp");
  db.DBEVAL([&db] { db.DBDELETE(); });
  db.DBPACK();
}

// Removes `<table>.dbf` and creates the table from "temp".
void CreateFromTemp(Runtime& rt, const std::string& table) {
  rt.files.FERASE(table + ".dbf");
  rt.db.DBCREATE(table, "temp");
}

}  // namespace

void GENERATE(Runtime& rt) {
  CallStack::Guard frame(rt.calls, "GENERATE", kStepTemp);
  WorkAreas& db = rt.db;
  rt.files.FERASE("temp.dbf");
  db.DBCREATE("temp");

  rt.calls.SetLine(kStepData);
  AppendRows(db, kDataRows);
  CreateFromTemp(rt, "data");

  rt.calls.SetLine(kStepNames);
  EmptyTemp(db);
  AppendRows(db, kNameRows);
  CreateFromTemp(rt, "au");
  CreateFromTemp(rt, "af");
  CreateFromTemp(rt, "em");

  rt.calls.SetLine(kStepCs);
  EmptyTemp(db);
  AppendRows(db, kCsRows);
  CreateFromTemp(rt, "cs");

  rt.calls.SetLine(kStepCr);
  EmptyTemp(db);
  AppendRows(db, kCrRows);
  CreateFromTemp(rt, "cr");

  rt.calls.SetLine(kStepCore);
  EmptyTemp(db);
  AppendRows(db, kCoreRows);
  CreateFromTemp(rt, "core");

  rt.calls.SetLine(kStepCsau);
  EmptyTemp(db);
  AppendRows(db, kCsauRows);
  db.DBCREATE("csau", "temp");

  rt.calls.SetLine(kStepEnd);
  rt.files.FERASE("temp.dbf");
  ClearAll(rt);
}

}  // namespace wos
