// The whole values of every record the import appends to its tables, before
// the table fields cut them to their widths: what a second writer of the
// import (a database of the whole download) is fed with.
#ifndef WOSDB_APP_IMPORT_RECORDS_H_
#define WOSDB_APP_IMPORT_RECORDS_H_

#include <charconv>
#include <span>
#include <string>
#include <string_view>

#include "services/value.h"

namespace wos {

class ImportRecords {
 public:
  virtual ~ImportRecords() = default;

  // One record of `table` (its lower-case name: "core", "au", "cs", ...),
  // one value per field in the order of the table's fields; a numeric field
  // as its number's text, a memo field as its whole text. The views are
  // valid during the call only.
  virtual void Record(std::string_view table, std::span<const std::string_view> values) = 0;
};

// A number as a record's value: an integer's digits, a floating value in
// the shortest form that reads back the same.
inline std::string RecordNumber(const Number& n) {
  if (n.is_int) return std::to_string(n.i);
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, n.d);
  return std::string(buf, r.ptr);
}

}  // namespace wos

#endif  // WOSDB_APP_IMPORT_RECORDS_H_
