/*
 * Checks and completes file names by looking at their text alone, without touching the disk.
 */
#include "services/file_name.h"

#include "services/error.h"

namespace wos {

int CheckFileName(const std::string& name) {
  if (name.empty()) return kOsFileNotFound;
  if (name == "." || name == "..") return kOsAccessDenied;
  if (name.find('/') != std::string::npos) return kOsAccessDenied;
  if (name.find('\0') != std::string::npos) return kOsAccessDenied;
  return 0;
}

bool HasExtension(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory: "a.b/c" has no extension, while "c."
  // counts as having one, so WithExtension leaves it alone.
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string WithExtension(std::string_view name, std::string_view ext) {
  std::string out(name);
  if (!HasExtension(name)) out += ext;
  return out;
}

}  // namespace wos
