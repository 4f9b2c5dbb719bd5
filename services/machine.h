// What the machine offers the process.
#ifndef WOSDB_SERVICES_MACHINE_H_
#define WOSDB_SERVICES_MACHINE_H_

namespace wos {

// The cores this process may run on (its CPU affinity, so a run limited to
// two cores counts two), at least 1.
int AvailableCores();

}  // namespace wos

#endif  // WOSDB_SERVICES_MACHINE_H_
