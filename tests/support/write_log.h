// A file system that notes where every write of its files goes, for tests
// of how writers lay their writes out in a file, and counts their reads.
#ifndef WOSDB_TESTS_SUPPORT_WRITE_LOG_H_
#define WOSDB_TESTS_SUPPORT_WRITE_LOG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/file_system.h"
#include "support/file_over.h"

namespace wos {

class WriteLog : public FileSystemOver {
 public:
  struct Write {
    uint64_t offset;
    size_t size;
  };

  explicit WriteLog(FileSystem& inner) : FileSystemOver(inner) {}

  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override {
    std::unique_ptr<File> f = inner().Open(name, mode, os_code);
    if (f == nullptr) return nullptr;
    return std::make_unique<LoggedFile>(std::move(f), &writes_[name], &reads_[name]);
  }

  // The writes of `name` so far, in order.
  const std::vector<Write>& writes(const std::string& name) { return writes_[name]; }
  int64_t reads(const std::string& name) { return reads_[name]; }
  void Forget() {
    for (auto& [name, writes] : writes_) writes.clear();
  }

 private:
  class LoggedFile : public FileOver {
   public:
    LoggedFile(std::unique_ptr<File> f, std::vector<Write>* log, int64_t* reads)
        : FileOver(std::move(f)), log_(log), reads_(reads) {}
    int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
      log_->push_back({offset, n});
      return FileOver::WriteAt(offset, buf, n);
    }
    int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
      ++*reads_;
      return FileOver::ReadAt(offset, buf, n);
    }

   private:
    std::vector<Write>* log_;
    int64_t* reads_;
  };

  std::map<std::string, std::vector<Write>> writes_;
  std::map<std::string, int64_t> reads_;
};

// "" when `writes` follow each other from `start` and every one but the
// last ends on a 64 KB boundary of the file; otherwise the first that does
// not.
inline std::string BlockWriteFault(const std::vector<WriteLog::Write>& writes, uint64_t start) {
  uint64_t at = start;
  for (size_t i = 0; i < writes.size(); ++i) {
    const WriteLog::Write& w = writes[i];
    const bool last = i + 1 == writes.size();
    if (w.offset != at || (!last && (w.offset + w.size) % (64 * 1024) != 0)) {
      return "write " + std::to_string(i) + " of " + std::to_string(writes.size()) + ": " +
             std::to_string(w.size) + " bytes at " + std::to_string(w.offset) + ", expected at " +
             std::to_string(at);
    }
    at = w.offset + w.size;
  }
  return "";
}

}  // namespace wos

#endif  // WOSDB_TESTS_SUPPORT_WRITE_LOG_H_
