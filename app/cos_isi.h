// The two halves of COS_ISI, for the routine itself and for tests that
// compare them with a plain implementation of the same loops.
#ifndef WOSDB_APP_COS_ISI_H_
#define WOSDB_APP_COS_ISI_H_

#include <optional>

#include "app/runtime.h"

namespace wos {

class InstitutionMatrix;

// The values the first half hands to the second.
struct CosineStats {
  double vmean = 0;   // mean cosine over all ordered pairs i != j
  double vmean2 = 0;  // mean of the positive cosines
  double lower = 0;   // Pearson's r = 0 for lower < cosine < upper
  double upper = 0;
  int64_t institutions = 0;  // n, the columns of matrix
  int64_t publications = 0;  // m, its records
};

// Builds coocc, cosine and matrix2 from matrix and computes the statistics.
// Returns nullopt when it stopped (no fields, or a column of zeros) after
// its message, key wait and close-down; all tables are closed either way.
// `sparse`, when given, is matrix as its fill left it (used when it still
// matches the table).
std::optional<CosineStats> CooccurrenceAndCosine(Runtime& rt,
                                                 const InstitutionMatrix* sparse = nullptr);

// Writes coocc.dat, cosine.dat, labels.sps and matrix.txt and shows the
// report with `stats`.
void NetworkExports(Runtime& rt, const CosineStats& stats,
                    const InstitutionMatrix* sparse = nullptr);

// COS_ISI with the matrix kept by its fill (null: read from the table).
void COS_ISIOnMatrix(Runtime& rt, const InstitutionMatrix* sparse);

}  // namespace wos

#endif  // WOSDB_APP_COS_ISI_H_
