// The rules of file names shared by the file systems and every layer that
// names files: which names a file system accepts, and the default
// extension a name without one receives.
#ifndef WOSDB_SERVICES_FILE_NAME_H_
#define WOSDB_SERVICES_FILE_NAME_H_

#include <string>
#include <string_view>

namespace wos {

// The operating-system code a file system gives for `name`, or 0 when the
// name is usable: one plain name inside the directory (not empty, not "."
// or "..", no '/' and no byte 0).
int CheckFileName(const std::string& name);

// True when the part after the last '/' or '\' holds a '.'.
bool HasExtension(std::string_view name);
// `name`, with `ext` (".dbf", ".ntx", ".txt", ...) added when it has none.
std::string WithExtension(std::string_view name, std::string_view ext);

}  // namespace wos

#endif  // WOSDB_SERVICES_FILE_NAME_H_
