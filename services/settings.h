// Process-wide settings of a run, changed only through the routines' SET calls.
#ifndef WOSDB_SERVICES_SETTINGS_H_
#define WOSDB_SERVICES_SETTINGS_H_

namespace wos {

struct Settings {
  int decimals = 2;        // decimals of computed values (SET 3); the driver sets 6
  bool exact = false;      // SET 1; stays off
  bool exclusive = true;   // SET 8; tables are opened for exclusive use
  bool unique = false;     // SET 10; indexes keep one record per key while on
  bool softseek = false;   // stays off
  bool deleted = false;    // stays off: deleted records are visited
};

}  // namespace wos

#endif  // WOSDB_SERVICES_SETTINGS_H_
