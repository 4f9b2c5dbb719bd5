// A temporary file of the run's folder: "<prefix><k>.tmp", k the first
// number from a caller's counter on that names no file, opened as a scratch
// file (its writes go straight to the file). It is closed and removed when
// the object goes.
#ifndef WOSDB_SERVICES_SCRATCH_FILE_H_
#define WOSDB_SERVICES_SCRATCH_FILE_H_

#include <memory>
#include <string>

#include "services/file_system.h"

namespace wos {

class ScratchFile {
 public:
  // The file, or null with the operating system's code in *os_code; *next
  // is left past the number taken. A name another process or sort takes
  // between the look and the create is passed over.
  static std::unique_ptr<ScratchFile> Create(FileSystem& fs, const std::string& prefix, int* next,
                                             int* os_code);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  File& file() { return *file_; }
  const std::string& name() const { return name_; }

 private:
  ScratchFile(FileSystem& fs, std::string name, std::unique_ptr<File> file)
      : fs_(fs), name_(std::move(name)), file_(std::move(file)) {}

  FileSystem& fs_;
  std::string name_;
  std::unique_ptr<File> file_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_SCRATCH_FILE_H_
