// The files a user names on the command line (the downloads to merge, a
// thesaurus, the run's folder), read where they are: relative paths count
// from the directory the program was started in. Nothing here writes.
#ifndef WOSDB_SERVICES_INPUT_FILES_H_
#define WOSDB_SERVICES_INPUT_FILES_H_

#include <map>
#include <memory>
#include <set>
#include <string>

#include "services/file_system.h"

namespace wos {

class InputFiles {
 public:
  enum class Kind { kPlain, kDirectory, kMissing, kOther };
  virtual ~InputFiles() = default;
  // What `path` is (symbolic links followed).
  virtual Kind Stat(const std::string& path) = 0;
  // Opens a plain file for reading (its writes fail); nullptr on failure.
  virtual std::unique_ptr<File> OpenRead(const std::string& path) = 0;
  // True when both paths name one existing file.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

// The real file system.
class PosixInputFiles : public InputFiles {
 public:
  Kind Stat(const std::string& path) override;
  std::unique_ptr<File> OpenRead(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
};

// Files and folders in memory, for tests. A path names the same file only
// as itself.
class MemInputFiles : public InputFiles {
 public:
  void SetFile(const std::string& path, std::string contents);
  void AddDirectory(const std::string& path) { directories_.insert(path); }
  // A file that exists but cannot be read.
  void AddUnreadable(const std::string& path) { unreadable_.insert(path); }

  Kind Stat(const std::string& path) override;
  std::unique_ptr<File> OpenRead(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;

 private:
  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::set<std::string> directories_;
  std::set<std::string> unreadable_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_INPUT_FILES_H_
