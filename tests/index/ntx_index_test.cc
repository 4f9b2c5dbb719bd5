// Order, search and cursor rules of an index, its header, and its errors.
#include "store/ntx_index.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ntx_test_support.h"
#include "services/error.h"
#include "store/ntx_check.h"

namespace wos::testing {
namespace {

// Checks NtxIndex through its own calls and through the bytes it leaves in an in-memory file
// system. Most tests call Build, which feeds keys[i] as record i + 1, so the expected lists are
// record numbers in index order and 0 means no entry. Walks, Seek and Position exercise the live
// index, while CheckNtxBytes reads the stored file independently; a test that has changed the
// index must call Flush before it looks at the file. The later tests damage copies of a good file
// image and expect Open, walks or Insert to refuse them with gencode 32 and subcode 1012.
TEST(NtxMaxEntriesTest, FollowsTheFormulaAndKeepsItEven) {
  const struct {
    int key_length;
    int expected;
  } cases[] = {{1, 90}, {8, 54}, {10, 50}, {20, 32}, {50, 16}, {80, 10}, {256, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_length);
    EXPECT_EQ(NtxMaxEntries(c.key_length), c.expected);
    // Every page of M entries fits its 1024 bytes.
    EXPECT_LE(2 + 2 * (c.expected + 1) + (c.expected + 1) * (c.key_length + 8), 1024);
  }
}

// Records 1 to 5 in this order, so the index order is A2, A5, B1, B3, C4. The lists 2, 5, 1, 3, 4
// and, for a unique index, 2, 1, 4 in the tests below all start from this.
const std::vector<std::string> kCountries = {"B", "A", "B", "C", "A"};

// Each case compares three views with one list: a forward walk, a backward walk and the checker's
// reading of the file. In the unsigned case the first bytes are Z = 0x5A, z = 0x7A, 0x80 and 0xE9,
// giving 4, 2, 3, 1; a comparison of signed chars would put the last two first.
TEST(NtxOrderTest, VisitsKeysInByteOrderEqualKeysByRecord) {
  const struct {
    std::vector<std::string> keys;
    int length;
    bool unique;
    std::vector<uint32_t> expected;
  } cases[] = {
      {kCountries, 1, false, {2, 5, 1, 3, 4}},
      {kCountries, 1, true, {2, 1, 4}},
      {{"smith", "SMITH", "Smith"}, 80, false, {2, 3, 1}},            // upper case first
      {{"SMITH", "SMITH", "SMITH"}, 80, false, {1, 2, 3}},            // keys of upper(au)
      {{"\xE9t\xE9", "zoo", "\x80", "Zoo"}, 4, false, {4, 2, 3, 1}},  // bytes unsigned
      {{}, 8, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys) + (c.unique ? " unique" : ""));
    MemFileSystem fs;
    auto index = Build(fs, "t", c.keys, c.length, c.unique);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(WalkForward(*index), c.expected);
    // WalkBackward reverses its result, so the same list serves both directions. A broken step
    // back through the tree shows here even when the forward walk is right.
    EXPECT_EQ(WalkBackward(*index), c.expected);
    ASSERT_TRUE(index->Flush().ok());
    const NtxCheckReport report = CheckNtxBytes(fs.GetFile("t.ntx"));
    EXPECT_TRUE(report.ok()) << report.fault;
    EXPECT_EQ(RecnosOf(report.entries), c.expected);
  }
}

// Seek matches by prefix after cutting the value to the key length, and it doesn't settle for the
// next greater key. With ABC, ABD and AB at length 5 the order is 3, 1, 2: "AB" gives 3, the first
// of three matches, while "0" sorts before every key and still gives 0 because no key begins with
// it.
TEST(NtxSeekTest, FindsTheFirstEntryBeginningWithTheValue) {
  const struct {
    std::vector<std::string> keys;
    int length;
    std::string value;
    uint32_t expected;
  } cases[] = {
      {kCountries, 1, "A", 2},
      {kCountries, 1, "C", 4},
      {kCountries, 1, "D", 0},
      {kCountries, 1, "B         ", 1},  // cut to the key length
      {kCountries, 1, "", 2},            // empty: the first entry
      {{"ABC", "ABD", "AB"}, 5, "AB", 3},
      {{"ABC", "ABD", "AB"}, 5, "ABD", 2},
      {{"ABC", "ABD", "AB"}, 5, "ABE", 0},
      {{"ABC", "ABD", "AB"}, 5, "AB   x", 3},
      {{"ABC", "ABD", "AB"}, 5, "A", 3},
      {{"ABC", "ABD", "AB"}, 5, "0", 0},
      {{std::string(50, 'w')}, 50, std::string(50, 'w') + std::string(30, 'x'), 1},
      {{std::string(49, 'w') + "v"}, 50, std::string(50, 'w'), 0},
      {{}, 8, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys) + " seek '" + c.value + "'");
    MemFileSystem fs;
    auto index = Build(fs, "t", c.keys, c.length, false);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Seek(c.value), c.expected);
    // A value that isn't found is a normal result, so the status has to stay ok. That is how a
    // caller tells a plain 0 from a 0 caused by damage.
    EXPECT_TRUE(index->last_status().ok());
  }
}

