// The institution counting: the institution names and their list, then the
// fractional institution matrix. It runs inside MAIN's frame: the statement
// numbers set here are shown as MAIN's.
//
// Institution names: see app/institution_name.h.
//
// Tables and files written here (work areas 1 cs1, 2 words, 3 temp/matrix):
//
//   cs1        copy of cs; country holds the institution name (C 80)
//   words.txt  one line per distinct name: the 80-byte name, CR LF; byte 26
//   words      word C 50 (the name), varname C 10 ('v1', 'v2', ... by name order)
//   matrix     v1 ... vK N(12,3), one record per record key in key-text order
//              ('n1', 'n10', 'n2', ...); each address adds 1/N of its
//              publication to its institution's field, rounded at every add
//
// Scratch: country.ntx, ucountry.ntx (unique), words.ntx, nr.ntx, temp.dbf.
#include "app/institution_counting.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "app/field_slot.h"
#include "app/institution_name.h"
#include "app/network_step.h"
#include "app/no_earlier_tables.h"
#include "services/text_transfer.h"
#include "services/value.h"

namespace wos {

namespace {

// The work areas of the counting, named for the table each holds.
constexpr int kAreaCs1 = 1;
constexpr int kAreaWords = 2;
constexpr int kAreaMatrix = 3;  // temp, the structure of matrix, then matrix

// The statement numbers of the counting, shown as MAIN's in "Called from"
// lines (MAIN's own steps are 2 to 8).
constexpr int kStepOpenCs = 101;  // cs opened in the area of cs1
constexpr int kStepCopyCs = 102;  // cs copied to cs1, the copy opened
constexpr int kStepRawNames = 103;  // country := the first part of every address
constexpr int kStepNormaliseNames = 104;  // the names normalised
constexpr int kStepCountryIndex = 105;  // the index country on cs1
constexpr int kStepUniqueIndex = 106;  // the unique index ucountry
constexpr int kStepExportNames = 107;  // words.txt written
constexpr int kStepWordsStructure = 108;  // the structure table of words
constexpr int kStepCreateWords = 109;  // words created
constexpr int kStepImportWords = 110;  // words.txt read into words
constexpr int kStepOrderCs1 = 112;  // cs1 reopened in the order country
constexpr int kStepOpenWords = 113;  // words opened and indexed
constexpr int kStepCreateTemp = 114;  // the structure table of matrix
constexpr int kStepNameVariables = 201;  // the variable names
constexpr int kStepNameOne = 202;  // the variable of one name
constexpr int kStepLimitStop = 203;  // the stop at the limit of names
constexpr int kStepCreateMatrix = 204;  // matrix created
constexpr int kStepNrIndex = 205;  // the index nr on cs1
constexpr int kStepFillMatrix = 206;  // the shares added into matrix

// Names above this count stop the run before matrix is made.
constexpr int64_t kMaxInstitutions = 1022;

// The fields of a structure table.
constexpr const char* kFieldName = "FIELD_NAME";
constexpr const char* kFieldType = "FIELD_TYPE";
constexpr const char* kFieldLen = "FIELD_LEN";
constexpr const char* kFieldDec = "FIELD_DEC";

std::string CountText(int64_t n) { return LTRIM(STR(Number::Int(n))); }

// cs1 := a copy of cs, open in work area 1, country := the raw first part.
void CopyAddresses(Runtime& rt) {
  rt.calls.SetLine(kStepOpenCs);
  rt.db.DBSELECTAREA(kAreaCs1);
  if (!rt.db.DBUSEAREA("cs") && !rt.files.FILE("cs.dbf")) NoEarlierTablesStop(rt);
  rt.calls.SetLine(kStepCopyCs);
  rt.files.FERASE("cs1.dbf");
  rt.db.DBCOPY("cs1");
  rt.db.DBUSEAREA("cs1");
  rt.calls.SetLine(kStepRawNames);
  rt.Stage("Institution names", rt.db.LASTREC(), "addresses");
  const FieldSlot cs(rt.db, kAreaCs1, "cs"), country(rt.db, kAreaCs1, "country");
  rt.db.DBEVAL([&] {
    rt.Tick(rt.db.RECNO());
    // Every address counts, a deleted one too; in the copy its mark would
    // make the export of the names drop it, and with it the one name the
    // unique index keeps for its institution.
    if (rt.db.Deleted()) rt.db.DBRECALL();
    country.Put(rt.db, RaisedFirstPart(cs.View(rt.db)));
  });
}

// Normalises the country field of every cs1 record into the name.
void NormaliseNames(Runtime& rt) {
  rt.calls.SetLine(kStepNormaliseNames);
  const FieldSlot country(rt.db, kAreaCs1, "country");
  rt.db.DBGOTOP();
  while (!rt.db.Eof()) {
    rt.Tick(rt.db.RECNO());
    country.Put(rt.db, JoinedName(country.View(rt.db)));
    rt.db.DBSKIP(1);
  }
}

// Empties the structure table open in the current area.
void EmptyTable(Runtime& rt) {
  rt.db.DBEVAL([&rt] { rt.db.DBDELETE(); });
  rt.db.DBPACK();
}

void AppendFieldRow(Runtime& rt, const std::string& name, const char* type, int width,
                    int decimals) {
  rt.db.DBAPPEND();
  rt.db.Put(kFieldName, name);
  rt.db.Put(kFieldType, type);
  rt.db.Put(kFieldLen, Number::Int(width));
  if (decimals != 0) rt.db.Put(kFieldDec, Number::Int(decimals));
}

// The distinct names: indexes on cs1, "words.txt" and the table words.
void ListDistinctNames(Runtime& rt) {
  rt.calls.SetLine(kStepCountryIndex);
  rt.db.DBGOTOP();
  rt.files.FERASE("country.ntx");
  rt.db.DBCREATEINDEX("country", "country");
  rt.db.ORDLISTCLEAR();
  rt.calls.SetLine(kStepUniqueIndex);
  rt.settings.unique = true;
  rt.files.FERASE("ucountry.ntx");
  rt.db.DBCREATEINDEX("ucountry", "country");
  rt.calls.SetLine(kStepExportNames);
  rt.files.FERASE("words.txt");
  DBSDFExport(rt.db, "words.txt", {"country"});
  rt.calls.SetLine(kStepWordsStructure);
  rt.files.FERASE("temp.dbf");
  rt.db.DBCREATE("temp");
  EmptyTable(rt);
  AppendFieldRow(rt, "word", "c", 50, 0);
  AppendFieldRow(rt, "varname", "c", 10, 0);
  rt.calls.SetLine(kStepCreateWords);
  rt.files.FERASE("words.dbf");
  rt.db.DBCREATE("words", "temp");
  rt.calls.SetLine(kStepImportWords);
  DBSDFImport(rt.db, "words.txt");
  rt.settings.unique = false;
}

// Leaves cs1 (order country) in area 1, words (order words) in area 2 and
// the empty structure table temp in area 3.
void OpenForMatrix(Runtime& rt) {
  rt.calls.SetLine(kStepOrderCs1);
  rt.db.DBUSEAREA("cs1");
  rt.db.ORDLISTCLEAR();
  rt.db.ORDLISTADD("country");
  rt.calls.SetLine(kStepOpenWords);
  rt.db.DBSELECTAREA(kAreaWords);
  rt.db.DBUSEAREA("words");
  rt.files.FERASE("words.ntx");
  rt.db.DBCREATEINDEX("words", "word");
  rt.calls.SetLine(kStepCreateTemp);
  rt.db.DBSELECTAREA(kAreaMatrix);
  rt.files.FERASE("temp.dbf");
  rt.db.DBCREATE("temp");
}

// One N(12,3) row in temp and the variable name in words per distinct name.
// The names come in the order country, each from the first of its records,
// which is the record the unique index ucountry keeps for it: cs1 is
// visited in that order (one record per name, where the order country has
// every record), then the order country is restored.
void NameVariables(Runtime& rt) {
  rt.calls.SetLine(kStepNameVariables);
  rt.db.DBSELECTAREA(kAreaCs1);
  rt.db.ORDLISTCLEAR();
  rt.db.ORDLISTADD("ucountry");
  for (int64_t c = 1; !rt.db.Eof(); ++c) {
    rt.calls.SetLine(kStepNameOne);
    const std::string name = rt.db.Str("country");
    const std::string vname = "v" + CountText(c);
    rt.db.DBSELECTAREA(kAreaMatrix);
    AppendFieldRow(rt, vname, "n", 12, 3);
    rt.db.DBSELECTAREA(kAreaWords);
    rt.db.DBSEEK(name);
    rt.db.Put("varname", vname);
    rt.db.DBSELECTAREA(kAreaCs1);
    rt.db.DBSKIP(1);
  }
  rt.db.ORDLISTCLEAR();
  rt.db.ORDLISTADD("country");
  rt.db.DBGOBOTTOM();
  rt.db.DBSKIP(1);  // past the last name, as the visit of every record ends
}

// The limit stop: message, key wait, close-down.
void LimitStop(Runtime& rt) {
  rt.calls.SetLine(kStepLimitStop);
  rt.ClearScreen();
  rt.Say(12, 10, "The program has a limit for 1024 institutions.");
  rt.NoteEarlyEnd(EarlyEnd::kInstitutionLimit);
  rt.console.SCROLL(22, 10, 22);
  rt.console.SETPOS(22, 10);
  rt.console.WAIT(rt.out);
  ClearAll(rt);
}

// The matrix variable of each institution name, as words gives it: words
// does not change while the matrix is filled, so a name's seek always finds
// the same record, and each name is sought once.
class VariableOfName {
 public:
  // The variable's field in matrix (named "" when words has none for
  // `name`); words must be open in kAreaWords and matrix in kAreaMatrix.
  // The current area is kept.
  const FieldSlot& Of(Runtime& rt, const std::string& name) {
    auto at = variables_.find(name);
    if (at == variables_.end()) {
      const int area = rt.db.current_area();
      rt.db.DBSELECTAREA(kAreaWords);
      rt.db.DBSEEK(name);
      const std::string vname = TRIM(rt.db.Str("varname"));
      at = variables_.emplace(name, FieldSlot(rt.db, kAreaMatrix, vname)).first;
      rt.db.DBSELECTAREA(area);
    }
    return at->second;
  }

