// Result of a table-store helper: the generic code, subcode and
// operating-system code of the failure the caller reports, or ok.
#ifndef WOSDB_STORE_STATUS_H_
#define WOSDB_STORE_STATUS_H_

namespace wos {

struct [[nodiscard]] StoreStatus {
  int gencode = 0;  // 0: success
  int subcode = 0;
  int os_code = 0;
  bool ok() const { return gencode == 0; }
  static StoreStatus Ok() { return {}; }
  static StoreStatus Fail(int gencode, int subcode, int os_code = 0) {
    return {gencode, subcode, os_code};
  }
};

}  // namespace wos

#endif  // WOSDB_STORE_STATUS_H_
