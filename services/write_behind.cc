#include "services/write_behind.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace wos {

namespace {

// Queued writes of one file that directly follow each other are joined up
// to this size, so that many small writes cost one system call.
constexpr size_t kJoinUpTo = 1u << 20;

// A new buffer's first capacity; it grows up to kJoinUpTo.
constexpr size_t kFirstBuffer = 256u << 10;

// The idle writer is woken when this much is queued.
constexpr size_t kWakeBytes = 2u << 20;
constexpr size_t kWakeJobs = 16;

// A file whose reads waited this often for its writes writes at once.
constexpr int kWaitsBeforeAtOnce = 16;

}  // namespace

// One file's state, shared by its wrapper and the queue.
struct FileState {
  FileState(std::unique_ptr<File> f, uint64_t bytes) : file(std::move(f)), size(bytes) {}
  std::unique_ptr<File> file;
  // Held by whoever uses `file`: the writer, or a read beside the writes.
  std::mutex io;
  uint64_t size;         // the file's size with the writes done so far
  size_t queued = 0;     // its writes in the queue or being written
  // The byte ranges of those writes, oldest first.
  std::deque<std::pair<uint64_t, uint64_t>> ranges;
  bool failed = false;   // a write failed; held_ keeps it and what follows
  int os_code = 0;       // the failed write's code
  struct Write {
    uint64_t offset;
    std::vector<char> bytes;
  };
  std::deque<Write> held;  // failed writes, in order, for the file to retry
};

struct WriteBehind::Queue {
  struct Job {
    std::shared_ptr<FileState> file;
    FileState::Write write;
    size_t charge;  // its buffer's memory, in the bound
  };
  std::mutex mutex;
  std::condition_variable work;  // a job or the end for the writer
  std::condition_variable done;  // a job finished, for waiting files
  std::deque<Job> jobs;
  size_t bytes = 0;  // memory of the queued buffers, in the bound
  size_t bound;
  bool ending = false;
  bool idle = false;  // the writer waits for a job
  int waiting = 0;    // files waiting for the writer

  // Waits on `done` until `ready`. REQUIRES: `lock` holds the mutex.
  // Every time it is not ready, the writer is woken if it is idle: jobs
  // queued below the wake-up size (by another file, since the last look)
  // do not wake it themselves.
  template <typename Ready>
  void AwaitDone(std::unique_lock<std::mutex>& lock, Ready ready) {
    ++waiting;
    while (!ready()) {
      if (idle) work.notify_one();
      done.wait(lock);
    }
    --waiting;
  }

  // Buffers of written jobs, for the next ones, oldest first: fresh memory
  // for every write would cost a page fault per page. Their capacities are
  // powers of two, so that the buffers of files of different records serve
  // each other.
  std::deque<std::vector<char>> spare;
  size_t spare_bytes = 0;

  explicit Queue(size_t b) : bound(b) {}

  // An empty buffer of at least `capacity`: the smallest spare one up to
  // `most` (0: of the power of two that holds `capacity`), else a new one.
  // REQUIRES: the mutex is held.
  std::vector<char> TakeBuffer(size_t capacity, size_t most = 0) {
    const size_t size = std::bit_ceil(std::max<size_t>(capacity, 1));
    const size_t largest = std::max(size, most);
    auto best = spare.end();
    for (auto s = spare.begin(); s != spare.end(); ++s) {
      const size_t c = s->capacity();
      if (c >= size && c <= largest && (best == spare.end() || c < best->capacity())) best = s;
    }
    std::vector<char> b;
    if (best == spare.end()) {
      // None of the kept buffers serves: as much of them goes as is made
      // anew, the oldest first, so that a change in the sizes of the writes
      // does not hold both the old sizes and the new.
      for (size_t dropped = 0; dropped < size && !spare.empty();) {
        dropped += spare.front().capacity();
        spare_bytes -= spare.front().capacity();
        spare.pop_front();
      }
      b.reserve(size);
      return b;
    }
    b = std::move(*best);
    spare_bytes -= b.capacity();
    spare.erase(best);
    b.clear();
    return b;
  }

  // Keeps a written job's buffer for a later one; beyond the bound of the
  // queue the oldest kept ones go. (With fewer kept than the queue holds,
  // the buffers let go were made anew within moments, each page of them
  // faulted in again.)
  void GiveBack(std::vector<char> b) {
    const size_t size = b.capacity();
    if (size > kJoinUpTo || !std::has_single_bit(size)) return;
    spare.push_back(std::move(b));
    spare_bytes += size;
    while (spare_bytes > bound) {
      spare_bytes -= spare.front().capacity();
      spare.pop_front();
    }
  }

