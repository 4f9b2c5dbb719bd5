// The FileSystem of the real working directory. Exclusive opens take an
// advisory lock (flock) so that a second wosdb started in the same directory
// cannot use the files the first one holds: its open fails with
// kOsSharingViolation.
#ifndef WOSDB_SERVICES_POSIX_FILE_SYSTEM_H_
#define WOSDB_SERVICES_POSIX_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <string>

#include "services/file_system.h"

namespace wos {

class PosixFileSystem : public FileSystem {
 public:
  // `dir` is the working directory ("." for the process's own).
  explicit PosixFileSystem(std::string dir = ".");

  std::unique_ptr<File> Open(const std::string& name, OpenMode mode,
                             int* os_code) override;
  bool Remove(const std::string& name, int* os_code) override;
  std::vector<std::string> ListPlainFiles() override;
  bool IsPlainFile(const std::string& name) override;
  EntryKind KindOf(const std::string& name) override;
  Date Today() override;
  std::string Where() const override;

  // The registry of the names held open (see held_).
  struct HeldNames;

 private:
  std::string Path(const std::string& name) const;
  std::string dir_;
  // Names this object holds open exclusively, with their open counts; shared
  // with the open files, which remove themselves when closed (on any
  // thread: the registry has a lock of its own).
  std::shared_ptr<HeldNames> held_;
};

// Takes the directory `dir` for this process until it ends: a non-blocking
// exclusive flock on the directory itself (opened read-only; no file is
// created in it). Returns false only when another process holds it. A
// directory that cannot be opened or locked (a file system without flock)
// counts as taken, so the run goes on as it would without the lock.
bool TakeFolder(const std::string& dir);

// Maps an errno value to the operating-system code the error report shows.
int OsCodeFromErrno(int err);

}  // namespace wos

#endif  // WOSDB_SERVICES_POSIX_FILE_SYSTEM_H_
