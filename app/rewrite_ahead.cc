/*
 * Rewrites "data.txt" into "data2.txt" on a second thread while the caller takes the same bytes
 * from a bounded queue. Rewrite passes blocks to HandOn, which waits for room, and Fill takes them
 * in order, adding up their sizes. Fill must have returned 0 before Finish, which compares that
 * sum with the file's size.
 */
#include "app/rewrite_ahead.h"

#include <system_error>
#include <utility>

#include "app/normalise.h"

namespace wos::isi {

RewriteAhead::RewriteAhead(Runtime& rt) : rt_(rt), files_(rt.fs) {
  in_ = OpenDownload(files_, rt.errors, "data.txt");
  out_ = CreateRewrite(files_, rt.errors, "data2.txt");
  try {
    thread_ = std::thread([this] { Rewrite(); });
  } catch (const std::system_error&) {
    // Nothing is queued on this path, so handed_ stays 0 and Finish returns false unless
    // "data2.txt" is empty.
    RewriteDownload(files_, in_, out_, [&rt](int64_t bytes) { rt.Tick(bytes); });
    Close();
  }
}

RewriteAhead::~RewriteAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Releases a thread waiting for room; the join in Close could otherwise wait forever on a full
    // queue.
    left_ = true;
    blocks_.clear();
  }
  waits_.WakeBoth();
  Close();
}

void RewriteAhead::Rewrite() {
  try {
    RewriteDownload(
        files_, in_, out_, [this](int64_t read) { reading_ = read; },
        [this](std::string_view bytes) { HandOn(bytes); });
  } catch (...) {
    // What was handed on then differs from the file: Finish tells.
    std::lock_guard<std::mutex> lock(mutex_);
    // Fill adds only to a count of 0 or more, so this mark lasts until Finish.
    handed_ = -1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  waits_.WakeBoth();
}

void RewriteAhead::HandOn(std::string_view bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  waits_.AwaitRoom(
      lock, [this] { return blocks_.size(); }, [this] { return left_; });
  if (left_) return;
  std::string block = std::move(spare_);
  block.assign(bytes);
  blocks_.push_back(Block{std::move(block), reading_});
  waits_.Added(lock, blocks_.size());
}

int64_t RewriteAhead::Fill(std::string& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  waits_.AwaitItems(lock, [this] { return ended_ || !blocks_.empty(); });
  if (blocks_.empty()) return 0;
  block.swap(blocks_.front().bytes);
  read_ = blocks_.front().read;
  // After the swap the front block holds the caller's old buffer; the larger one is kept for
  // HandOn.
  if (spare_.capacity() < blocks_.front().bytes.capacity()) spare_.swap(blocks_.front().bytes);
  blocks_.pop_front();
  if (handed_ >= 0) handed_ += static_cast<int64_t>(block.size());
  waits_.Taken(lock, blocks_.size());
  return static_cast<int64_t>(block.size());
}

bool RewriteAhead::Close() {
  if (closed_) return true;
  // The thread uses both handles until it ends, so the join comes before the closes.
  if (thread_.joinable()) thread_.join();
  closed_ = true;
  const bool in_closed = files_.FCLOSE(in_);
  const bool out_closed = files_.FCLOSE(out_);
  return in_closed && out_closed;
}

bool RewriteAhead::Finish() {
  if (!Close()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return handed_ >= 0 && blocks_.empty() && handed_ == FileSizeOf(rt_.fs, "data2.txt");
}

}  // namespace wos::isi