// In the order 2, 5, 1, 3, 4, Seek("B") lands on record 1, so Next runs through 3 and 4. The
// failed seek must not leave the cursor at its former place, or a following Next could return an
// unrelated record.
TEST(NtxSeekTest, LeavesTheCursorOnTheFoundEntry) {
  MemFileSystem fs;
  auto index = Build(fs, "t", kCountries, 1, false);
  ASSERT_EQ(index->Seek("B"), 1u);
  EXPECT_EQ(index->Next(), 3u);
  EXPECT_EQ(index->Next(), 4u);
  EXPECT_EQ(index->Next(), 0u);
  EXPECT_EQ(index->Seek("Z"), 0u);
  EXPECT_EQ(index->Next(), 0u);  // off after a failed seek
}

// A returned 0 doesn't tell where the cursor is, since the two ends behave differently. After
// Prev's 0 at the front, Next gives 5 and not 2; after Next's 0 at the back, Prev gives 4 and not
// 3.
TEST(NtxCursorTest, StopsAtBothEnds) {
  MemFileSystem fs;
  auto index = Build(fs, "t", kCountries, 1, false);
  EXPECT_EQ(index->First(), 2u);
  EXPECT_EQ(index->Prev(), 0u);  // before the first ...
  EXPECT_EQ(index->Next(), 5u);  // ... the cursor stayed on it
  EXPECT_EQ(index->Last(), 4u);
  EXPECT_EQ(index->Next(), 0u);  // past the end: off
  EXPECT_EQ(index->Next(), 0u);
  EXPECT_EQ(index->Prev(), 4u);  // from off back to the last
  EXPECT_EQ(index->Prev(), 3u);
}

TEST(NtxCursorTest, EmptyIndexHasNoEntries) {
  MemFileSystem fs;
  auto index = Build(fs, "t", {}, 8, false);
  EXPECT_EQ(index->First(), 0u);
  EXPECT_EQ(index->Last(), 0u);
  EXPECT_EQ(index->Next(), 0u);
  EXPECT_EQ(index->Prev(), 0u);
  EXPECT_FALSE(index->Position(Fit("x", 8), 1));
}

