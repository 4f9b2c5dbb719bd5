/*
 * Lays out the input tables through the work areas and computes co-occurrences and cosines with
 * plain nested loops. MakeMatrix builds on MakeTable, which borrows area 9 and leaves area 1
 * selected. The analysis works on matrix2 in area 1, with coocc in area 2 and cosine in area 3, so
 * each step depends on the area selected before it.
 */
#include "bench/analysis_reference.h"

#include <utility>

#include "services/value.h"

namespace wos::reference {

void MakeTable(Runtime& rt, const std::string& name, const std::vector<FieldSpec>& fields) {
  rt.db.DBSELECTAREA(9);
  rt.db.DBCREATE("tmpdef");
  for (const FieldSpec& f : fields) {
    rt.db.DBAPPEND();
    rt.db.Put("FIELD_NAME", f.name);
    rt.db.Put("FIELD_TYPE", f.type);
    rt.db.Put("FIELD_LEN", Number::Int(f.width));
    rt.db.Put("FIELD_DEC", Number::Int(f.decimals));
  }
  rt.db.DBCREATE(name, "tmpdef");
  rt.db.DBCLOSEAREA();
  rt.files.FERASE("tmpdef.dbf");
  rt.db.DBSELECTAREA(1);
}

void MakeMatrix(Runtime& rt, const std::vector<std::vector<double>>& rows, int columns,
                const std::vector<std::string>& names) {
  std::vector<FieldSpec> fields;
  for (int j = 1; j <= columns; ++j) fields.push_back({"v" + std::to_string(j), "n", 12, 3});
  MakeTable(rt, "matrix", fields);
  rt.db.DBSELECTAREA(9);
  rt.db.DBUSEAREA("matrix");
  for (const std::vector<double>& row : rows) {
    rt.db.DBAPPEND();
    for (size_t j = 0; j < row.size(); ++j) {
      // Field positions start at 1, so row[0] goes to v1. No row may be longer than `columns`,
      // which alone sets the number of fields.
      if (row[j] != 0) rt.db.PutAt(static_cast<int>(j) + 1, Number::Float(row[j], 3));
    }
  }
  rt.db.DBCLOSEAREA();
  MakeTable(rt, "words", {{"word", "c", 50, 0}, {"varname", "c", 10, 0}});
  rt.db.DBSELECTAREA(9);
  rt.db.DBUSEAREA("words");
  for (size_t k = 0; k < names.size(); ++k) {
    rt.db.DBAPPEND();
    rt.db.Put("word", names[k]);
    rt.db.Put("varname", "v" + std::to_string(k + 1));
  }
  rt.db.DBCLOSEAREA();
  rt.db.DBSELECTAREA(1);
}

namespace {

const Number kZero = Number::Int(0);

// Tracks the two largest and smallest ratios with MIN and strict tests.
struct Extremes {
  Number large1 = kZero, large2 = kZero, small1 = kZero, small2 = kZero;
  // Columns 1 and 2 seed both pairs; a later ratio replaces the smaller of the large pair or the
  // larger of the small pair. With 5, 3, 4 the large pair becomes 5 and 4, the small pair 4 and 3.
  void Add(int j, const Number& ratio) {
    if (j == 1) {
      large1 = small1 = ratio;
      return;
    }
    if (j == 2) {
      large2 = small2 = ratio;
      return;
    }
    Number low = Min(large1, large2);
    if (NumGt(ratio, low)) {
      if (NumEq(large1, low)) large1 = ratio; else large2 = ratio;
    }
    Number low_small = Min(small1, small2);
    Number high_small = NumEq(small1, low_small) ? small2 : small1;
    if (NumLt(ratio, high_small)) {
      if (NumEq(small1, low_small)) small2 = ratio; else small1 = ratio;
    }
  }
};

// Takes the field names from the table open in the current area, then opens temp in its place, so
// the caller must open matrix again.
void ResultTables(Runtime& rt) {
  rt.files.FERASE("temp.dbf");
  rt.db.DBCOPYXSTRUCT("temp");
  for (auto [name, width] : {std::pair<const char*, int>{"coocc", 12}, {"cosine", 10}}) {
    rt.db.DBUSEAREA("temp");
    rt.db.DBEVAL([&rt, w = width] {
      rt.db.Put("FIELD_LEN", Number::Int(w));
      rt.db.Put("FIELD_DEC", Number::Int(6));
    });
    rt.files.FERASE(std::string(name) + ".dbf");
    rt.db.DBCREATE(name, "temp");
  }
  rt.db.DBCLOSEAREA();
  for (auto [area, name] : {std::pair<int, const char*>{2, "coocc"}, {3, "cosine"}}) {
    rt.db.DBSELECTAREA(area);
    rt.db.DBUSEAREA(name);
    // One blank record per field makes the table square, so that DBGOTO(i) later reaches row i.
    for (int k = 1; k <= rt.db.FCOUNT(); ++k) rt.db.DBAPPEND();
    rt.db.DBGOTOP();
  }
}

}  // namespace

std::optional<CosineStats> ReferenceCooccurrenceAndCosine(Runtime& rt) {
  const int decimals = rt.settings.decimals;
  rt.db.DBSELECTAREA(1);
  rt.db.DBUSEAREA("matrix");
  if (rt.db.FCOUNT() == 0) {
    ClearAll(rt);
    return std::nullopt;
  }
  ResultTables(rt);
  rt.db.DBSELECTAREA(1);
  rt.db.DBUSEAREA("matrix");
  rt.db.DBCOPY("matrix2");
  rt.db.DBUSEAREA("matrix2");
  const int64_t m = rt.db.RECCOUNT();
  // The added record holds the sums of squares. It is appended after m is taken, so that the
  // divisor counts only data records.
  rt.db.DBAPPEND();
  const int n = rt.db.FCOUNT();

  std::vector<Number> q(n, kZero);
  Extremes ext;
  for (int j = 1; j <= n; ++j) {
    Number s = kZero, qq = kZero;
    for (rt.db.DBGOTOP(); !rt.db.Eof(); rt.db.DBSKIP(1)) {
      Number x = rt.db.NumAt(j);
      s = Add(s, x);
      qq = Add(qq, Mul(x, x));
    }
    // A column of zeros would make the ratio below divide by zero. A matrix without records stops
    // here too.
    if (NumEq(qq, kZero)) {
      ClearAll(rt);
      return std::nullopt;
    }
    // A column holding 1, 2, 2 has s = 5 and qq = 9, so its ratio is 5 / 3.
    ext.Add(j, Div(s, Sqrt(qq, decimals), decimals));
    rt.db.DBGOBOTTOM();
    rt.db.PutAt(j, qq);
    rt.db.DBGOTOP();
    // Kept in memory because the field in matrix2 has only three decimals.
    q[j - 1] = qq;
  }
  CosineStats stats;
  stats.upper = Div(Mul(ext.large1, ext.large2), Number::Int(m), decimals).AsDouble();
  stats.lower = Div(Mul(ext.small1, ext.small2), Number::Int(m), decimals).AsDouble();

  std::vector<Number> c(static_cast<size_t>(n) * n, kZero);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      Number sum = kZero;
      rt.db.DBSELECTAREA(1);
      // Stops before the last record, whose sums of squares would otherwise be multiplied in as
      // data.
      for (rt.db.DBGOTOP(); rt.db.RECNO() < rt.db.LASTREC(); rt.db.DBSKIP(1)) {
        sum = Add(sum, Mul(rt.db.NumAt(i), rt.db.NumAt(j)));
      }
      rt.db.DBSELECTAREA(2);
      rt.db.DBGOTO(i);
      rt.db.PutAt(j, sum);
      c[static_cast<size_t>(i - 1) * n + (j - 1)] = sum;
    }
  }

  rt.db.DBSELECTAREA(3);
  rt.db.DBUSEAREA("cosine");
  Number vmean = kZero, vmean2 = kZero;
  int64_t count = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const Number& qi = q[i - 1];
      const Number& qj = q[j - 1];
      const Number& cij = c[static_cast<size_t>(i - 1) * n + (j - 1)];
      // Columns 1, 2, 2 and 2, 1, 2 give cij = 8 and 9 for both sums of squares, so the cosine is
      // 8 / 9.
      Number cosine = NumGt(qi, kZero) && NumGt(qj, kZero)
                          ? Div(cij, Sqrt(Mul(qi, qj), decimals), decimals)
                          : kZero;
      vmean = Add(vmean, cosine);
      // vmean averages over all ordered pairs, vmean2 over the positive cosines only. If one pair
      // of three columns has cosine 0.6 and the others 0, vmean is 1.2 / 6 = 0.2 and vmean2 is 1.2
      // / 2 = 0.6.
      if (NumGt(cosine, kZero)) {
        vmean2 = Add(vmean2, cosine);
        ++count;
      }
      if (i == j) cosine = kZero;
      rt.db.DBGOTO(i);
      rt.db.PutAt(j, cosine);
    }
  }
  stats.vmean = Div(vmean, Number::Int(static_cast<int64_t>(n) * (n - 1)), decimals).AsDouble();
  stats.vmean2 = Div(vmean2, Number::Int(count), decimals).AsDouble();
  rt.db.DBCLOSEALL();
  rt.files.EraseMatching("temp*.dbf");
  rt.files.EraseMatching("wftem*.*");
  return stats;
}

}  // namespace wos::reference
