// COS_ISI: co-occurrence and cosine matrices of the institution columns of
// matrix, their statistics, the export files and the final report.
//
// Tables (n institution fields v1 ... vn, m publication records):
//
//   coocc    n records of N(12,6): record i, field j = sum over r of
//            x(r,i) * x(r,j); the diagonal is never written (blank, reads 0)
//   cosine   n records of N(10,6): coocc(i,j) / sqrt(q(i) * q(j)); diagonal 0
//   matrix2  the m records of matrix, then one record holding q(j), the sum
//            of squares of column j, as N(12,3)
//
// Every sum runs over the records in record order from 0. Only nonzero
// values are visited: adding the +0 of a zero product leaves a double sum as
// it is (no sum here can be -0, since it starts at +0 and exact cancellation
// gives +0), so the sparse sums are bit for bit the sums over every record.
// The cosines and their means use the co-occurrences and sums of squares as
// summed, not as rounded into the fields, which keeps every cosine within
// [0, 1] however small its columns.
//
// Files (every captured line starts with CR LF):
//
//   coocc.dat   "DL", "N=n", "FORMAT = FULLMATRIX DIAGONAL PRESENT",
//               "LABELS:", one name per line, "DATA:", one matrix row per
//               record, then CR LF
//   cosine.dat  "*Vertices n", one vertex line per name
//               (k "name" 0.0 0.0 0.0  x_fact log(s) y_fact log(s)),
//               "*Matrix ", one matrix row per record; no final line end
//   labels.sps  "Variable labels ", varname(10) 'word(50)'/ per name (an
//               apostrophe in the name doubled), ".", then byte 26
//   matrix.txt  matrix as comma-delimited text
//
// A matrix row is the six-decimal text of every field, each followed by one
// blank.
#include "app/cos_isi.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/institution_matrix.h"
#include "app/report_notes.h"
#include "services/text_transfer.h"
#include "services/value.h"

namespace wos {

namespace {

constexpr int kCooccWidth = 12;
constexpr int kCosineWidth = 10;
constexpr int kResultDecimals = 6;

// Work areas of the computation.
constexpr int kAreaMatrix = 1;  // matrix, then its copy matrix2
constexpr int kAreaCoocc = 2;
constexpr int kAreaCosine = 3;
// Work areas of the exports.
constexpr int kAreaWritten = 1;  // the table being written out, and words
constexpr int kAreaSums = 2;     // matrix, for the column sums of the vertices

// The statement numbers that error reports show in their "Called from" lines
// (the values are part of the reports).
constexpr int kStepOpenMatrix = 1;    // opens matrix; temp and coocc from its structure
constexpr int kStepCosineTable = 2;   // cosine from the same structure
constexpr int kStepEmptyRecords = 3;  // one empty record per field in coocc and cosine
constexpr int kStepMatrix2 = 4;       // matrix2 with its extra record; the column sums
constexpr int kStepColumns = 5;       // the sums of squares into matrix2, the ratio bounds
constexpr int kStepZeroColumn = 6;    // the stop at a column that sums to zero
constexpr int kStepCoocc = 7;         // the co-occurrences into coocc
constexpr int kStepCosine = 8;        // the cosines into cosine, and their means
constexpr int kStepTidyUp = 9;        // closes the tables, removes the temporary files
constexpr int kStepCooccFile = 11;    // opens coocc and the capture of coocc.dat
constexpr int kStepCooccLines = 12;   // the lines of coocc.dat
constexpr int kStepCosineFile = 13;   // opens cosine and the capture of cosine.dat
constexpr int kStepVertices = 14;     // the vertex lines of cosine.dat
constexpr int kStepCosineRows = 15;   // the matrix rows of cosine.dat
constexpr int kStepLabels = 16;       // labels.sps
constexpr int kStepMatrixText = 17;   // matrix.txt
constexpr int kStepReport = 18;       // the final report
constexpr int kStepEnd = 19;          // closes the tables at the end

double Quotient(double a, double b) { return b == 0 ? 0.0 : a / b; }

std::string CountText(int64_t n) { return LTRIM(STR(Number::Int(n))); }

// The sums of one pass over matrix2: per column its sum and sum of squares,
// and the co-occurrence of every pair i < j.
class ColumnSums {
 public:
  explicit ColumnSums(int n)
      : n_(n), s_(n, 0.0), q_(n, 0.0), c_(static_cast<size_t>(n) * n, 0.0) {}

