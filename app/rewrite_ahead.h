// The rewrite of the download on a thread of its own, ahead of GENERATE
// and the line stage, which takes the rewritten bytes as they are written
// instead of reading "data2.txt" back.
//
// "data.txt" is opened and "data2.txt" created on the main thread, their
// failures raised as the rewrite stage raises them; the thread only reads,
// edits and writes, in a file handle set of its own, and hands on every
// block of bytes that its write took, in order (a bounded number ahead).
// Both files are closed on the main thread once the thread has ended. When
// "data2.txt" then holds other bytes than those handed on (a write that
// failed behind the run, say), Finish says so, and the line stage is done
// again from the file, as a run without the thread does it.
#ifndef WOSDB_APP_REWRITE_AHEAD_H_
#define WOSDB_APP_REWRITE_AHEAD_H_

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "app/runtime.h"
#include "services/hand_off.h"
#include "services/raw_files.h"

namespace wos::isi {

class RewriteAhead {
 public:
  // Opens "data.txt", creates "data2.txt" and starts the thread. When the
  // thread cannot be started the rewrite is done here at once, with the
  // stage's progress, and beside() is false.
  explicit RewriteAhead(Runtime& rt);
  // Waits for the rewrite (the rest is no longer handed on) and closes
  // the files.
  ~RewriteAhead();
  RewriteAhead(const RewriteAhead&) = delete;
  RewriteAhead& operator=(const RewriteAhead&) = delete;

  // Whether the bytes come from the thread (until Finish).
  bool beside() const { return thread_.joinable(); }

  // The next block of "data2.txt"'s bytes, in place of `block`; their
  // count, 0 after the last. Waits for the thread.
  int64_t Fill(std::string& block);
  // The bytes of "data.txt" read for the blocks taken so far (the line
  // stage's progress counts them against the size of "data.txt").
  int64_t read() const { return read_; }

  // Waits for the thread and closes both files; true when "data2.txt"
  // holds exactly the bytes handed on.
  bool Finish();

 private:
  // The blocks (about 100 KB each) written ahead of the line stage.
  static constexpr size_t kBlocksAhead = 32;

  // The thread's work: the rewrite, every block written handed on.
  void Rewrite();
  void HandOn(std::string_view bytes);
  // Waits for the thread and closes both files; false when a close failed.
  bool Close();

  Runtime& rt_;
  RawFiles files_;
  int in_ = -1;
  int out_ = -1;
  std::thread thread_;
  bool closed_ = false;

  std::mutex mutex_;
  HandOff waits_{kBlocksAhead};
  struct Block {
    std::string bytes;
    int64_t read = 0;  // bytes of "data.txt" read when it was written
  };
  std::deque<Block> blocks_;
  std::string spare_;    // a taken block's memory, for the next one
  int64_t reading_ = 0;  // the thread's side
  bool ended_ = false;  // the thread wrote its last block
  bool left_ = false;   // nobody takes the blocks any more
  int64_t handed_ = 0;  // bytes handed on (the line stage's side)
  int64_t read_ = 0;    // the line stage's side
};

}  // namespace wos::isi

#endif  // WOSDB_APP_REWRITE_AHEAD_H_
