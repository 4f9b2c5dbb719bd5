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

// For a process that frees large blocks all the time, as the table writes
// do: a thread's heap gives memory freed at its top back to the system once
// more than 1 MB of it is free (the allocator would otherwise raise that
// limit to twice the largest block it has freed, and every thread's heap
// would hold that much); blocks of 128 KB and more then always come from
// the system. Call once at the start, before any thread.
void KeepLittleFreeMemory();

}  // namespace wos

#endif  // WOSDB_SERVICES_MACHINE_H_