  // Adds one record's nonzero values (column index from 0, ascending).
  void AddRecord(const std::vector<std::pair<int, double>>& nonzero) {
    for (size_t a = 0; a < nonzero.size(); ++a) {
      const auto [i, xi] = nonzero[a];
      s_[i] += xi;
      q_[i] += xi * xi;
      double* row = &c_[static_cast<size_t>(i) * n_];
      for (size_t b = a + 1; b < nonzero.size(); ++b) {
        row[nonzero[b].first] += xi * nonzero[b].second;
      }
    }
  }
  int n() const { return n_; }
  double s(int j) const { return s_[j]; }
  double q(int j) const { return q_[j]; }
  // Co-occurrence of columns i and j; 0 on the diagonal.
  double c(int i, int j) const {
    if (i == j) return 0.0;
    return i < j ? c_[static_cast<size_t>(i) * n_ + j] : c_[static_cast<size_t>(j) * n_ + i];
  }

 private:
  int n_;
  std::vector<double> s_;
  std::vector<double> q_;
  std::vector<double> c_;  // row-major, upper triangle used
};

// The two largest and two smallest column ratios.
struct RatioBounds {
  double large1 = 0, large2 = 0, small1 = 0, small2 = 0;

  void Add(int j, double ratio) {
    if (j == 1) {
      large1 = small1 = ratio;
    } else if (j == 2) {
      large2 = small2 = ratio;
    } else {
      // MIN gives its first operand on a tie, so equal values replace
      // large1 and keep small1.
      const double low = large2 < large1 ? large2 : large1;
      if (ratio > low) (large1 == low ? large1 : large2) = ratio;
      const double low_small = small2 < small1 ? small2 : small1;
      const double high_small = small1 == low_small ? small2 : small1;
      if (ratio < high_small) (small1 == low_small ? small2 : small1) = ratio;
    }
  }
};

void WaitAtRow22(Runtime& rt) {
  rt.console.SCROLL(22, 5, 22);
  rt.console.SETPOS(22, 5);
  rt.console.WAIT(rt.out);
  ClearAll(rt);
}

void NoAddressesStop(Runtime& rt) {
  rt.ClearScreen();
  rt.Say(10, 5, "There are no addresses to analyse. ");
  rt.NoteEarlyEnd(EarlyEnd::kNoAddresses);
  WaitAtRow22(rt);
}

void ZeroColumnStop(Runtime& rt, const std::string& field) {
  rt.ClearScreen();
  rt.Say(10, 5, "The sumtotal of one of the variables (columns) adds up to zero. ");
  rt.Say(11, 5, "This can generate problems in the analysis; ");
  rt.Say(12, 5, "the program execution is therefore interrupted ");
  rt.Say(13, 5, "and the results will be incomplete. ");
  rt.Say(16, 5, "The problem is generated by the variable named " + field);
  rt.Say(17, 5, "Please, return after correction of the problem in the input file. ");
  rt.NoteEarlyEnd(EarlyEnd::kZeroColumn);
  WaitAtRow22(rt);
}

// temp (the structure of matrix) with every width and decimals replaced,
// then the empty table `name` made from it, open in the current area.
void MakeResultTable(Runtime& rt, const std::string& name, int width) {
  rt.db.DBUSEAREA("temp");
  rt.db.DBEVAL([&rt, width] {
    rt.db.Put("FIELD_LEN", Number::Int(width));
    rt.db.Put("FIELD_DEC", Number::Int(kResultDecimals));
  });
  rt.files.FERASE(name + ".dbf");
  rt.db.DBCREATE(name, "temp");
}

// Opens `name` in `area` and gives it one empty record per field.
void AppendEmptyRecords(Runtime& rt, int area, const std::string& name) {
  rt.db.DBSELECTAREA(area);
  rt.db.DBUSEAREA(name);
  for (int k = 1; k <= rt.db.FCOUNT(); ++k) rt.db.DBAPPEND();
  rt.db.DBGOTOP();
}

// coocc and cosine with n empty records, matrix2 open in kAreaMatrix with its
// extra record appended. Returns m, the record count of matrix.
int64_t MakeResultTables(Runtime& rt) {
  rt.calls.SetLine(kStepOpenMatrix);
  rt.files.FERASE("temp.dbf");
  rt.db.DBCOPYXSTRUCT("temp");
  MakeResultTable(rt, "coocc", kCooccWidth);
  rt.calls.SetLine(kStepCosineTable);
  MakeResultTable(rt, "cosine", kCosineWidth);
  rt.db.DBCLOSEAREA();
  rt.calls.SetLine(kStepEmptyRecords);
  AppendEmptyRecords(rt, kAreaCoocc, "coocc");
  AppendEmptyRecords(rt, kAreaCosine, "cosine");
  rt.calls.SetLine(kStepMatrix2);
  rt.db.DBSELECTAREA(kAreaMatrix);
  rt.db.DBUSEAREA("matrix");
  rt.db.DBCOPY("matrix2");
  rt.db.DBUSEAREA("matrix2");
  const int64_t m = rt.db.RECCOUNT();
  rt.db.DBAPPEND();
  return m;
}

// The matrix kept by its fill when it describes the table open in the
// current area (m records of its fields), else null.
const InstitutionMatrix* Matching(Runtime& rt, const InstitutionMatrix* sparse, int64_t m) {
  if (sparse == nullptr || !sparse->usable() || sparse->records() != m ||
      sparse->columns() != rt.db.FCOUNT()) {
    return nullptr;
  }
  return sparse;
}

// The same sums from the matrix kept by the fill: its nonzero values are
// the values the pass reads, in the same order. None when its records
// cannot be read back.
std::optional<ColumnSums> SumColumns(const InstitutionMatrix& sparse) {
  ColumnSums sums(sparse.columns());
  std::vector<std::pair<int, double>> nonzero;
  InstitutionMatrix::Reader reader(sparse);
  InstitutionMatrix::Values values;
  while (reader.Next(&values)) {
    nonzero.clear();
    for (const InstitutionMatrix::Entry e : values) nonzero.emplace_back(e.column, e.value);
    sums.AddRecord(nonzero);
  }
  if (reader.failed()) return std::nullopt;
  return sums;
}

// One pass over records 1 ... m of the table open in the current area.
ColumnSums SumColumns(Runtime& rt, int64_t m) {
  ColumnSums sums(rt.db.FCOUNT());
  std::vector<std::pair<int, double>> nonzero;
  rt.db.DBGOTOP();
  rt.Stage("Co-occurrence and cosine", m, "publications");
  for (int64_t r = 1; r <= m && !rt.db.Eof(); ++r) {
    rt.Tick(r);
    nonzero.clear();
    for (int j = 0; j < sums.n(); ++j) {
      const double x = rt.db.NumAt(j + 1).AsDouble();
      if (x != 0) nonzero.emplace_back(j, x);
    }
    sums.AddRecord(nonzero);
    rt.db.DBSKIP(1);
  }
  return sums;
}

// The column loop: sums of squares into the last record of matrix2, the
// ratio bounds, or the zero-column stop (false).
bool ColumnStatistics(Runtime& rt, const ColumnSums& sums, int64_t m, CosineStats& stats) {
  rt.calls.SetLine(kStepColumns);
  RatioBounds bounds;
  rt.db.DBGOBOTTOM();
  for (int j = 1; j <= sums.n(); ++j) {
    const double q = sums.q(j - 1);
    if (q == 0) {
      rt.calls.SetLine(kStepZeroColumn);
      ZeroColumnStop(rt, rt.db.FIELDNAME(j));
      return false;
    }
    bounds.Add(j, Quotient(sums.s(j - 1), std::sqrt(q)));
    rt.db.PutAt(j, Number::Float(q, kResultDecimals));
  }
  const double records = static_cast<double>(m);
  stats.upper = Quotient(bounds.large1 * bounds.large2, records);
  stats.lower = Quotient(bounds.small1 * bounds.small2, records);
  return true;
}

void WriteCooccurrence(Runtime& rt, const ColumnSums& sums) {
  rt.calls.SetLine(kStepCoocc);
  rt.db.DBSELECTAREA(kAreaCoocc);
  for (int i = 1; i <= sums.n(); ++i) {
    rt.db.DBGOTO(i);
    for (int j = 1; j <= sums.n(); ++j) {
      if (j != i) rt.db.PutAt(j, Number::Float(sums.c(i - 1, j - 1), kResultDecimals));
    }
  }
}

// The cosines into cosine, and the two means over the unrounded cosines.
void WriteCosines(Runtime& rt, const ColumnSums& sums, CosineStats& stats) {
  rt.calls.SetLine(kStepCosine);
  rt.db.DBSELECTAREA(kAreaCosine);
  rt.db.DBUSEAREA("cosine");
  rt.db.DBSELECTAREA(kAreaCoocc);
  rt.db.DBUSEAREA("coocc");
  rt.db.DBSELECTAREA(kAreaMatrix);
  rt.db.DBUSEAREA("matrix2");
  rt.db.DBGOBOTTOM();
  rt.db.DBSELECTAREA(kAreaCosine);
  const int n = sums.n();
  double vmean = 0, vmean2 = 0;
  int64_t count = 0;
  for (int i = 0; i < n; ++i) {
    rt.db.DBGOTO(i + 1);
    for (int j = 0; j < n; ++j) {
      const double qi = sums.q(i), qj = sums.q(j);
      double cosine = qi > 0 && qj > 0 ? Quotient(sums.c(i, j), std::sqrt(qi * qj)) : 0.0;
      vmean += cosine;
      if (cosine > 0) {
        vmean2 += cosine;
        ++count;
      }
      if (i == j) cosine = 0;
      rt.db.PutAt(j + 1, Number::Float(cosine, kResultDecimals));
    }
  }
  stats.vmean = Quotient(vmean, static_cast<double>(static_cast<int64_t>(n) * (n - 1)));
  stats.vmean2 = Quotient(vmean2, static_cast<double>(count));
}

// --- Exports -------------------------------------------------------------

// The texts of the fields of matrix rows. A numeric field's text follows
// from its bytes alone, and the rows of coocc and cosine repeat few values
// (zeros above all): the text of bytes met before is taken again.
class FieldTexts {
 public:
  const std::string& Of(Runtime& rt, int k, const FieldDef& f) {
    if (f.type != 'N') {
      // Reading it reports the wrong type.
      other_ = LTRIM(TRIM(STR(rt.db.NumAt(k))));
      return other_;
    }
    key_.assign(1, static_cast<char>(f.decimals));
    key_.append(rt.db.StrView(k));
    if (last_ != nullptr && key_ == last_key_) return *last_;  // a run of zeros, above all
    auto it = seen_.find(key_);
    if (it == seen_.end()) {
      if (seen_.size() >= kMaxKept) seen_.clear();
      it = seen_.emplace(key_, LTRIM(TRIM(STR(rt.db.NumAt(k))))).first;
    }
    last_key_ = key_;
    last_ = &it->second;
    return *last_;
  }

