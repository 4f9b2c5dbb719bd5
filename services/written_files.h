// A FileSystem that notes the names of the files written through it (made
// or cut by a create, or changed by a write through an exclusive open), so
// that a run can list what it wrote. Everything else passes through.
#ifndef WOSDB_SERVICES_WRITTEN_FILES_H_
#define WOSDB_SERVICES_WRITTEN_FILES_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/file_system.h"

namespace wos {

class WrittenFiles : public FileSystemOver {
 public:
  explicit WrittenFiles(FileSystem& inner)
      : FileSystemOver(inner), names_(std::make_shared<std::set<std::string>>()) {}

  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override;

  // The names written so far, in name order (removed files included).
  std::vector<std::string> Names() const { return {names_->begin(), names_->end()}; }

 private:
  std::shared_ptr<std::set<std::string>> names_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_WRITTEN_FILES_H_
