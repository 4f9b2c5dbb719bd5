// The feed of line records between the walk and a scan on its own thread.
#include "app/line_feed.h"

#include <gtest/gtest.h>

#include <thread>

namespace wos::isi {
namespace {

std::shared_ptr<std::string> Buffer(const std::string& bytes) {
  return std::make_shared<std::string>(bytes);
}

TEST(LineFeedTest, BlocksAndKeysArriveInOrderAndTheEndFollowsTheLast) {
  LineFeed feed(2);
  std::thread producer([&feed] {
    for (int i = 0; i < 50; ++i) {
      feed.Push({Buffer(std::to_string(i)), i + 1}, {"k" + std::to_string(i)});
    }
    feed.Close();
  });
  LineFeed::Block block;
  int n = 0;
  while (feed.Pop(&block)) {
    EXPECT_EQ(feed.NextKey(), "k" + std::to_string(n));
    EXPECT_EQ(*block.records, std::to_string(n));
    EXPECT_EQ(block.first, n + 1);
    ++n;
  }
  producer.join();
  EXPECT_EQ(n, 50);
  EXPECT_THROW(feed.NextKey(), FeedBroken);  // no key without its line
}

TEST(LineFeedTest, ABufferGivenBackIsOfferedAgainOnlyWhenNobodyElseHoldsIt) {
  LineFeed feed(2);
  EXPECT_EQ(feed.Spare(), nullptr);

  std::shared_ptr<std::string> first = Buffer("first");
  const std::string* bytes = first.get();
  feed.GiveBack(std::move(first));
  std::shared_ptr<std::string> spare = feed.Spare();
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare.get(), bytes);
  EXPECT_EQ(feed.Spare(), nullptr);  // given once

  // Still read elsewhere: dropped, not handed out to be written over.
  std::shared_ptr<const std::string> held = Buffer("held");
  feed.GiveBack(held);
  EXPECT_EQ(feed.Spare(), nullptr);

  // No more kept than blocks fit in the feed.
  for (int i = 0; i < 5; ++i) feed.GiveBack(Buffer("b"));
  int offered = 0;
  while (feed.Spare() != nullptr) ++offered;
  EXPECT_EQ(offered, 2);
}

TEST(LineFeedTest, ABrokenFeedStopsTheConsumerAndALeftOneTheProducer) {
  LineFeed broken(1);
  broken.Push({Buffer("a"), 1}, {});
  broken.Break();
  LineFeed::Block block;
  EXPECT_THROW(broken.Pop(&block), FeedBroken);

  LineFeed left(1);
  left.Leave();
  for (int i = 0; i < 3; ++i) left.Push({Buffer("a"), i + 1}, {"k"});  // never waits
  left.Close();
  EXPECT_FALSE(left.Pop(&block));
}

}  // namespace
}  // namespace wos::isi
