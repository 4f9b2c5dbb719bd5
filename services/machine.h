// What the machine offers the process.
#ifndef WOSDB_SERVICES_MACHINE_H_
#define WOSDB_SERVICES_MACHINE_H_

namespace wos {

// The cores this process may run on (its CPU affinity, so a run limited to
// two cores counts two), at least 1.
int AvailableCores();

// Gives the memory the process has freed back to the system where the
// allocator keeps it (the free memory of every thread's heap, which it
// otherwise holds on to); costs a walk of the free memory, so it is for the
// boundaries of long steps.
void ReturnFreeMemory();

}  // namespace wos

#endif  // WOSDB_SERVICES_MACHINE_H_