 private:
  std::unordered_map<std::string, FieldSlot> variables_;
};

// The fields of cs1 that the fill reads.
struct Cs1Fields {
  explicit Cs1Fields(WorkAreas& db) : nr(db, kAreaCs1, "nr"), country(db, kAreaCs1, "country") {}
  FieldSlot nr, country;
};

// Adds the shares of the addresses of the record key cs1 stands on into the
// appended matrix record, and the record's values into `sparse`; leaves
// cs1 on the first record of the next key.
void AddPublication(Runtime& rt, const Cs1Fields& fields, InstitutionMatrix& sparse,
                    std::vector<int>& touched, VariableOfName& variables) {
  // The record key of the current cs1 record, without its trailing blanks.
  const auto key_here = [&] { return Trimmed(fields.nr.View(rt.db)); };
  const std::string key(key_here());
  const auto same_key = [&] { return key_here() == key; };
  const int64_t first = rt.db.RECNO();
  int64_t n = 1;
  rt.db.DBSKIP(1);
  while (!rt.db.Eof() && same_key()) {
    ++n;
    rt.db.DBSKIP(1);
  }
  rt.db.DBGOTO(first);
  const Number share = Div(Number::Int(1), Number::Int(n), rt.settings.decimals);
  rt.db.DBSELECTAREA(kAreaMatrix);
  rt.db.DBAPPEND();
  sparse.StartRecord();
  touched.clear();
  rt.db.DBSELECTAREA(kAreaCs1);
  std::string name;
  while (!rt.db.Eof() && same_key()) {
    name.assign(fields.country.View(rt.db));
    const FieldSlot& v = variables.Of(rt, name);
    rt.db.DBSELECTAREA(kAreaMatrix);
    v.Put(rt.db, Add(v.Num(rt.db), share));
    touched.push_back(v.pos());
    rt.db.DBSELECTAREA(kAreaCs1);
    rt.db.DBSKIP(1);
  }
  // The values as the record gives them back, once all its adds are in.
  rt.db.DBSELECTAREA(kAreaMatrix);
  for (const int pos : touched) {
    if (pos > 0) sparse.Set(pos - 1, rt.db.NumAt(pos).AsDouble());
  }
  rt.db.DBSELECTAREA(kAreaCs1);
}

// matrix from temp, then one record per record key of cs1.
void FillMatrix(Runtime& rt, std::optional<InstitutionMatrix>* sparse) {
  rt.calls.SetLine(kStepCreateMatrix);
  rt.files.FERASE("matrix.dbf");
  rt.db.DBCREATE("matrix", "temp");
  rt.calls.SetLine(kStepNrIndex);
  rt.db.DBSELECTAREA(kAreaCs1);
  rt.files.FERASE("nr.ntx");
  rt.db.DBCREATEINDEX("nr", "nr");
  rt.db.DBGOTOP();
  rt.calls.SetLine(kStepFillMatrix);
  rt.Stage("Institution matrix", rt.db.LASTREC(), "addresses");
  if (rt.results != nullptr) rt.results->addresses = rt.db.LASTREC();
  rt.db.DBSELECTAREA(kAreaMatrix);
  InstitutionMatrix& m = sparse->emplace(rt.db.FCOUNT(), &rt.fs);
  rt.db.DBSELECTAREA(kAreaCs1);
  std::vector<int> touched;
  VariableOfName variables;
  const Cs1Fields fields(rt.db);
  for (; !rt.db.Eof(); rt.Tick(rt.db.RECNO())) AddPublication(rt, fields, m, touched, variables);
}

}  // namespace

bool InstitutionCounting(Runtime& rt, std::optional<InstitutionMatrix>* sparse) {
  CopyAddresses(rt);
  NormaliseNames(rt);
  ListDistinctNames(rt);
  OpenForMatrix(rt);
  NameVariables(rt);
  NetworkStep(rt);
  rt.db.DBSELECTAREA(kAreaMatrix);
  if (rt.db.LASTREC() > kMaxInstitutions) {
    LimitStop(rt);
    return false;
  }
  FillMatrix(rt, sparse);
  return true;
}

}  // namespace wos
