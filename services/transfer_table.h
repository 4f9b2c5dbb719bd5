// The table of the current work area as the text transfer reaches it: its
// fields, a walk from the top in the controlling order, the current record's
// field values and the appending of records. The table store implements it
// (WorkAreas), so the text transfer needs nothing of the store; the names are
// those of the store's own operations.
#ifndef WOSDB_SERVICES_TRANSFER_TABLE_H_
#define WOSDB_SERVICES_TRANSFER_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/error.h"
#include "services/file_system.h"
#include "services/value.h"

namespace wos {

// One field of the table, as the transfer needs it.
struct TransferField {
  int pos = 0;       // 1-based position in the table
  std::string name;  // upper case
  char type = 'C';   // 'C', 'N', 'L' or 'M'
  int width = 0;
  int decimals = 0;
};

class TransferTable {
 public:
  virtual ~TransferTable() = default;

  // Where the text file lives and where failures are reported.
  virtual FileSystem& fs() = 0;
  virtual ErrorHandler& errors() = 0;

  // The fields of the open table in table order; false when no table is open.
  virtual bool TransferFields(std::vector<TransferField>* fields) const = 0;
  // 1-based position of the field (names without regard to case), 0 when the
  // table has no such field.
  virtual int FieldPos(std::string_view name) const = 0;

  virtual void DBGOTOP() = 0;
  virtual void DBSKIP(int64_t n) = 0;
  virtual bool Eof() const = 0;  // at the phantom record
  virtual bool Deleted() = 0;    // the current record is marked deleted
  virtual std::string StrAt(int pos) = 0;
  virtual Number NumAt(int pos) = 0;

  virtual bool DBAPPEND() = 0;
  virtual void PutAt(int pos, std::string_view value) = 0;
  virtual void PutAt(int pos, const Number& value) = 0;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_TRANSFER_TABLE_H_
