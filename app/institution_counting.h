// The institution counting that MAIN runs after the import: institution
// names and their list, the network step, then the fractional institution
// matrix.
#ifndef WOSDB_APP_INSTITUTION_COUNTING_H_
#define WOSDB_APP_INSTITUTION_COUNTING_H_

#include <optional>

#include "app/institution_matrix.h"
#include "app/runtime.h"

namespace wos {

// Institution names and list, then the fractional matrix, also kept in
// *sparse. Runs in the caller's frame (MAIN). Returns false when the run
// ended at the limit of distinct names.
bool InstitutionCounting(Runtime& rt, std::optional<InstitutionMatrix>* sparse);

}  // namespace wos

#endif  // WOSDB_APP_INSTITUTION_COUNTING_H_