  // The writer thread: takes the jobs in order, one file's failure keeping
  // that file's later jobs for the file itself.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
      idle = true;
      work.wait(lock, [this] { return ending || !jobs.empty(); });
      idle = false;
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      FileState& f = *job.file;
      const size_t n = job.write.bytes.size();
      const size_t charge = job.charge;
      if (!f.failed) {
        lock.unlock();
        std::unique_lock<std::mutex> io(f.io);
        const int64_t put = f.file->WriteAt(job.write.offset, job.write.bytes.data(), n);
        const int code = put < static_cast<int64_t>(n) ? f.file->last_os_code() : 0;
        io.unlock();
        lock.lock();
        if (put < static_cast<int64_t>(n)) {
          f.failed = true;
          f.os_code = code;
        }
      }
      if (f.failed) {
        f.held.push_back(std::move(job.write));
      } else {
        f.size = std::max(f.size, f.ranges.front().second);
        GiveBack(std::move(job.write.bytes));
      }
      f.ranges.pop_front();
      bytes -= charge;
      --f.queued;
      // Files wait for their own writes, or for room: they are woken when
      // one of them may go on, a file's writes all done or the queue down
      // to half its bound (a file that found it full is not woken for
      // every write taken out of it, each time to find it full again).
      const bool wake = waiting > 0 && (f.queued == 0 || bytes <= bound / 2);
      // The job lets go of its file first: a file whose writes are done may
      // be closed by its waiter at once, and opened again, which its lock
      // must not outlast.
      job.file.reset();
      if (wake) {
        lock.unlock();
        done.notify_all();
        lock.lock();
      }
    }
  }
};

namespace {

class WriteBehindFile : public File {
 public:
  WriteBehindFile(std::shared_ptr<WriteBehind::Queue> queue, std::unique_ptr<File> file,
                  uint64_t size)
      : queue_(std::move(queue)), state_(std::make_shared<FileState>(std::move(file), size)) {}
  ~WriteBehindFile() override { Settle(); }
  WriteBehindFile(const WriteBehindFile&) = delete;
  WriteBehindFile& operator=(const WriteBehindFile&) = delete;

  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    Submit();
    if (!ReadsDone(offset, n)) {
      // A file read back as it is written (a record changed, then read
      // again) would wait for the writer time after time: it writes at
      // once from now on.
      at_once_ = ++waits_ >= kWaitsBeforeAtOnce;
      if (!Settle()) return -1;
    }
    std::lock_guard<std::mutex> io(state_->io);
    return state_->file->ReadAt(offset, buf, n);
  }

