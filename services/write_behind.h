// Write-behind for the files a run writes: a FileSystem over another one
// whose writable files hand their writes to one writer thread, so that the
// run goes on encoding records while the kernel takes the bytes before.
//
// Every file's writes reach its inner file in the order they were made, so
// the bytes on disk are those of direct writes. Writes that follow each
// other collect in the file's own buffer (up to 1 MB) before they are
// queued. A size, a cut, a settle or the close of a file waits for its
// writes; so does a read of bytes that a queued write touches (a file read
// back like that time after time writes at once from then on). A write is
// taken when it is made; when the writer finds it failing (a full disk)
// the file stops writing, keeps the failed write and those after it, and
// the file's next operation (as above) tries them again itself: it fails
// as the failing write would have, with the operating system's code, and
// succeeds once they went through. The memory of the queued writes stays
// under a bound (a write waits for the writer beyond it); written buffers
// are kept for later writes, up to as much memory again.
#ifndef WOSDB_SERVICES_WRITE_BEHIND_H_
#define WOSDB_SERVICES_WRITE_BEHIND_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/file_system.h"

namespace wos {

class WriteBehind : public FileSystemOver {
 public:
  static constexpr size_t kDefaultBound = 8u << 20;

  explicit WriteBehind(FileSystem& inner, size_t bound = kDefaultBound);
  ~WriteBehind() override;  // every file must be closed before
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Files opened for writing come wrapped; read-only and scratch ones as
  // they are.
  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override;

  // The queue of writes, shared by the files and the writer thread.
  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
  std::thread writer_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_WRITE_BEHIND_H_
