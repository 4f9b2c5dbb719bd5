// Raw file operations by handle and the removal of files by name pattern.
// Failures show only in the results (-1, 0, false); nothing is reported.
#ifndef WOSDB_SERVICES_RAW_FILES_H_
#define WOSDB_SERVICES_RAW_FILES_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "services/file_system.h"

namespace wos {

// Wildcard match: `*` any run of characters (also none), `?` exactly one;
// letters match regardless of case when `fold_case`; a pattern ending in
// ".*" also matches names without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name,
                   bool fold_case);

class RawFiles {
 public:
  explicit RawFiles(FileSystem& fs);
  ~RawFiles();

  // True when a plain file of the working directory matches `pattern`.
  bool FILE(std::string_view pattern);
  // Opens an existing file for shared reading; the handle or -1.
  int FOPEN(const std::string& name);
  // Creates or truncates a file, read-write without sharing; the handle or -1.
  int FCREATE(const std::string& name);
  // Reads up to `count` bytes at the handle's position into the front of
  // `buf` (count <= buf.size()); the rest of buf keeps its bytes. Returns the
  // count read; 0 at the end or on a bad handle.
  int64_t FREAD(int handle, std::string& buf, int64_t count);
  int64_t FWRITE(int handle, std::string_view data);
  int64_t FWRITE(int handle, std::string_view data, int64_t count);
  bool FCLOSE(int handle);
  // 0 on success, -1 on failure.
  int FERASE(const std::string& name);
  // The operating-system code of the last FOPEN, FCREATE or FERASE; 0 when
  // it succeeded.
  int FERROR() const { return last_os_code_; }
  void EraseMatching(std::string_view pattern);
  void CloseAll();

 private:
  struct Handle {
    std::unique_ptr<File> file;
    uint64_t pos = 0;
  };
  FileSystem& fs_;
  std::map<int, Handle> handles_;
  int next_handle_ = 5;
  int last_os_code_ = 0;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_RAW_FILES_H_
