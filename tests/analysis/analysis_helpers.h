// Builders of the analysis inputs (cs, matrix, words) in a test runtime, a
// plain implementation of the co-occurrence and cosine loops to compare the
// routine with, and readers of what the routines leave behind.
#ifndef WOSDB_TESTS_ANALYSIS_ANALYSIS_HELPERS_H_
#define WOSDB_TESTS_ANALYSIS_ANALYSIS_HELPERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/cos_isi.h"
#include "services/mem_file_system.h"
#include "support/test_runtime.h"

namespace wos::testing {

struct FieldSpec {
  std::string name;
  std::string type;  // "c" or "n"
  int width;
  int decimals;
};

// Creates the empty table `name` with `fields` (through a structure table
// "tmpdef", removed afterwards); no table is open afterwards.
void MakeTable(Runtime& rt, const std::string& name, const std::vector<FieldSpec>& fields);

struct Address {
  std::string nr;  // record key, e.g. "n1"
  std::string cs;  // address text
};

// The address table cs with its four fields and one record per address.
void MakeAddresses(Runtime& rt, const std::vector<Address>& addresses);

// matrix with fields v1 ... vn of N(12,3) (n = the width of the first row,
// or `columns`), a zero value left blank as an appended record leaves it;
// and words with one record per name (word, varname 'v1', 'v2', ...).
void MakeMatrix(Runtime& rt, const std::vector<std::vector<double>>& rows, int columns,
                const std::vector<std::string>& names);

// Overwrites the text of field `field` (from 1) of record `record` (from 1)
// of a table whose fields are all 12 bytes wide, in the file itself.
void PatchMatrixField(MemFileSystem& fs, const std::string& file, int fields, int record,
                      int field, const std::string& text);

// The first half of the similarity analysis as its loops are described:
// one pass over matrix2 per column and per ordered pair of columns, values
// as Numbers; cosines from the co-occurrences and sums of squares as summed.
// Returns nullopt at the stops.
std::optional<CosineStats> ReferenceCooccurrenceAndCosine(Runtime& rt);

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