  // Writes that directly follow each other collect in the file's own
  // buffer (up to kJoinUpTo) and go to the queue together.
  int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (!RetryFailed()) return -1;
    if (at_once_) {
      if (!Settle()) return -1;
      std::lock_guard<std::mutex> io(state_->io);
      const int64_t put = state_->file->WriteAt(offset, buf, n);
      std::lock_guard<std::mutex> lock(queue_->mutex);
      if (put > 0) state_->size = std::max(state_->size, offset + static_cast<uint64_t>(put));
      return put;
    }
    const char* bytes = static_cast<const char*>(buf);
    std::vector<char>& b = staged_.bytes;
    if (b.empty() || staged_.offset + b.size() != offset || b.size() + n > kJoinUpTo) {
      Submit();
      std::lock_guard<std::mutex> lock(queue_->mutex);
      staged_.offset = offset;
      staged_.bytes = queue_->TakeBuffer(std::max(kFirstBuffer, n), kJoinUpTo);
    }
    // Grown by powers of two, so that the buffer serves as a spare later.
    if (b.size() + n > b.capacity()) b.reserve(std::bit_ceil(b.size() + n));
    b.insert(b.end(), bytes, bytes + n);
    return static_cast<int64_t>(n);
  }

  int64_t Size() override {
    if (!Settle()) return -1;
    return state_->file->Size();
  }

  bool Truncate(uint64_t size) override {
    if (!Settle() || !state_->file->Truncate(size)) return false;
    std::lock_guard<std::mutex> lock(queue_->mutex);
    state_->size = size;
    return true;
  }

  int last_os_code() const override {
    std::unique_lock<std::mutex> lock(queue_->mutex);
    queue_->AwaitDone(lock, [this] { return state_->queued == 0; });
    return state_->failed ? state_->os_code : state_->file->last_os_code();
  }

  // A buffer of a caller's own goes to the queue as it is: the caller gets
  // an empty one back.
  int64_t WriteTaking(uint64_t offset, std::vector<char>& bytes) override {
    if (at_once_ || bytes.size() < kFirstBuffer / 8) return File::WriteTaking(offset, bytes);
    if (!RetryFailed()) return -1;
    Submit();
    const size_t n = bytes.size();
    const size_t capacity = bytes.capacity();
    std::unique_lock<std::mutex> lock(queue_->mutex);
    Enqueue(lock, {offset, std::move(bytes)});
    bytes = queue_->TakeBuffer(capacity);
    return static_cast<int64_t>(n);
  }

  // Writes that failed behind the file are tried again before the next
  // one; false while they still fail.
  bool RetryFailed() {
    {
      std::lock_guard<std::mutex> lock(queue_->mutex);
      if (!state_->failed) return true;
    }
    return Settle();
  }

  // The collected writes into the queue, waiting while the queue is full.
  void Submit() {
    if (staged_.bytes.empty()) return;
    std::unique_lock<std::mutex> lock(queue_->mutex);
    Enqueue(lock, std::move(staged_));
    staged_ = {};
  }

  // One write into the queue, waiting while the queue is full. REQUIRES:
  // `lock` holds the queue's mutex.
  void Enqueue(std::unique_lock<std::mutex>& lock, FileState::Write write) {
    WriteBehind::Queue& q = *queue_;
    const size_t n = write.bytes.size();
    const size_t charge = write.bytes.capacity();
    q.AwaitDone(lock, [&q, charge] { return q.bytes == 0 || q.bytes + charge <= q.bound; });
    state_->ranges.emplace_back(write.offset, write.offset + n);
    q.jobs.push_back({state_, std::move(write), charge});
    q.bytes += charge;
    ++state_->queued;
    // The writer is woken for work worth a wake-up (or by a wait for it).
    if (q.idle && (q.bytes >= kWakeBytes || q.jobs.size() >= kWakeJobs)) q.work.notify_one();
  }

  // A read of bytes that no queued write touches, and that lie within the
  // file, reads what it would read after them (a write beyond the end
  // would turn a short read into one of zeros).
  bool ReadsDone(uint64_t offset, size_t n) {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    const uint64_t end = offset + n;
    if (state_->failed || end > state_->size) return state_->queued == 0 && !state_->failed;
    for (const auto& [first, last] : state_->ranges) {
      if (first < end && offset < last) return false;
    }
    return true;
  }

  // Waits for this file's writes; writes again what failed. False while a
  // write still fails.
  bool Settle() override {
    Submit();
    std::unique_lock<std::mutex> lock(queue_->mutex);
    queue_->AwaitDone(lock, [this] { return state_->queued == 0; });
    if (!state_->failed) return true;
    // The writer no longer touches this file: retried here, in order.
    while (!state_->held.empty()) {
      FileState::Write& w = state_->held.front();
      const int64_t put = state_->file->WriteAt(w.offset, w.bytes.data(), w.bytes.size());
      if (put < static_cast<int64_t>(w.bytes.size())) {
        state_->os_code = state_->file->last_os_code();
        return false;
      }
      state_->held.pop_front();
    }
    state_->failed = false;
    return true;
  }

 private:
  std::shared_ptr<WriteBehind::Queue> queue_;
  std::shared_ptr<FileState> state_;
  FileState::Write staged_;  // writes not yet queued
  int waits_ = 0;            // reads that waited for the writer
  bool at_once_ = false;     // writes go to the file at once
};

}  // namespace

WriteBehind::WriteBehind(FileSystem& inner, size_t bound)
    : FileSystemOver(inner), queue_(std::make_shared<Queue>(bound)) {
  writer_ = std::thread([q = queue_] { q->Run(); });
}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->ending = true;
  }
  queue_->work.notify_one();
  writer_.join();
}

std::unique_ptr<File> WriteBehind::Open(const std::string& name, OpenMode mode, int* os_code) {
  std::unique_ptr<File> file = inner().Open(name, mode, os_code);
  if (file == nullptr || mode == OpenMode::kReadShared || mode == OpenMode::kCreateScratch) return file;
  const int64_t size = file->Size();
  if (size < 0) return file;  // written at once, as it is
  return std::make_unique<WriteBehindFile>(queue_, std::move(file), static_cast<uint64_t>(size));
}

}  // namespace wos
