// The feed of line records between the line stage and a scan on its own
// thread, and the window and core keys the scan takes from it.
#include "app/line_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "app/line_window.h"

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

TEST(LineFeedTest, AKeyHandedOnAfterItsBlockIsWaitedFor) {
  LineFeed feed(2);
  std::atomic<bool> popped{false};
  std::thread producer([&] {
    feed.Push({Buffer("a"), 1}, {});
    while (!popped) std::this_thread::yield();
    feed.PushKey("late");
    feed.Close();
  });
  LineFeed::Block block;
  ASSERT_TRUE(feed.Pop(&block));
  popped = true;
  EXPECT_EQ(feed.NextKey(), "late");
  producer.join();
  EXPECT_THROW(feed.NextKey(), FeedBroken);  // the feed ended without one
}

// A consumer that waits for a key is woken by the block that brings it,
// though one block alone would not wake a consumer that waits for blocks.
TEST(LineFeedTest, AConsumerWaitingForAKeyGetsItWithTheNextBlock) {
  LineFeed feed(16);
  feed.Push({Buffer("a"), 1}, {});
  LineFeed::Block block;
  ASSERT_TRUE(feed.Pop(&block));
  auto key = std::async(std::launch::async, [&feed] { return feed.NextKey(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely waiting by now
  feed.Push({Buffer("b"), 2}, {"k"});
  const bool got = key.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  feed.Close();  // lets a consumer left waiting go
  EXPECT_TRUE(got);
  EXPECT_EQ(key.get(), "k");
}

// A producer that found the feed full waits until half of it is taken,
// not for each block.
TEST(LineFeedTest, AProducerThatFoundTheFeedFullWaitsUntilHalfOfItIsTaken) {
  LineFeed feed(8);
  for (int i = 0; i < 8; ++i) feed.Push({Buffer("x"), i + 1}, {});
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    feed.Push({Buffer("y"), 9}, {});
    pushed = true;
  });
  while (!feed.producer_waits()) std::this_thread::yield();
  LineFeed::Block block;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(feed.Pop(&block));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(pushed);  // five blocks left: more than half
  ASSERT_TRUE(feed.Pop(&block));
  producer.join();
  EXPECT_TRUE(pushed);
  int left = 0;
  feed.Close();
  while (feed.Pop(&block)) ++left;
  EXPECT_EQ(left, 5);
  EXPECT_EQ(block.first, 9);
}

// Records of five bytes: a tag of three, a value of two.
constexpr LineRecordLayout kLayout{5, 0, 3, 3, 2};

TEST(LineWindowTest, AWindowOverAFeedFindsItsEndWhereTheFeedEnds) {
  LineFeed feed(4);
  feed.Push({Buffer("PT a1   b2"), 1}, {});
  feed.Push({Buffer("CR c3"), 3}, {});
  feed.Close();
  LineWindow window(feed, kLayout);
  LineCursor at(window);
  EXPECT_EQ(at.Tag(), "PT ");
  at.Skip(2);
  EXPECT_EQ(at.Value(), "c3");
  EXPECT_FALSE(at.Eof());
  at.Skip(5);  // no further than the phantom record
  EXPECT_TRUE(at.Eof());
  EXPECT_EQ(at.pos(), 4);
  EXPECT_EQ(window.phantom(), 4);
  EXPECT_EQ(at.Tag(), "   ");
  at.Skip(-1);
  EXPECT_EQ(at.Value(), "c3");
}

// A value is copied when asked for: one not yet asked for when the window
// gives its block back to the feed (to be written over) is copied first.
TEST(LineWindowTest, AValueAskedForAfterItsBlockWentBackIsTheOneRead) {
  LineFeed feed(4);
  feed.Push({Buffer("PT a1CR b2"), 1}, {});
  feed.Push({Buffer("   c3"), 3}, {});
  feed.Close();
  LineWindow window(feed, kLayout);
  LineCursor behind(window), ahead(window);
  behind.Skip(1);
  EXPECT_EQ(behind.Tag(), "CR ");  // its value not asked for yet
  EXPECT_EQ(behind.ValueView(), "b2");  // seen where it was read, still not copied
  ahead.Skip(2);
  EXPECT_EQ(ahead.Value(), "c3");
  std::shared_ptr<std::string> first = feed.Spare();
  ASSERT_NE(first, nullptr);
  first->assign(first->size(), 'X');
  EXPECT_EQ(behind.ValueView(), "b2");
  EXPECT_EQ(behind.Value(), "b2");
  EXPECT_EQ(behind.Tag(), "CR ");
  ahead.Skip(1);
  EXPECT_EQ(ahead.ValueView(), "  ");  // the phantom's blank line
}

// A packed line gives its record's tag and, filled with blanks, its
// record's value: short and empty lines, values cut, blanks of their own.
TEST(PackedLinesTest, GiveTheFieldsOfTheirRecords) {
  constexpr LineRecordLayout kWide{11, 1, 3, 4, 6};  // flag, tag 3, value 6, one more
  struct Case {
    std::string_view head, rest, tag, value;
  };
  const Case cases[] = {
      {"PT ", "J", "PT ", "J     "},          {"AU ", "Smith, J", "AU ", "Smith,"},
      {"ER", "", "ER ", "      "},             {"", "", "   ", "      "},
      {"   ", "ab  ", "   ", "ab    "},        {"CR ", std::string_view("\0x\xff", 3), "CR ",
                                                 std::string_view("\0x\xff   ", 6)},
  };
  std::string block;
  for (const Case& c : cases) PackLine(block, kWide, c.head, c.rest);
  size_t n = 0;
  ForEachPackedLine(block, kWide, [&](std::string_view tag, std::string_view value) {
    ASSERT_LT(n, std::size(cases));
    const Case& c = cases[n++];
    EXPECT_EQ(tag, c.tag) << n;
    EXPECT_LE(value.size(), kWide.value_width);
    EXPECT_EQ(std::string(value) + std::string(kWide.value_width - value.size(), ' '), c.value)
        << n;
  });
  EXPECT_EQ(n, std::size(cases));

  // A window over a feed of packed lines reads the values as the records
  // hold them.
  LineFeed feed(2);
  feed.Push({std::make_shared<const std::string>(block), 1}, {});
  feed.Close();
  LineWindow window(feed, kWide, std::nullopt, true);
  LineCursor at(window);
  at.Skip(1);
  EXPECT_EQ(at.ValueView(), "Smith,");
  at.Skip(1);
  EXPECT_EQ(at.Tag(), "ER ");
  EXPECT_EQ(Trimmed(at.ValueView()), "");
  EXPECT_EQ(at.Value(), "      ");
  at.Skip(2);
  EXPECT_EQ(at.Value(), "ab    ");
}

TEST(LineWindowTest, KeysFromAFeedAreTakenOnlyWhenAskedFor) {
  LineFeed feed(2);
  for (const char* key : {"n1", "n2", "n3", "n4"}) feed.PushKey(key);
  CoreKeys keys(feed);
  keys.Next();
  keys.Next();  // n1 and n2 passed over without being asked for
  EXPECT_EQ(keys.Current(), "n3");
  EXPECT_EQ(keys.Current(), "n3");
  keys.Next();
  EXPECT_EQ(keys.Current(), "n4");
  keys.Next();
  feed.Close();
  EXPECT_THROW(keys.Current(), FeedBroken);
}

}  // namespace
}  // namespace wos::isi