// Position needs the exact pair of key and record number. "B" with record 2 fails although both
// occur in the index, because record 2 has the key "A". The last two columns have no meaning for
// pairs that aren't found.
TEST(NtxCursorTest, PositionThenSkipContinuesInKeyOrder) {
  MemFileSystem fs;
  auto index = Build(fs, "t", kCountries, 1, false);
  const struct {
    std::string key;
    uint32_t recno;
    bool found;
    uint32_t next;
    uint32_t prev;
  } cases[] = {
      {"A", 5, true, 1, 2},  {"B", 1, true, 3, 5},  {"C", 4, true, 0, 3},
      {"B", 2, false, 0, 0}, {"D", 6, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + std::to_string(c.recno));
    EXPECT_EQ(index->Position(c.key, c.recno), c.found);
    if (!c.found) continue;
    EXPECT_EQ(index->Next(), c.next);
    // Next has moved the cursor, so it is placed again before Prev is tried. Without this, the
    // case A5 would step to 1 and back to 5 and never reach the expected 2.
    ASSERT_TRUE(index->Position(c.key, c.recno));
    EXPECT_EQ(index->Prev(), c.prev);
  }
}

// A new entry goes behind all entries with the same key, whatever its record number, so A6 lands
// between 5 and 1. Seek still finds the first of the run, here record 2. In a unique index a key
// that exists already is skipped, and Insert reports success all the same.
TEST(NtxInsertTest, PutsAnEqualKeyAfterTheExistingOnes) {
  const struct {
    bool unique;
    std::string key;
    uint32_t recno;
    std::vector<uint32_t> expected;
    uint32_t seek;  // DBSEEK of the key afterwards
  } cases[] = {
      {false, "A", 6, {2, 5, 6, 1, 3, 4}, 2},
      {false, "A", 1, {2, 5, 1, 1, 3, 4}, 2},  // entry order, not record order
      {false, "0", 6, {6, 2, 5, 1, 3, 4}, 6},
      {false, "D", 6, {2, 5, 1, 3, 4, 6}, 6},
      {true, "A", 6, {2, 1, 4}, 2},  // already there: left out
      {true, "D", 6, {2, 1, 4, 6}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + std::to_string(c.recno) + (c.unique ? " unique" : ""));
    MemFileSystem fs;
    auto index = Build(fs, "t", kCountries, 1, c.unique);
    ASSERT_TRUE(index->Insert(c.key, c.recno).ok());
    EXPECT_EQ(WalkForward(*index), c.expected);
    EXPECT_EQ(index->Seek(c.key), c.seek);
    // Insertions may still be held in memory, and the checker sees just the file, so the flush has
    // to come first.
    ASSERT_TRUE(index->Flush().ok());
    const NtxCheckReport report = CheckNtxBytes(fs.GetFile("t.ntx"));
    EXPECT_TRUE(report.ok()) << report.fault;
    EXPECT_EQ(RecnosOf(report.entries), c.expected);
  }
}

// The second half shows the cursor moving without any help from Position. Next has left it on
// record 1 and B7 is inserted behind 3, so Prev gives 3; a cursor still on record 1 would give 6.
TEST(NtxInsertTest, CursorStandsOnTheNewEntry) {
  MemFileSystem fs;
  auto index = Build(fs, "t", kCountries, 1, false);
  ASSERT_TRUE(index->Insert("A", 6).ok());
  EXPECT_TRUE(index->Position("A", 6));
  EXPECT_EQ(index->Next(), 1u);
  ASSERT_TRUE(index->Insert("B", 7).ok());
  EXPECT_EQ(index->Prev(), 3u);
}

