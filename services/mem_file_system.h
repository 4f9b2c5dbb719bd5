// An in-memory FileSystem for tests. Files are byte strings; exclusive opens
// are tracked so that a second exclusive open fails like a file in use.
#ifndef WOSDB_SERVICES_MEM_FILE_SYSTEM_H_
#define WOSDB_SERVICES_MEM_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "services/file_system.h"

namespace wos {

class MemFileSystem : public FileSystem {
 public:
  MemFileSystem();
  ~MemFileSystem() override;

  std::unique_ptr<File> Open(const std::string& name, OpenMode mode,
                             int* os_code) override;
  bool Remove(const std::string& name, int* os_code) override;
  std::vector<std::string> ListPlainFiles() override;
  bool IsPlainFile(const std::string& name) override;
  // Every file is plain; SetKind makes a name stand for a special file.
  EntryKind KindOf(const std::string& name) override;
  Date Today() override { return today_; }

  // Test helpers.
  void SetFile(const std::string& name, std::string contents);
  std::string GetFile(const std::string& name) const;  // "" when missing
  bool Exists(const std::string& name) const;
  void SetToday(Date d) { today_ = d; }
  // `name` is a special file (not listed, not opened) of `kind`.
  void SetKind(const std::string& name, EntryKind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    kinds_[name] = kind;
  }
  // After this many more bytes written in total, writes fail as on a full disk
  // (-1 disables the limit).
  void SetWriteBudget(int64_t bytes);

  struct Node;

 private:
  // The names and kinds (threads of a run open and close files at once).
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<std::string, EntryKind> kinds_;
  Date today_{2026, 12, 20};
  std::shared_ptr<int64_t> write_budget_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_MEM_FILE_SYSTEM_H_
