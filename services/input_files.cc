// The named input files: on disk through stat/open/pread, or in memory.
#include "services/input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/error.h"

namespace wos {

namespace {

// A read-only file: writes and cuts fail.
class ReadOnlyFile : public File {
 public:
  int64_t WriteAt(uint64_t, const void*, size_t) override {
    os_code_ = kOsAccessDenied;
    return -1;
  }
  bool Truncate(uint64_t) override {
    os_code_ = kOsAccessDenied;
    return false;
  }
  int last_os_code() const override { return os_code_; }

 protected:
  // A failed call leaves its code here, and a later success does not reset it.
  int os_code_ = 0;
};

// Owns the descriptor from construction on and closes it when destroyed.
class PosixReadFile : public ReadOnlyFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { ::close(fd_); }

  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    // A signal can interrupt the read before a byte has come (EINTR), so it is tried again. Other
    // errors end it with one code, whatever errno held. A short count goes back to the caller as
    // it is, 0 at the end of the file.
    while (true) {
      const ssize_t got = ::pread(fd_, buf, n, static_cast<off_t>(offset));
      if (got >= 0) return got;
      if (errno != EINTR) {
        os_code_ = kOsAccessDenied;
        return -1;
      }
    }
  }
  int64_t Size() override {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }

 private:
  int fd_;
};

class MemReadFile : public ReadOnlyFile {
 public:
  explicit MemReadFile(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    // Tested first so that the subtraction below cannot wrap. With 10 bytes, a read of 5 at offset
    // 8 gives 2, and one at offset 10 gives 0.
    if (offset >= bytes_->size()) return 0;
    const size_t got = std::min(n, bytes_->size() - static_cast<size_t>(offset));
    std::memcpy(buf, bytes_->data() + offset, got);
    return static_cast<int64_t>(got);
  }
  int64_t Size() override { return static_cast<int64_t>(bytes_->size()); }

 private:
  // Shared with the map's entry, so an open file keeps its old bytes when SetFile replaces them.
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace

InputFiles::Kind PosixInputFiles::Stat(const std::string& path) {
  struct stat st {};
  // Whatever makes stat fail, a denied folder included, counts as missing.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISDIR(st.st_mode)) return Kind::kDirectory;
  return S_ISREG(st.st_mode) ? Kind::kPlain : Kind::kOther;
}

std::unique_ptr<File> PosixInputFiles::OpenRead(const std::string& path) {
  if (Stat(path) != Kind::kPlain) return nullptr;
  // O_NONBLOCK: a file swapped for a FIFO after the check does not hang
  // the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The path may have changed since Stat, so the check is repeated on the descriptor, which stays
  // with the file it opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixReadFile>(fd);
}

bool PosixInputFiles::SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Device and inode together identify a file, so hard links and symbolic links to it match.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void MemInputFiles::SetFile(const std::string& path, std::string contents) {
  files_[path] = std::make_shared<const std::string>(std::move(contents));
}

InputFiles::Kind MemInputFiles::Stat(const std::string& path) {
  if (directories_.count(path) != 0) return Kind::kDirectory;
  // An unreadable path counts as plain, so Stat finds it while OpenRead fails.
  if (files_.count(path) != 0 || unreadable_.count(path) != 0) return Kind::kPlain;
  return Kind::kMissing;
}

std::unique_ptr<File> MemInputFiles::OpenRead(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end() || unreadable_.count(path) != 0) return nullptr;
  return std::make_unique<MemReadFile>(it->second);
}

bool MemInputFiles::SameFile(const std::string& a, const std::string& b) {
  // Unlike the Posix version, gives false for a directory compared with itself.
  return a == b && Stat(a) == Kind::kPlain;
}

}  // namespace wos