 private:
  static constexpr size_t kMaxKept = 1 << 16;
  std::unordered_map<std::string, std::string> seen_;
  std::string key_;
  std::string last_key_;
  const std::string* last_ = nullptr;  // the text of last_key_, in seen_
  std::string other_;
};

// The six-decimal texts of every field of the current record, each
// followed by a blank.
void MatrixRow(Runtime& rt, FieldTexts& texts, std::string* row) {
  row->clear();
  const std::vector<FieldDef>* fields = rt.db.Fields();
  for (int k = 1; k <= rt.db.FCOUNT(); ++k) {
    *row += texts.Of(rt, k, (*fields)[static_cast<size_t>(k - 1)]);
    *row += ' ';
  }
}

void WriteMatrixRows(Runtime& rt) {
  FieldTexts texts;
  std::string row;
  rt.db.DBGOTOP();
  for (; !rt.db.Eof(); rt.db.DBSKIP(1)) {
    MatrixRow(rt, texts, &row);
    rt.out.QOUT(row);
  }
}

void WriteCooccDl(Runtime& rt) {
  rt.calls.SetLine(kStepCooccFile);
  rt.db.DBUSEAREA("coocc");
  rt.files.FERASE("coocc.dat");
  rt.out.SetPrinter(true);
  rt.out.SetConsole(false);
  rt.out.SetPrinterFile("coocc.dat");
  rt.calls.SetLine(kStepCooccLines);
  rt.out.QOUT("DL");
  rt.out.QOUT("N=" + CountText(rt.db.LASTREC()));
  rt.out.QOUT("FORMAT = FULLMATRIX DIAGONAL PRESENT");
  rt.out.QOUT("LABELS:");
  rt.db.DBUSEAREA("words");
  for (; !rt.db.Eof(); rt.db.DBSKIP(1)) rt.out.QOUT(TRIM(rt.db.Str("word")));
  rt.db.DBUSEAREA("coocc");
  rt.out.QOUT("DATA:");
  WriteMatrixRows(rt);
  rt.out.QOUT();
  rt.out.SetPrinter(false);
}

// The sum of every field of matrix (open in the current area), by field
// name, from one pass or from the matrix kept by the fill.
std::map<std::string, double> MatrixColumnSums(Runtime& rt, const InstitutionMatrix* sparse) {
  std::vector<double> sums;
  const InstitutionMatrix* kept = Matching(rt, sparse, rt.db.LASTREC());
  if (kept == nullptr || !kept->ColumnSums(&sums)) {
    sums.assign(static_cast<size_t>(rt.db.FCOUNT()), 0.0);
    for (rt.db.DBGOTOP(); !rt.db.Eof(); rt.db.DBSKIP(1)) {
      rt.Tick(rt.db.RECNO());
      for (size_t j = 0; j < sums.size(); ++j) {
        const double x = rt.db.NumAt(static_cast<int>(j) + 1).AsDouble();
        if (x != 0) sums[j] += x;
      }
    }
  }
  std::map<std::string, double> by_name;
  for (size_t j = 0; j < sums.size(); ++j) {
    by_name.emplace(rt.db.FIELDNAME(static_cast<int>(j) + 1), sums[j]);
  }
  return by_name;
}

// The log text of the column of matrix (open in kAreaSums) named `vname`.
std::string LogText(Runtime& rt, const std::map<std::string, double>& sums,
                    const std::string& vname) {
  double s = 0;
  auto it = sums.find(UPPER(vname));
  if (it != sums.end()) {
    s = it->second;
  } else {
    // Not a field of matrix: reading it reports the missing name.
    rt.db.DBSELECTAREA(kAreaSums);
    if (rt.db.LASTREC() > 0) s = rt.db.Num(vname).AsDouble();
    rt.db.DBSELECTAREA(kAreaWritten);
  }
  return LTRIM(STR(Log(Number::Float(s, 3), rt.settings.decimals)));
}

// A vertex label in double quotes. Pajek readers know no escape inside the
// quotes, so a name that holds a double quote is written bare: institution
// names hold no blank, and a bare word is read back whole, quote included
// (igraph's readers; networkx's cannot read a lone double quote in any form).
std::string PajekLabel(const std::string& name) {
  if (name.find('"') != std::string::npos) return name;
  return "\"" + name + "\"";
}

void WriteCosinePajek(Runtime& rt, const InstitutionMatrix* sparse) {
  rt.calls.SetLine(kStepCosineFile);
  rt.db.DBSELECTAREA(kAreaWritten);
  rt.db.DBUSEAREA("cosine");
  rt.files.FERASE("cosine.dat");
  rt.out.SetPrinter(true);
  rt.out.SetPrinterFile("cosine.dat");
  rt.calls.SetLine(kStepVertices);
  rt.out.QOUT("*Vertices " + CountText(rt.db.LASTREC()));
  rt.db.DBSELECTAREA(kAreaSums);
  rt.db.DBUSEAREA("matrix");
  const std::map<std::string, double> sums = MatrixColumnSums(rt, sparse);
  rt.db.DBSELECTAREA(kAreaWritten);
  rt.db.DBUSEAREA("words");
  for (int64_t k = 1; !rt.db.Eof(); ++k, rt.db.DBSKIP(1)) {
    const std::string name = TRIM(rt.db.Str("word"));
    const std::string log = LogText(rt, sums, TRIM(rt.db.Str("varname")));
    rt.out.QOUT(CountText(k) + " " + PajekLabel(name) + " " + "0.0 0.0 0.0 " + " x_fact " + log +
                " y_fact " + log);
  }
  rt.calls.SetLine(kStepCosineRows);
  rt.db.DBUSEAREA("cosine");
  rt.out.QOUT("*Matrix ");
  WriteMatrixRows(rt);
  rt.out.SetPrinter(false);
}

// An apostrophe inside an apostrophe-quoted label is written twice.
std::string QuotedLabelText(const std::string& word) { return STRTRAN(word, "'", "''"); }

void WriteLabels(Runtime& rt) {
  rt.calls.SetLine(kStepLabels);
  rt.db.DBCLOSEALL();
  rt.db.DBUSEAREA("words");
  rt.files.FERASE("labels.sps");
  rt.out.SetAlternateFile("labels.sps");
  rt.out.SetAlternate(true);
  rt.out.QOUT("Variable labels ");
  for (; !rt.db.Eof(); rt.db.DBSKIP(1)) {
    rt.out.QOUT(rt.db.Str("varname") + "'" + QuotedLabelText(rt.db.Str("word")) + "'/");
  }
  rt.out.QOUT(".");
  rt.out.SetAlternateFile("");
  rt.out.SetAlternate(false);
}

// Every field of matrix is N(12,3) as the institution counting makes it.
constexpr int kMatrixWidth = 12;
constexpr int kMatrixDecimals = 3;

// The kept matrix gives the lines when every field of the table has the
// layout it formats.
bool MatrixLayout(Runtime& rt) {
  const std::vector<FieldDef>* fields = rt.db.Fields();
  if (fields == nullptr) return false;
  for (const FieldDef& f : *fields) {
    if (f.type != 'N' || f.width != kMatrixWidth || f.decimals != kMatrixDecimals) return false;
  }
  return true;
}

void WriteMatrixText(Runtime& rt, const InstitutionMatrix* sparse) {
  rt.calls.SetLine(kStepMatrixText);
  rt.db.DBUSEAREA("matrix");
  rt.db.DBGOTOP();
  rt.files.FERASE("matrix.txt");
  const InstitutionMatrix* kept = Matching(rt, sparse, rt.db.LASTREC());
  if (kept != nullptr && MatrixLayout(rt)) {
    InstitutionMatrix::Reader reader(*kept);
    InstitutionMatrix::Values values;
    DBDELIMExportLines(rt.db, "matrix.txt", kept->records(), [&](int64_t, std::string* line) {
      if (reader.Next(&values)) kept->DelimitedLine(values, kMatrixWidth, kMatrixDecimals, line);
    });
    // Records that could not be read back: the file again, from the table.
    if (!reader.failed()) return;
  }
  DBDELIMExport(rt.db, "matrix.txt");
}

std::string ReportText(double x) { return LTRIM(STR(Number::Float(x, kResultDecimals), 6, 3)); }

void Report(Runtime& rt, const CosineStats& stats) {
  rt.calls.SetLine(kStepReport);
  if (rt.results != nullptr) {
    rt.results->statistics = ReportStatistics{stats.vmean, stats.vmean2, stats.lower,
                                              stats.upper, stats.institutions, stats.publications};
  }
  rt.ClearScreen();
  rt.Say(10, 5, "The mean of the cosine of the lower triangle is  :  " + ReportText(stats.vmean));
  rt.Say(11, 5, "but when the zeros are not included (cosine > 0) :  " + ReportText(stats.vmean2));
  rt.Say(13, 5, "Pearson's r = 0 for  " + ReportText(stats.lower) + " < cosine < " +
                    ReportText(stats.upper));
  rt.Say(14, 5, "(Vrant & Kravenhusen, JASIST, 2009.) ");
  ShowReportNotes(rt, {stats.vmean, stats.vmean2, stats.lower, stats.upper, stats.institutions,
                       stats.publications});
  rt.console.SCROLL(16, 5, 16);
  rt.console.SETPOS(16, 5);
  rt.console.WAIT(rt.out);
}

}  // namespace

std::optional<CosineStats> CooccurrenceAndCosine(Runtime& rt, const InstitutionMatrix* sparse) {
  rt.db.DBSELECTAREA(kAreaMatrix);
  if (!rt.db.DBUSEAREA("matrix")) {
    // The open was given up at its error report: nothing to analyse.
    ClearAll(rt);
    return std::nullopt;
  }
  if (rt.db.FCOUNT() == 0) {
    NoAddressesStop(rt);
    return std::nullopt;
  }
  rt.Stage("Co-occurrence and cosine", 0, "");
  const int64_t m = MakeResultTables(rt);
  const InstitutionMatrix* kept = Matching(rt, sparse, m);
  std::optional<ColumnSums> kept_sums;
  if (kept != nullptr) kept_sums = SumColumns(*kept);
  const ColumnSums sums = kept_sums ? std::move(*kept_sums) : SumColumns(rt, m);
  CosineStats stats;
  stats.publications = m;
  stats.institutions = sums.n();
  if (!ColumnStatistics(rt, sums, m, stats)) return std::nullopt;
  WriteCooccurrence(rt, sums);
  WriteCosines(rt, sums, stats);
  rt.calls.SetLine(kStepTidyUp);
  rt.db.DBCLOSEALL();
  rt.files.EraseMatching("temp*.dbf");
  rt.files.EraseMatching("wftem*.*");
  return stats;
}

void NetworkExports(Runtime& rt, const CosineStats& stats, const InstitutionMatrix* sparse) {
  rt.Stage("Network and statistics exports", 0, "publications");
  WriteCooccDl(rt);
  WriteCosinePajek(rt, sparse);
  WriteLabels(rt);
  WriteMatrixText(rt, sparse);
  Report(rt, stats);
  rt.calls.SetLine(kStepEnd);
  rt.db.DBCLOSEALL();
}

void COS_ISI(Runtime& rt) { COS_ISIOnMatrix(rt, nullptr); }

void COS_ISIOnMatrix(Runtime& rt, const InstitutionMatrix* sparse) {
  CallStack::Guard frame(rt.calls, "COS_ISI", kStepOpenMatrix);
  const std::optional<CosineStats> stats = CooccurrenceAndCosine(rt, sparse);
  if (stats) NetworkExports(rt, *stats, sparse);
}

}  // namespace wos
