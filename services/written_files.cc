/*
 * Open wraps what the inner file system opens, except read-shared files, in an object that
 * forwards each call and adds the file's name to a shared set before its first write or cut.
 */
#include "services/written_files.h"

namespace wos {

namespace {

// Notes its name at its first write or cut.
class NotingFile : public File {
 public:
  // `noted`: the name is noted already (the file was made by its open).
  NotingFile(std::unique_ptr<File> inner, std::string name,
             std::shared_ptr<WrittenFiles::Noted> names, bool noted)
      : inner_(std::move(inner)), name_(std::move(name)), names_(std::move(names)), noted_(noted) {}

  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override { return inner_->ReadAt(offset, buf, n); }
  int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
    // Noted before the write is tried, so a failed write still lists the name.
    Note();
    return inner_->WriteAt(offset, buf, n);
  }
  // Forwarded, not left to File's own version, so that an inner file can still take the buffer
  // over.
  int64_t WriteTaking(uint64_t offset, std::vector<char>& bytes) override {
    Note();
    return inner_->WriteTaking(offset, bytes);
  }
  int64_t Size() override { return inner_->Size(); }
  bool Truncate(uint64_t size) override {
    Note();
    return inner_->Truncate(size);
  }
  int last_os_code() const override { return inner_->last_os_code(); }
  bool Settle() override { return inner_->Settle(); }

 private:
  void Note() {
    // Spares later writes the shared lock; the flag itself is unguarded, so one file's writes must
    // not overlap.
    if (noted_) return;
    names_->Note(name_);
    noted_ = true;
  }
  std::unique_ptr<File> inner_;
  std::string name_;
  std::shared_ptr<WrittenFiles::Noted> names_;
  bool noted_;
};

}  // namespace

void WrittenFiles::Noted::Note(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A name written through two opens is kept once.
  names_.insert(name);
}

std::vector<std::string> WrittenFiles::Noted::List() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {names_.begin(), names_.end()};
}

std::unique_ptr<File> WrittenFiles::Open(const std::string& name, OpenMode mode, int* os_code) {
  std::unique_ptr<File> file = inner().Open(name, mode, os_code);
  if (file == nullptr || mode == OpenMode::kReadShared) return file;
  const bool made = CreatesFile(mode);
  // A successful create counts even when no write follows.
  if (made) noted_->Note(name);
  return std::make_unique<NotingFile>(std::move(file), name, noted_, made);
}

}  // namespace wos