// A missing pair is an error in an ordinary index but not in a unique one, where the record may
// have been left out for its equal key. Removing A2 from the unique index leaves 1, 4: record 5
// also has the key "A" but was never stored, and it doesn't move up.
TEST(NtxRemoveTest, RemovesOneEntryAndReportsAMissingOne) {
  const struct {
    bool unique;
    std::string key;
    uint32_t recno;
    int gencode;
    std::vector<uint32_t> expected;
  } cases[] = {
      {false, "A", 5, 0, {2, 1, 3, 4}},
      {false, "B", 1, 0, {2, 5, 3, 4}},
      {false, "B", 2, 32, {2, 5, 1, 3, 4}},  // no such entry: corruption
      {true, "B", 3, 0, {2, 1, 4}},          // left out of a unique index
      {true, "A", 2, 0, {1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + std::to_string(c.recno) + (c.unique ? " unique" : ""));
    MemFileSystem fs;
    auto index = Build(fs, "t", kCountries, 1, c.unique);
    const StoreStatus st = index->Remove(c.key, c.recno);
    EXPECT_EQ(st.gencode, c.gencode);
    if (c.gencode != 0) {
      EXPECT_EQ(st.subcode, 1012);
    }
    EXPECT_EQ(WalkForward(*index), c.expected);
  }
}

TEST(NtxHeaderTest, BuiltOnAnEightByteKey) {
  MemFileSystem fs;
  const std::vector<std::string> keys = {"n1", "n2", "n3"};
  StoreStatus status;
  // KeysSource keeps a reference to the vector, not a copy, so the keys must outlive the reading
  // done by Create.
  auto index = NtxIndex::Create(fs, "nr", "nr", 8, false, KeysSource(keys, 8), &status);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->file_name(), "nr.ntx");
  const std::string bytes = fs.GetFile("nr.ntx");
  ASSERT_GE(bytes.size(), 2048u);
  EXPECT_EQ(bytes.size() % 1024, 0u);
  // Reads two bytes, low byte first. The casts matter where a byte is 0x80 or more: the second
  // slot offset is 128, and a signed char would turn it negative.
  auto u16 = [&](size_t at) {
    return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  EXPECT_EQ(u16(0), 6);
  EXPECT_EQ(u16(2), 1);  // written once
  // An entry takes 8 bytes more than its key, so 8-byte keys give 16. The value at 18 is the page
  // capacity for that length, and the one at 20 is half of it.
  EXPECT_EQ(u16(12), 16);
  EXPECT_EQ(u16(14), 8);
  EXPECT_EQ(u16(16), 0);
  EXPECT_EQ(u16(18), 54);
  EXPECT_EQ(u16(20), 27);
  EXPECT_EQ(bytes.substr(22, 256), std::string("nr") + std::string(254, '\0'));
  // From 278 to the end of the header page everything is zero, including the unique byte, as this
  // index isn't unique. The pages after it are appended to the expected side so that both strings
  // run to the end of the file.
  EXPECT_EQ(bytes.substr(278), std::string(1024 - 278, '\0') + bytes.substr(1024));
  const NtxCheckReport report = CheckNtxBytes(fs.GetFile("nr.ntx"));
  EXPECT_TRUE(report.ok()) << report.fault;
  EXPECT_EQ(report.key_text, "nr");
  // A leaf root holding the three entries, slots in their places.
  const size_t root = u16(4) | (u16(6) << 16);
  EXPECT_EQ(u16(root), 3);
  // All 55 slots have their offsets set, not just the three in use. The first stands at 112,
  // behind a 2-byte count and 55 offsets of 2 bytes; the last starts at 112 + 54 * 16 = 976 and
  // ends at 992, inside the page.
  for (int i = 0; i <= 54; ++i) EXPECT_EQ(u16(root + 2 + 2 * i), 2 * 54 + 4 + i * 16) << i;
  // The key starts 8 bytes into its slot and is stored filled with blanks to the full key length.
  EXPECT_EQ(bytes.substr(root + 112 + 8, 8), "n1      ");
}

// The counter follows header writes, not insertions: a flush without changes leaves it at 1, and
// 500 insertions with one flush raise it to 2. At key length 4 a page holds at most 72 entries, so
// the tree has to grow beyond a single page.
TEST(NtxHeaderTest, CounterGrowsWithEachHeaderWrite) {
  MemFileSystem fs;
  const std::vector<std::string> keys = {"b", "a"};
  auto index = Build(fs, "t", keys, 4, true);
  EXPECT_EQ(CheckNtxBytes(fs.GetFile("t.ntx")).change_counter, 1);
  ASSERT_TRUE(index->Flush().ok());  // nothing changed
  EXPECT_EQ(CheckNtxBytes(fs.GetFile("t.ntx")).change_counter, 1);
  const std::vector<std::string> more = RandomKeys(500, 4, 26, 7);
  for (size_t i = 0; i < more.size(); ++i) ASSERT_TRUE(index->Insert(more[i], 3 + i).ok());
  ASSERT_TRUE(index->Flush().ok());  // the root moved
  const NtxCheckReport report = CheckNtxBytes(fs.GetFile("t.ntx"));
  EXPECT_TRUE(report.ok()) << report.fault;
  EXPECT_EQ(report.change_counter, 2);
  EXPECT_TRUE(report.unique);
  EXPECT_GT(report.height, 1);
}

TEST(NtxOpenTest, ReopensAWrittenFile) {
  MemFileSystem fs;
  const std::vector<std::string> keys = RandomKeys(3000, 10, 5, 11);
  const std::vector<NtxEntry> expected = ReferenceOrder(keys, 10, false);
  {
    // The inner scope destroys the index that built the file, so Open has just the stored bytes to
    // work from.
    StoreStatus status;
    auto built =
        NtxIndex::Create(fs, "words.ntx", "upper(au)", 10, false, KeysSource(keys, 10), &status);
    ASSERT_NE(built, nullptr);
  }
  StoreStatus status;
  // The name is given without its extension here, though the file was created as words.ntx; Open
  // has to complete it.
  auto index = NtxIndex::Open(fs, "words", &status);
  ASSERT_NE(index, nullptr) << status.gencode;
  EXPECT_EQ(index->key_text(), "upper(au)");
  EXPECT_EQ(index->key_length(), 10);
  EXPECT_FALSE(index->unique());
  EXPECT_EQ(WalkForward(*index), RecnosOf(expected));
  for (size_t at : {size_t{0}, size_t{1500}, expected.size() - 1}) {
    const std::string& key = expected[at].key;
    // The probed entry may lie in the middle of a run of equal keys, while Seek stops at the start
    // of the run. The expected record is therefore the first one in the list with that key.
    const auto first = std::find_if(expected.begin(), expected.end(),
                                    [&](const NtxEntry& e) { return e.key == key; });
    EXPECT_EQ(index->Seek(key), first->recno) << key;
  }
}

TEST(NtxOpenTest, FailuresCarryTheirCodes) {
  MemFileSystem fs;
  StoreStatus status;
  EXPECT_EQ(NtxIndex::Open(fs, "missing", &status), nullptr);
  EXPECT_EQ(status.gencode, 21);
  EXPECT_EQ(status.subcode, 1003);
  EXPECT_EQ(status.os_code, kOsFileNotFound);

  // The index stays alive through the next call, because its open file is what makes Create on the
  // same name fail with a sharing violation.
  auto held = Build(fs, "held", kCountries, 1, false);
  EXPECT_EQ(NtxIndex::Create(fs, "held", "k", 1, false, KeysSource(kCountries, 1), &status),
            nullptr);
  EXPECT_EQ(status.gencode, 20);
  EXPECT_EQ(status.subcode, 1006);
  EXPECT_EQ(status.os_code, kOsSharingViolation);

  EXPECT_EQ(NtxIndex::Create(fs, "zero", "k", 0, false, KeysSource(kCountries, 1), &status),
            nullptr);
  EXPECT_EQ(status.gencode, 34);
  EXPECT_EQ(status.subcode, 1026);
}

TEST(NtxOpenTest, RefusesDamagedHeaders) {
  MemFileSystem fs;
  const std::vector<std::string> keys = RandomKeys(400, 8, 26, 3);
  { ASSERT_NE(Build(fs, "good", keys, 8, false), nullptr); }
  const std::string good = fs.GetFile("good.ntx");
  ASSERT_TRUE(CheckNtxBytes(good).ok());
  // Takes the string by value and returns the changed copy, so the good image stays as it is for
  // the next case and calls can be nested. Low byte first, as in the file.
  auto put16 = [](std::string s, size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
    return s;
  };
  auto put32 = [&](std::string s, size_t at, uint32_t v) {
    return put16(put16(std::move(s), at, v & 0xFFFF), at + 2, v >> 16);
  };
  // Each case should fail for its own reason. The two bad key lengths therefore get a matching
  // entry size, 0 with 8 and 300 with 308. An M of 56 is even, but 57 slots would need 2 + 57 * 18
  // = 1028 bytes, more than a page holds.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"half a header", good.substr(0, 512)},
      {"type flags", put16(good, 0, 5)},
      {"entry size", put16(good, 12, 17)},
      {"key length 0", put16(put16(good, 14, 0), 12, 8)},
      {"key length 300", put16(put16(good, 14, 300), 12, 308)},
      {"decimals", put16(good, 16, 2)},
      {"M", put16(good, 18, 56)},
      {"M / 2", put16(good, 20, 26)},
      {"unique byte", put16(good, 278, 2)},
      {"root 0", put32(good, 4, 0)},
      {"root inside a page", put32(good, 4, 1024 + 512)},
      {"root past the end", put32(good, 4, static_cast<uint32_t>(good.size()))},
      {"free page past the end", put32(good, 8, static_cast<uint32_t>(good.size()) + 1024)},
      {"root is the header", put32(good, 4, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs.SetFile("bad.ntx", c.bytes);
    StoreStatus status;
    EXPECT_EQ(NtxIndex::Open(fs, "bad.ntx", &status), nullptr);
    EXPECT_EQ(status.gencode, 32);
    EXPECT_EQ(status.subcode, 1012);
    EXPECT_FALSE(CheckNtxBytes(c.bytes).ok());
  }
}

// A file whose header is sound but whose pages are damaged: moves end with 0
// and "Corruption detected", and the checker names a fault.
TEST(NtxDamageTest, NavigationFailsGracefullyOnDamagedPages) {
  MemFileSystem fs;
  const std::vector<std::string> keys = RandomKeys(5000, 8, 26, 5);
  { ASSERT_NE(Build(fs, "good", keys, 8, false), nullptr); }
  const std::string good = fs.GetFile("good.ntx");
  const NtxCheckReport sound = CheckNtxBytes(good);
  ASSERT_TRUE(sound.ok());
  // Three levels are needed to have a root, an inner page and a leaf to damage. Two levels hold at
  // most 54 + 55 * 54 = 3,024 entries, so 5,000 are enough to force a third.
  ASSERT_GE(sound.height, 3);
  auto u32 = [](const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  };
  const uint32_t root = u32(good, 4);
  // Place of the first slot in a page for 8-byte keys: a 2-byte count and 55 offsets make 112. A
  // slot begins with its 4-byte child reference, which is what the next two reads follow.
  const size_t slot0 = 2 * 54 + 4;
  const uint32_t inner = u32(good, root + slot0);  // the root's first child
  const uint32_t leaf = u32(good, inner + slot0);  // its first child
  // Overwrites bytes in place, so the file size stays the same. A literal passed here ends at its
  // first zero byte: "\x37\x00" writes only 0x37, and the count becomes 55 because its high byte
  // is 0 already.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"leaf count above M", with(leaf, "\x37\x00")},
      {"slot offset outside the page", with(leaf + 2, "\xF0\x03")},
      {"slot offset in the offset table", with(leaf + 2, "\x02\x00")},
      {"child points to itself", with(inner + slot0, le32(inner))},
      {"child points to the root", with(inner + slot0, le32(root))},
      {"child points past the end", with(inner + slot0, le32(good.size()))},
      {"child in the header", with(inner + slot0, le32(0x10))},
      {"leaf gets a child", with(leaf + slot0, le32(leaf))},
      {"page cut off", good.substr(0, good.size() - 512)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs.SetFile("bad.ntx", c.bytes);
    EXPECT_FALSE(CheckNtxBytes(c.bytes).ok());
    StoreStatus status;
    auto index = NtxIndex::Open(fs, "bad.ntx", &status);
    if (index == nullptr) {  // met at the leftmost path already
      EXPECT_EQ(status.gencode, 32);
      continue;
    }
    // The limit lies just above the number of entries, so a walk caught in a loop of pages ends
    // and then fails the size check instead of running on.
    const std::vector<uint32_t> walked = WalkForward(*index, keys.size() + 10);
    EXPECT_LT(walked.size(), keys.size());
    // A walk stopped by damage returns 0 just as it does at the end of the index; only last_status
    // tells the two apart.
    EXPECT_EQ(index->last_status().gencode, 32);
    EXPECT_EQ(index->last_status().subcode, 1012);
  }
}

// A free-page chain that leads into the tree: an insertion that needs a new
// page refuses it and leaves the tree as it was.
TEST(NtxDamageTest, FreeChainIntoTheTreeIsRefused) {
  MemFileSystem fs;
  // At M = 2 a root with two entries and three leaves of two hold exactly these eight, so no page
  // has room. Inserting "a" must split the first leaf and then the root, which takes more than one
  // new page.
  const std::vector<std::string> keys = {"b", "c", "e", "f", "h", "i", "k", "l"};
  { ASSERT_NE(Build(fs, "good", keys, 256, false), nullptr); }  // M = 2: full leaves
  const std::string good = fs.GetFile("good.ntx");
  ASSERT_EQ(CheckNtxBytes(good).height, 2);
  const std::string root = good.substr(4, 4);
  uint32_t root_off = 0;
  std::memcpy(&root_off, good.data() + 4, 4);
  const std::string leaf = good.substr(root_off + 2 * 2 + 4, 4);  // child 0 of the root
  // An extra free page at the end whose successor is that leaf: taken first,
  // and given back when the second page is refused.
  std::string extra(1024, '\0');
  for (int i = 0; i <= 2; ++i) {
    // The three slots of an empty page with 256-byte keys start at 8, 272 and 536.
    const int slot = 2 * 2 + 4 + i * (256 + 8);
    extra[2 + 2 * i] = static_cast<char>(slot & 0xFF);
    extra[3 + 2 * i] = static_cast<char>(slot >> 8);
  }
  // A free page names its successor in the child reference of its first slot, at byte 8 for M = 2.
  extra.replace(8, 4, leaf);
  const uint32_t extra_off = static_cast<uint32_t>(good.size());
  const std::string extra_ref(reinterpret_cast<const char*>(&extra_off), 4);
  for (const auto& [free_page, tail] :
       {std::pair{root, std::string()}, std::pair{leaf, std::string()},
        std::pair{extra_ref, extra}}) {
    std::string bad = good + tail;
    // Bytes 8 to 11 of the header hold the first free page. Root and leaf are valid page offsets,
    // so Open accepts the file and the trouble appears only when Insert asks for a page.
    bad.replace(8, 4, free_page);
    fs.SetFile("bad.ntx", bad);
    StoreStatus status;
    auto index = NtxIndex::Open(fs, "bad.ntx", &status);
    ASSERT_NE(index, nullptr);
    const std::vector<uint32_t> before = WalkForward(*index);
    ASSERT_EQ(before.size(), keys.size());
    const StoreStatus st = index->Insert(Fit("a", 256), 9);
    EXPECT_EQ(st.gencode, 32);
    EXPECT_EQ(st.subcode, 1012);
    EXPECT_EQ(WalkForward(*index), before);
    index.reset();
    const NtxCheckReport report = CheckNtxBytes(fs.GetFile("bad.ntx"));
    // The chain still leads into the tree, so this fault has to remain; rfind from position 0
    // tests that the message begins with the text. The entries and the file size show that nothing
    // was overwritten or appended.
    EXPECT_EQ(report.fault.rfind("page reached twice", 0), 0u) << report.fault;
    EXPECT_EQ(RecnosOf(report.entries), before);
    EXPECT_EQ(fs.GetFile("bad.ntx").size(), bad.size());
  }
}

}  // namespace
}  // namespace wos::testing
