// The line table's records handed from a stage on the main thread (the
// line stage as it appends them, or the walk's window as it reads them)
// to a scan on a thread of its own, block by block, with the core keys
// that scan takes at its "PT " lines.
#ifndef WOSDB_APP_LINE_FEED_H_
#define WOSDB_APP_LINE_FEED_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/hand_off.h"

namespace wos::isi {

// Thrown to the scan that takes from a feed that broke: the stage could
// not hand it every record in order (or stopped), so its work is of no use.
struct FeedBroken {};

// A bounded queue from one producer to one consumer. The producer waits
// while it is full (see HandOff); once the consumer has ended, pushes do
// nothing.
class LineFeed {
 public:
  struct Block {
    // Whole records in order (or the lines packed: see PackLine).
    std::shared_ptr<const std::string> records;
    int64_t first = 0;                            // record number of the first
  };

  explicit LineFeed(size_t max_blocks) : max_blocks_(max_blocks), waits_(max_blocks) {}

  // Producer. `keys` are core keys that lines may take, in order; they
  // reach the consumer before the block. A key may also come later than
  // the block whose line takes it (NextKey waits for it), but before Close.
  void Push(Block block, std::vector<std::string> keys);
  void PushKey(std::string key);
  // No more blocks: the consumer takes what is left, then the end.
  void Close();
  // The records cannot be handed on in order: the consumer stops.
  void Break();

  // Whether the producer waits for room (for tests).
  bool producer_waits() { return waits_.producer_waits(mutex_); }

  // Consumer. Pop waits for a block, false at the end; NextKey waits for
  // a key. Both throw FeedBroken once the feed broke, NextKey also when
  // the feed ended without one.
  bool Pop(Block* block);
  std::string NextKey();
  // The consumer has ended (its pushes are dropped from now on).
  void Leave();

  // The buffers of blocks done with go back to the producer, to be written
  // into again (a fresh buffer of a block's size would be filled first):
  // the consumer gives back the records of a block it holds no other
  // reference to; Spare gives the producer one (null when none is back),
  // Buffer one or else a new one.
  void GiveBack(std::shared_ptr<const std::string> records);
  std::shared_ptr<std::string> Spare();
  std::shared_ptr<std::string> Buffer();

 private:
  const size_t max_blocks_;
  std::mutex mutex_;
  HandOff waits_;
  std::deque<Block> blocks_;
  std::deque<std::string> keys_;
  std::vector<std::shared_ptr<const std::string>> spares_;  // at most max_blocks_
  bool awaits_key_ = false;  // the consumer waits for a key, not a block
  bool closed_ = false;
  bool broken_ = false;
  bool left_ = false;
};

}  // namespace wos::isi

#endif  // WOSDB_APP_LINE_FEED_H_
