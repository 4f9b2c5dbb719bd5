// The analysis as its loops are described, before the one-pass sums
// replaced them: the baseline of the analysis benchmark, and what the tests
// compare the routine with; and the builders of its input tables.
#ifndef WOSDB_BENCH_ANALYSIS_REFERENCE_H_
#define WOSDB_BENCH_ANALYSIS_REFERENCE_H_

#include <optional>
#include <string>
#include <vector>

#include "app/cos_isi.h"
#include "app/runtime.h"

namespace wos::reference {

struct FieldSpec {
  std::string name;
  std::string type;  // "c" or "n"
  int width;
  int decimals;
};

// Creates the empty table `name` with `fields` (through a structure table
// "tmpdef", removed afterwards); no table is open afterwards.
void MakeTable(Runtime& rt, const std::string& name, const std::vector<FieldSpec>& fields);

// matrix with fields v1 ... vn of N(12,3) (n = the width of the first row,
// or `columns`), a zero value left blank as an appended record leaves it;
// and words with one record per name (word, varname 'v1', 'v2', ...).
void MakeMatrix(Runtime& rt, const std::vector<std::vector<double>>& rows, int columns,
                const std::vector<std::string>& names);

// The first half of the similarity analysis as its loops are described:
// one pass over matrix2 per column and per ordered pair of columns, values
// as Numbers; cosines from the co-occurrences and sums of squares as summed.
// Returns nullopt at the stops.
std::optional<CosineStats> ReferenceCooccurrenceAndCosine(Runtime& rt);

}  // namespace wos::reference

#endif  // WOSDB_BENCH_ANALYSIS_REFERENCE_H_
