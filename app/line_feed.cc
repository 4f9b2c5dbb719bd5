#include "app/line_feed.h"

#include <utility>

namespace wos::isi {

void LineFeed::Push(Block block, std::vector<std::string> keys) {
  std::unique_lock<std::mutex> lock(mutex_);
  waits_.AwaitRoom(
      lock, [this] { return blocks_.size(); }, [this] { return left_ || broken_; });
  if (left_ || broken_) return;
  for (std::string& key : keys) keys_.push_back(std::move(key));
  blocks_.push_back(std::move(block));
  if (awaits_key_ && !keys_.empty()) {
    waits_.AddedNeeded(lock);
  } else {
    waits_.Added(lock, blocks_.size());
  }
}

void LineFeed::PushKey(std::string key) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (left_ || broken_) return;
  keys_.push_back(std::move(key));
  waits_.AddedNeeded(lock);
}

void LineFeed::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  waits_.WakeBoth();
}

void LineFeed::Break() {
  std::lock_guard<std::mutex> lock(mutex_);
  broken_ = true;
  waits_.WakeBoth();
}

bool LineFeed::Pop(Block* block) {
  std::unique_lock<std::mutex> lock(mutex_);
  waits_.AwaitItems(lock, [this] { return broken_ || closed_ || !blocks_.empty(); });
  if (broken_) throw FeedBroken{};
  if (blocks_.empty()) return false;
  *block = std::move(blocks_.front());
  blocks_.pop_front();
  waits_.Taken(lock, blocks_.size());
  return true;
}

// A key may come after the block of the line that takes it (the producer
// pushes each once it knows it), but before the end: a scan that asks for
// one past the end has no line for it, and breaks.
std::string LineFeed::NextKey() {
  std::unique_lock<std::mutex> lock(mutex_);
  awaits_key_ = true;
  waits_.AwaitItems(lock, [this] { return broken_ || closed_ || !keys_.empty(); });
  awaits_key_ = false;
  if (broken_ || keys_.empty()) throw FeedBroken{};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void LineFeed::GiveBack(std::shared_ptr<const std::string> records) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (records != nullptr && spares_.size() < max_blocks_) spares_.push_back(std::move(records));
}

std::shared_ptr<std::string> LineFeed::Spare() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!spares_.empty()) {
    std::shared_ptr<const std::string> spare = std::move(spares_.back());
    spares_.pop_back();
    // Every buffer of a feed is made by its producer, writable; one that
    // someone still reads is left to them.
    if (spare.use_count() == 1) return std::const_pointer_cast<std::string>(std::move(spare));
  }
  return nullptr;
}

std::shared_ptr<std::string> LineFeed::Buffer() {
  std::shared_ptr<std::string> buffer = Spare();
  return buffer != nullptr ? buffer : std::make_shared<std::string>();
}

void LineFeed::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  left_ = true;
  blocks_.clear();
  keys_.clear();
  waits_.WakeBoth();
}

}  // namespace wos::isi
