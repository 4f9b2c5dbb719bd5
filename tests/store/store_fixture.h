// A table store in memory for tests: file system, settings, scripted error
// answers and the work areas, with helpers to create tables.
#ifndef WOSDB_TESTS_STORE_STORE_FIXTURE_H_
#define WOSDB_TESTS_STORE_STORE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/mem_file_system.h"
#include "services/settings.h"
#include "store/table_file.h"
#include "store/work_areas.h"
#include "support/scripted_errors.h"

namespace wos::testing {

inline Number Int(int64_t v) { return Number{true, v, 0.0, 10, 0}; }
inline Number Dbl(double v, int decimals) { return Number{false, 0, v, 10, decimals}; }

class StoreTest : public ::testing::Test {
 protected:
  MemFileSystem fs;
  Settings settings;
  ScriptedErrors errors;
  WorkAreas db{fs, errors, settings};

  // Creates `name`.dbf with `fields` (closed).
  void Create(const std::string& name, const std::vector<FieldDef>& fields) {
    StoreFailure failure;
    ASSERT_NE(TableFile::Create(fs, name, fields, &failure), nullptr) << name;
  }
  // Creates and opens a table with one C field `name` holding `values`.
  void OneFieldTable(const std::string& table, int width,
                     const std::vector<std::string>& values) {
    Create(table, {{"VAL", 'C', width, 0, 0}});
    ASSERT_TRUE(db.DBUSEAREA(table));
    for (const std::string& v : values) {
      db.DBAPPEND();
      db.Put("val", v);
    }
  }
  // The values of field `name` in the current order, from the top.
  std::vector<int64_t> VisitOrder() {
    std::vector<int64_t> order;
    db.DBEVAL([&] { order.push_back(db.RECNO()); });
    return order;
  }
  // Subsystem/gencode/subcode of the errors raised so far.
  std::vector<std::string> Raised() const {
    std::vector<std::string> out;
    for (const ErrorInfo& e : errors.raised()) {
      out.push_back(e.subsystem + "/" + std::to_string(e.gencode) + "/" +
                    std::to_string(e.subcode));
    }
    return out;
  }
};

}  // namespace wos::testing

#endif  // WOSDB_TESTS_STORE_STORE_FIXTURE_H_
