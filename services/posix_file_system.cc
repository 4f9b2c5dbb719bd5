// The FileSystem of a real directory.
//
// Names are single file names inside the working directory: a name that is
// empty, "." or "..", or that holds '/' or NUL is refused, so no name can
// reach outside the directory.
//
// Sharing. An exclusive open takes flock(LOCK_EX | LOCK_NB) on its own open
// file description. flock locks belong to the open file description, so a
// second open of the same file conflicts whether it comes from another
// process or from this one. A shared read open takes no lock but first
// probes with LOCK_SH | LOCK_NB, so a file that someone holds without
// sharing cannot be opened at all, as the open modes promise.
//
// Links. Nothing outside the directory is ever written, created, truncated
// or removed through a name of it. The read-write and create opens do not
// follow a symbolic link (O_NOFOLLOW): a name that is a link, also a dangling
// one, fails like a file that cannot be opened or created (kOsAccessDenied),
// and the file it points to is left as it is. Those opens also refuse a file
// with more than one hard link (its other name may lie outside) and a file
// without any write permission bit (read-only, also for root, who could
// write it anyway). The shared read open follows links: reading a download
// kept elsewhere writes nothing.
//
// Removal. A name that is a symbolic link is removed as the link itself; the
// file it points to is never touched. A file that this object holds open
// exclusively is never removed (the names are kept in a registry shared with
// the open files), and before unlinking a probe lock is taken so that a file
// held by another process is left in place too. A file without any write
// permission bit counts as read-only and is not removed either.
//
// The folder. TakeFolder holds a lock on the directory itself for the rest
// of the process, so that a second run started in the same directory can be
// told apart before it touches any file.
#include "services/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "services/error.h"
#include "services/file_name.h"

namespace wos {

// Names held open exclusively by one PosixFileSystem, with open counts.
struct PosixFileSystem::HeldNames {
  std::mutex mutex;
  std::map<std::string, int> counts;
};

namespace {

using Registry = PosixFileSystem::HeldNames;

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string name, std::shared_ptr<Registry> registry)
      : fd_(fd), name_(std::move(name)), registry_(std::move(registry)) {
    if (registry_) {
      std::lock_guard<std::mutex> lock(registry_->mutex);
      ++registry_->counts[name_];
    }
  }
  ~PosixFile() override {
    ::close(fd_);
    if (registry_) {
      std::lock_guard<std::mutex> lock(registry_->mutex);
      if (--registry_->counts[name_] <= 0) registry_->counts.erase(name_);
    }
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    char* out = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd_, out + done, n - done,
                            static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Fail();
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
  }

  int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
    const char* in = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t put = ::pwrite(fd_, in + done, n - done,
                             static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        if (put == 0) errno = ENOSPC;
        last_os_code_ = OsCodeFromErrno(errno);
        return done == 0 ? -1 : static_cast<int64_t>(done);
      }
      done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
  }

  int64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail();
    return static_cast<int64_t>(st.st_size);
  }

  bool Truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
    Fail();
    return false;
  }

  int last_os_code() const override { return last_os_code_; }

 private:
  int64_t Fail() {
    last_os_code_ = OsCodeFromErrno(errno);
    return -1;
  }

  int fd_;
  std::string name_;
  std::shared_ptr<Registry> registry_;  // null for shared opens
  int last_os_code_ = 0;
};

