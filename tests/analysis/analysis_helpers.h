// Builders of the analysis inputs (cs, and matrix and words from the
// benchmark's reference, with the plain co-occurrence and cosine loops to
// compare the routine with) in a test runtime, and readers of what the
// routines leave behind.
#ifndef WOSDB_TESTS_ANALYSIS_ANALYSIS_HELPERS_H_
#define WOSDB_TESTS_ANALYSIS_ANALYSIS_HELPERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/cos_isi.h"
#include "bench/analysis_reference.h"
#include "services/mem_file_system.h"
#include "support/test_runtime.h"

namespace wos::testing {

using reference::FieldSpec;
using reference::MakeMatrix;
using reference::MakeTable;
using reference::ReferenceCooccurrenceAndCosine;

struct Address {
  std::string nr;  // record key, e.g. "n1"
  std::string cs;  // address text
};

// The address table cs with its four fields and one record per address.
void MakeAddresses(Runtime& rt, const std::vector<Address>& addresses);

// Overwrites the text of field `field` (from 1) of record `record` (from 1)
// of a table whose fields are all 12 bytes wide, in the file itself.
void PatchMatrixField(MemFileSystem& fs, const std::string& file, int fields, int record,
                      int field, const std::string& text);

// The texts of field `field` of every record of `table` (opened in area 9
// and closed again).
std::vector<std::string> ColumnTexts(Runtime& rt, const std::string& table,
                                     const std::string& field);
// Every field of every record of `table`, as values.
std::vector<std::vector<double>> TableValues(Runtime& rt, const std::string& table);
std::vector<std::string> FieldNames(Runtime& rt, const std::string& table);

// The file's bytes split at CR LF (the empty text before a leading CR LF
// included).
std::vector<std::string> SplitCrLf(const std::string& bytes);

}  // namespace wos::testing

#endif  // WOSDB_TESTS_ANALYSIS_ANALYSIS_HELPERS_H_
