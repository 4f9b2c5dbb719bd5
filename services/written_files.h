// A FileSystem that notes the names of the files written through it (made
// or cut by a create, or changed by a write through an exclusive open), so
// that a run can list what it wrote. Everything else passes through.
#ifndef WOSDB_SERVICES_WRITTEN_FILES_H_
#define WOSDB_SERVICES_WRITTEN_FILES_H_

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "services/file_system.h"

namespace wos {

class WrittenFiles : public FileSystemOver {
 public:
  explicit WrittenFiles(FileSystem& inner) : FileSystemOver(inner), noted_(std::make_shared<Noted>()) {}

  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override;

  // The names written so far, in name order (removed files included).
  std::vector<std::string> Names() const { return noted_->List(); }

  // The names noted, shared with the files, which may be written on
  // several threads at once.
  class Noted {
   public:
    void Note(const std::string& name);
    std::vector<std::string> List() const;

   private:
    mutable std::mutex mutex_;
    std::set<std::string> names_;
  };

 private:
  std::shared_ptr<Noted> noted_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_WRITTEN_FILES_H_