bool HasWriteBit(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Opens without blocking (a FIFO must not hang the program) and accepts
// regular files only. An open for writing follows no link and accepts only
// a writable file with one name. Returns the descriptor or -1 with *os_code
// set.
int OpenRegular(const std::string& path, int flags, int* os_code) {
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (writing) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    *os_code = OsCodeFromErrno(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (writing && (st.st_nlink > 1 || !HasWriteBit(st)))) {
    *os_code = kOsAccessDenied;
    ::close(fd);
    return -1;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// Takes a non-blocking flock; false (and *os_code) when someone holds it.
bool TryLock(int fd, int how, int* os_code) {
  while (::flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    *os_code = errno == EWOULDBLOCK ? kOsSharingViolation
                                    : OsCodeFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace

int OsCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kOsFileNotFound;
    case ENOTDIR:
      return kOsPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:  // a link where no link is followed
      return kOsAccessDenied;
    case EWOULDBLOCK:
      return kOsSharingViolation;
    case ENOSPC:
    case EDQUOT:
      return kOsDiskFull;
    default:
      return err;
  }
}

PosixFileSystem::PosixFileSystem(std::string dir)
    : dir_(dir.empty() ? std::string(".") : std::move(dir)),
      held_(std::make_shared<Registry>()) {}

std::string PosixFileSystem::Where() const {
  char* real = ::realpath(dir_.c_str(), nullptr);
  if (real == nullptr) return dir_;
  std::string where(real);
  std::free(real);
  return where;
}

std::string PosixFileSystem::Path(const std::string& name) const {
  return dir_ + "/" + name;
}

std::unique_ptr<File> PosixFileSystem::Open(const std::string& name,
                                            OpenMode mode, int* os_code) {
  int dummy = 0;
  if (os_code == nullptr) os_code = &dummy;
  *os_code = CheckFileName(name);
  if (*os_code != 0) return nullptr;
  if (mode == OpenMode::kReadShared) {
    int fd = OpenRegular(Path(name), O_RDONLY, os_code);
    if (fd < 0) return nullptr;
    if (!TryLock(fd, LOCK_SH, os_code)) {
      ::close(fd);
      return nullptr;
    }
    ::flock(fd, LOCK_UN);
    return std::make_unique<PosixFile>(fd, name, nullptr);
  }
  // Creation truncates only once the lock is held, so a file that another
  // holder uses is never emptied under it; an empty file is left as it is
  // (truncating it anyway makes some file systems flush it at close).
  int flags = CreatesFile(mode) ? O_RDWR | O_CREAT : O_RDWR;
  int fd = OpenRegular(Path(name), flags, os_code);
  if (fd < 0) return nullptr;
  bool ok = TryLock(fd, LOCK_EX, os_code);
  struct stat st;
  if (ok && CreatesFile(mode) &&
      (::fstat(fd, &st) != 0 || st.st_size != 0) && ::ftruncate(fd, 0) != 0) {
    *os_code = OsCodeFromErrno(errno);
    ok = false;
  }
  if (!ok) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, name, held_);
}

bool PosixFileSystem::Remove(const std::string& name, int* os_code) {
  int dummy = 0;
  if (os_code == nullptr) os_code = &dummy;
  *os_code = CheckFileName(name);
  if (*os_code != 0) return false;
  bool held = false;
  {
    std::lock_guard<std::mutex> lock(held_->mutex);
    held = held_->counts.count(name) != 0;
  }
  if (held) {
    *os_code = kOsSharingViolation;
    return false;
  }
  std::string path = Path(name);
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (::unlink(path.c_str()) == 0) return true;
    *os_code = OsCodeFromErrno(errno);
    return false;
  }
  int fd = OpenRegular(path, O_RDONLY, os_code);
  if (fd < 0) return false;
  bool ok = TryLock(fd, LOCK_EX, os_code);
  struct stat st;
  if (ok && (::fstat(fd, &st) != 0 || !HasWriteBit(st))) {
    *os_code = kOsAccessDenied;  // a read-only file
    ok = false;
  }
  if (ok && ::unlink(path.c_str()) != 0) {
    *os_code = OsCodeFromErrno(errno);
    ok = false;
  }
  ::close(fd);
  return ok;
}

std::vector<std::string> PosixFileSystem::ListPlainFiles() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(dir_.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (IsPlainFile(name)) names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool PosixFileSystem::IsPlainFile(const std::string& name) {
  if (CheckFileName(name) != 0 || name[0] == '.') return false;
  struct stat st;
  return ::stat(Path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

EntryKind PosixFileSystem::KindOf(const std::string& name) {
  struct stat st;
  if (CheckFileName(name) != 0 || ::stat(Path(name).c_str(), &st) != 0) {
    return EntryKind::kNone;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::kPlainFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  if (S_ISFIFO(st.st_mode)) return EntryKind::kNamedPipe;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EntryKind::kDevice;
  if (S_ISSOCK(st.st_mode)) return EntryKind::kSocket;
  return EntryKind::kOther;
}

bool TakeFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // nothing to lock: the run goes on as before
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
  }
  return true;  // fd stays open, and the lock held, until the process ends
}

Date PosixFileSystem::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return Date{1970, 1, 1};
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace wos
