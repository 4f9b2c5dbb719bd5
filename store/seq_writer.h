// Sequential writes to a file through a buffer of a fixed capacity.
#ifndef WOSDB_STORE_SEQ_WRITER_H_
#define WOSDB_STORE_SEQ_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/error.h"
#include "services/file_system.h"
#include "services/subcodes.h"
#include "store/status.h"

namespace wos {

// Append gathers bytes in memory and Flush writes them at a running file offset; destruction
// writes nothing, so callers end with Flush.
class SeqWriter {
 public:
  SeqWriter(File& file, uint64_t start, size_t capacity)
      : file_(file), flushed_(start), capacity_(capacity) {
    buffer_.reserve(capacity);
  }

  StoreStatus Append(const uint8_t* data, size_t n) {
    // An exact fit stays buffered: with capacity 10 and 8 bytes held, 2 more just wait, while 3
    // first push out the 8. A piece larger than the capacity grows the buffer.
    if (buffer_.size() + n > capacity_) {
      StoreStatus st = Flush();
      if (!st.ok()) return st;
    }
    buffer_.insert(buffer_.end(), data, data + n);
    return StoreStatus::Ok();
  }

  // Failure: 24/1011 with the OS code.
  StoreStatus Flush() {
    if (buffer_.empty()) return StoreStatus::Ok();
    const int64_t written = file_.WriteAt(flushed_, buffer_.data(), buffer_.size());
    // A short write fails too; offset and buffer stay as they were, so another Flush starts again
    // at the same place.
    if (written != static_cast<int64_t>(buffer_.size())) {
      return StoreStatus::Fail(kErrWrite, kSubWrite, file_.last_os_code());
    }
    flushed_ += buffer_.size();
    buffer_.clear();
    return StoreStatus::Ok();
  }

  uint64_t end() const { return flushed_ + buffer_.size(); }

 private:
  File& file_;
  // File offset at which the first buffered byte will land.
  uint64_t flushed_;
  size_t capacity_;
  std::vector<uint8_t> buffer_;
};

}  // namespace wos

#endif  // WOSDB_STORE_SEQ_WRITER_H_
