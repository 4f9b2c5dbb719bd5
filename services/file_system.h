// The file system of the working directory, behind a small interface so that
// the whole program runs in memory in tests (MemFileSystem) and on disk in
// the program (PosixFileSystem).
//
// Failures carry an operating-system code as the error report shows it
// (kOsFileNotFound, kOsAccessDenied, kOsSharingViolation, ... in error.h).
#ifndef WOSDB_SERVICES_FILE_SYSTEM_H_
#define WOSDB_SERVICES_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wos {

// An open file. Positional reads and writes; the file keeps no position.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; returns the count read (0 at the end of
  // the file) or -1 on failure.
  virtual int64_t ReadAt(uint64_t offset, void* buf, size_t n) = 0;
  // Writes n bytes at offset (growing the file); returns the count written,
  // fewer than n (or -1) on failure such as a full disk.
  virtual int64_t WriteAt(uint64_t offset, const void* buf, size_t n) = 0;
  virtual int64_t Size() = 0;
  virtual bool Truncate(uint64_t size) = 0;
  // The operating-system code of the last failure of this file.
  virtual int last_os_code() const = 0;
  // Makes sure that every write so far has reached the file; false when one
  // of them failed. A file that writes at once has nothing to do.
  virtual bool Settle() { return true; }
  // WriteAt of `bytes`; a file that keeps writes for later may take the
  // buffer instead of copying it, and then leaves an empty buffer of its
  // own, at least as large, in `bytes` for the next ones. After a full
  // write `bytes` is empty; after a failed one it is as it was.
  virtual int64_t WriteTaking(uint64_t offset, std::vector<char>& bytes) {
    const int64_t put = WriteAt(offset, bytes.data(), bytes.size());
    if (put == static_cast<int64_t>(bytes.size())) bytes.clear();
    return put;
  }
};

enum class OpenMode {
  kReadShared,          // existing file, read only, others may read and write
  kReadWriteExclusive,  // existing file, read-write, no other process may use it
  kCreateExclusive,     // create or truncate, read-write, no sharing
  // As kCreateExclusive, for a scratch file of the run that is read back
  // soon and removed: its writes go straight to the file, never behind.
  kCreateScratch,
};

// True for the modes that create or truncate.
inline bool CreatesFile(OpenMode mode) {
  return mode == OpenMode::kCreateExclusive || mode == OpenMode::kCreateScratch;
}

// What a name of the working directory stands for.
enum class EntryKind {
  kNone,       // nothing of that name
  kPlainFile,  // a regular file
  kDirectory,
  kNamedPipe,  // a FIFO
  kDevice,     // a character or block device
  kSocket,
  kOther,
};

struct Date {
  int year;   // e.g. 2026
  int month;  // 1-12
  int day;    // 1-31
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `name` in the working directory. On failure returns nullptr and
  // sets *os_code. A file held exclusively by another process (or another
  // open of this one) gives kOsSharingViolation.
  virtual std::unique_ptr<File> Open(const std::string& name, OpenMode mode,
                                     int* os_code) = 0;
  // Deletes one file; false (and *os_code) on failure, also for a file that
  // is open exclusively.
  virtual bool Remove(const std::string& name, int* os_code) = 0;
  // The names of the plain files of the working directory (no directories,
  // no hidden files).
  virtual std::vector<std::string> ListPlainFiles() = 0;
  // True when `name` is a plain file of the working directory.
  virtual bool IsPlainFile(const std::string& name) = 0;
  // What `name` is (a link counts as what it points to); a file system
  // without special files knows plain files and nothing else.
  virtual EntryKind KindOf(const std::string& name) {
    return IsPlainFile(name) ? EntryKind::kPlainFile : EntryKind::kNone;
  }
  // The local date, for table headers.
  virtual Date Today() = 0;
  // Where the files are, for the user (an absolute path); "" when unknown.
  virtual std::string Where() const { return ""; }
};

// A FileSystem over another one that passes everything on; those built on
// it change what they need (their opens, say).
class FileSystemOver : public FileSystem {
 public:
  // `inner` must outlive this object and every file opened through it.
  explicit FileSystemOver(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override {
    return inner_.Open(name, mode, os_code);
  }
  bool Remove(const std::string& name, int* os_code) override { return inner_.Remove(name, os_code); }
  std::vector<std::string> ListPlainFiles() override { return inner_.ListPlainFiles(); }
  bool IsPlainFile(const std::string& name) override { return inner_.IsPlainFile(name); }
  EntryKind KindOf(const std::string& name) override { return inner_.KindOf(name); }
  Date Today() override { return inner_.Today(); }
  std::string Where() const override { return inner_.Where(); }

 protected:
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

// Reads the whole of a small file (tests and tools); "" when missing.
std::string ReadWholeFile(FileSystem& fs, const std::string& name);

// The size of file `name`; -1 when it cannot be opened for reading.
inline int64_t FileSizeOf(FileSystem& fs, const std::string& name) {
  int os_code = 0;
  std::unique_ptr<File> file = fs.Open(name, OpenMode::kReadShared, &os_code);
  return file == nullptr ? -1 : file->Size();
}

}  // namespace wos

#endif  // WOSDB_SERVICES_FILE_SYSTEM_H_
