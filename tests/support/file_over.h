// A file that passes every call to another, for test doubles that change
// one of them.
#ifndef WOSDB_TESTS_SUPPORT_FILE_OVER_H_
#define WOSDB_TESTS_SUPPORT_FILE_OVER_H_

#include <memory>
#include <utility>

#include "services/file_system.h"

namespace wos {

class FileOver : public File {
 public:
  explicit FileOver(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    return inner_->ReadAt(offset, buf, n);
  }
  int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
    return inner_->WriteAt(offset, buf, n);
  }
  int64_t Size() override { return inner_->Size(); }
  bool Truncate(uint64_t size) override { return inner_->Truncate(size); }
  int last_os_code() const override { return inner_->last_os_code(); }

 private:
  std::unique_ptr<File> inner_;
};

}  // namespace wos

#endif  // WOSDB_TESTS_SUPPORT_FILE_OVER_H_
