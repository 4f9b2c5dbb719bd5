// Indexes as the work areas use them: building, order of visits, seeking,
// upkeep at commit and after a pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "store/ntx_check.h"
#include "tests/store/store_fixture.h"

namespace wos::testing {
namespace {

// Builds indexes over small tables and checks the order of visits, seeking, and how the order
// follows appends, changed keys and packs. The tests work through the db, settings and errors
// members of the fixture and compare the record numbers from VisitOrder with orders worked out by
// hand. A random test compares with a sorted list of keys instead. Some tests also clear the order
// list and then read the index file itself with CheckNtxFile, which covers the stored entries
// apart from navigation.
class IndexAreasTest : public StoreTest {
 protected:
  // By key the records run 2, 5 (A), 1, 3 (B), 4 (C): equal keys keep record order. Record 6 is
  // the position past the end.
  void Countries() { OneFieldTable("cs", 1, {"B", "A", "B", "C", "A"}); }
};

TEST_F(IndexAreasTest, BuildOrderUniqueAndSetting) {
  // An explicit unique argument wins over the setting, and nullopt falls back to it. A unique
  // index keeps the first record of a key, here 2, 1 and 4.
  struct Case {
    std::optional<bool> unique;
    bool setting;
    std::vector<int64_t> order;
  } cases[] = {
      {std::nullopt, false, {2, 5, 1, 3, 4}},
      {true, false, {2, 1, 4}},
      {std::nullopt, true, {2, 1, 4}},
      {false, true, {2, 5, 1, 3, 4}},
  };
  Countries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.size());
    settings.unique = c.setting;
    ASSERT_TRUE(db.DBCREATEINDEX("country", "val", c.unique));
    EXPECT_EQ(db.RECNO(), 2);  // the smallest key, not record 1
    EXPECT_EQ(VisitOrder(), c.order);
  }
  EXPECT_TRUE(errors.raised().empty());
}

TEST_F(IndexAreasTest, DeletedRecordsAreIndexed) {
  Countries();
  db.DBGOTO(5);
  // The mark alone does not take record 5 out of the index; it keeps its place after record 2.
  db.DBDELETE();
  ASSERT_TRUE(db.DBCREATEINDEX("country", "VAL"));
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{2, 5, 1, 3, 4}));
}

TEST_F(IndexAreasTest, Seek) {
  Countries();
  ASSERT_TRUE(db.DBCREATEINDEX("country", "val"));
  // A value shorter than the key matches as a prefix, so the empty value finds the first key. A
  // miss goes past the last record wherever the value would sort: 0 comes before A and still ends
  // at 6.
  struct Case {
    std::string value;
    bool found;
    int64_t recno;
  } cases[] = {
      {"A", true, 2}, {"B", true, 1}, {"D", false, 6}, {"", true, 2},
      {"B         ", true, 1},  // cut to the key length
      {"0", false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.value + "'");
    EXPECT_EQ(db.DBSEEK(c.value), c.found);
    EXPECT_EQ(db.FOUND(), c.found);
    EXPECT_EQ(db.RECNO(), c.recno);
    EXPECT_EQ(db.Eof(), !c.found);
  }
  // Skipping on from a found record continues in key order.
  db.DBSEEK("B");
  db.DBSKIP(1);
  EXPECT_EQ(db.RECNO(), 3);
  EXPECT_FALSE(db.FOUND());
}

TEST_F(IndexAreasTest, SeekPrefixOnWiderKey) {
  OneFieldTable("au", 8, {"SMITH", "Smith", "smith", "SMITHSON", "JONES"});
  ASSERT_TRUE(db.DBCREATEINDEX("au", "val"));
  // Keys compare by byte, so capitals come before small letters, and SMITH, filled with blanks to
  // 8, comes before SMITHSON.
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{5, 1, 4, 2, 3}));
  EXPECT_TRUE(db.DBSEEK("SMITH"));
  EXPECT_EQ(db.RECNO(), 1);
  EXPECT_TRUE(db.DBSEEK("SMITHS"));
  EXPECT_EQ(db.RECNO(), 4);
  ASSERT_TRUE(db.DBCREATEINDEX("au9", "upper(val)"));
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{5, 1, 2, 3, 4}));
  EXPECT_TRUE(db.DBSEEK("SMITH   "));
  EXPECT_EQ(db.RECNO(), 1);
  EXPECT_FALSE(db.DBSEEK("smith"));  // keys are upper case
}

TEST_F(IndexAreasTest, NavigationInKeyOrder) {
  Countries();
  ASSERT_TRUE(db.DBCREATEINDEX("country", "val"));
  // The steps share one position, so their order matters. Along 2, 5, 1, 3, 4 a skip after
  // DBGOTO(5) lands on 1, the next record by key. Skipping back from the first key stays on record
  // 2 and sets Bof.
  struct Step {
    const char* what;
    std::function<void()> op;
    int64_t recno;
    bool eof, bof;
  } steps[] = {
      {"bottom", [&] { db.DBGOBOTTOM(); }, 4, false, false},
      {"skip past last", [&] { db.DBSKIP(1); }, 6, true, false},
      {"back from phantom", [&] { db.DBSKIP(-1); }, 4, false, false},
      {"back", [&] { db.DBSKIP(-1); }, 3, false, false},
      {"goto then skip", [&] { db.DBGOTO(5); db.DBSKIP(1); }, 1, false, false},
      {"top", [&] { db.DBGOTOP(); }, 2, false, false},
      {"back from first", [&] { db.DBSKIP(-1); }, 2, false, true},
      {"skip 2", [&] { db.DBSKIP(2); }, 1, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.op();
    EXPECT_EQ(db.RECNO(), s.recno);
    EXPECT_EQ(db.Eof(), s.eof);
    EXPECT_EQ(db.Bof(), s.bof);
  }
  // Clearing the orders keeps the current record, and the next skip goes by record number.
  db.ORDLISTCLEAR();
  EXPECT_EQ(db.RECNO(), 1);
  db.DBSKIP(1);
  EXPECT_EQ(db.RECNO(), 2);
  EXPECT_EQ(Raised(), std::vector<std::string>{});
  db.DBSEEK("A");
  EXPECT_EQ(Raised(), std::vector<std::string>{"DBFNTX/36/1201"});
}

TEST_F(IndexAreasTest, UpkeepOfAppendsAndChanges) {
  Countries();
  ASSERT_TRUE(db.DBCREATEINDEX("country", "val"));
  db.DBAPPEND();  // record 6
  db.Put("val", "A");
  db.DBGOTO(3);
  db.Put("val", "0");  // B -> 0 moves record 3 to the front
  db.DBGOTO(1);
  db.Put("val", "B");  // unchanged key
  // The keys are now 0 (3), A (2, 5, 6), B (1) and C (4): the appended A goes behind its equals,
  // and writing the same value leaves record 1 in place.
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{3, 2, 5, 6, 1, 4}));
  ASSERT_TRUE(db.DBCREATEINDEX("ucountry", "val", true));
  db.DBAPPEND();  // record 7: an existing key, left out of the unique index
  db.Put("val", "C");
  db.DBAPPEND();  // record 8: a new key
  db.Put("val", "D");
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{3, 2, 1, 4, 8}));
  EXPECT_TRUE(errors.raised().empty());
}

TEST_F(IndexAreasTest, PackRebuildsAndGoesToFirstKey) {
  Countries();
  ASSERT_TRUE(db.DBCREATEINDEX("country", "val"));
  db.DBGOTO(2);
  db.DBDELETE();
  db.DBPACK();
  // Remaining B, B, C, A renumbered 1..4.
  EXPECT_EQ(db.RECNO(), 4);
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{4, 1, 2, 3}));
  db.ORDLISTCLEAR();
  NtxCheckReport check = CheckNtxFile(fs, "country.ntx");
  ASSERT_TRUE(check.ok()) << check.fault;
  ASSERT_EQ(check.entries.size(), 4u);
  EXPECT_EQ(check.entries[0].recno, 4u);
}

TEST_F(IndexAreasTest, ReopenWithOrdListAdd) {
  Countries();
  ASSERT_TRUE(db.DBCREATEINDEX("country", "val"));
  db.DBCLOSEAREA();
  ASSERT_TRUE(db.DBUSEAREA("cs"));
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{1, 2, 3, 4, 5}));  // none opened
  ASSERT_TRUE(db.ORDLISTADD("country"));
  EXPECT_EQ(db.RECNO(), 2);
  EXPECT_EQ(VisitOrder(), (std::vector<int64_t>{2, 5, 1, 3, 4}));
  EXPECT_TRUE(db.DBSEEK("C"));
  EXPECT_EQ(db.RECNO(), 4);
  errors.clear();
  EXPECT_FALSE(db.ORDLISTADD("nosuch"));
  EXPECT_EQ(Raised(), std::vector<std::string>{"DBFNTX/21/1003"});
  EXPECT_EQ(errors.raised()[0].filename, "nosuch.ntx");
  EXPECT_TRUE(db.DBSEEK("A"));  // the open index is still the order
}

TEST_F(IndexAreasTest, KeyErrors) {
  Create("keys", {{"N", 'N', 4, 0, 0}, {"M", 'M', 10, 0, 0}, {"C", 'C', 300, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("keys"));
  errors.clear();
  struct Case {
    const char* key;
    const char* error;
  } cases[] = {{"n", "DBFNTX/33/1026"}, {"m", "DBFNTX/34/1026"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Raised() reports what has gathered since the last clear, so without this the second row
    // would see two errors.
    errors.clear();
    EXPECT_THROW(db.DBCREATEINDEX("x", c.key), RunEnd);  // neither retry nor default
    EXPECT_EQ(Raised(), std::vector<std::string>{c.error});
  }
  // A key wider than 256 is cut to 256.
  errors.clear();
  db.DBAPPEND();
  db.Put("c", std::string(300, 'z'));
  ASSERT_TRUE(db.DBCREATEINDEX("wide", "c"));
  db.ORDLISTCLEAR();
  NtxCheckReport check = CheckNtxFile(fs, "wide.ntx");
  ASSERT_TRUE(check.ok()) << check.fault;
  ASSERT_EQ(check.entries.size(), 1u);
  EXPECT_EQ(check.entries[0].key, std::string(256, 'z'));
}

// Random appends and key changes against a model of the order.
TEST_F(IndexAreasTest, RandomUpkeepMatchesModel) {
  Create("rnd", {{"K", 'C', 3, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("rnd"));
  std::mt19937 rng(7);
  // Twenty letters over 300 and more records make many equal keys.
  auto random_key = [&] { return std::string(1, static_cast<char>('a' + rng() % 20)); };
  // The model: keys[i] is the key of record i + 1, hence the RECNO() - 1 below.
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    db.DBAPPEND();
    keys.push_back(random_key());
    db.Put("k", keys.back());
  }
  ASSERT_TRUE(db.DBCREATEINDEX("rnd", "k"));
  for (int step = 0; step < 2000; ++step) {
    if (rng() % 3 == 0) {
      db.DBAPPEND();
      keys.push_back(random_key());
    } else {
      db.DBGOTO(1 + static_cast<int64_t>(rng() % keys.size()));
      keys[static_cast<size_t>(db.RECNO() - 1)] = random_key();
    }
    // Serves both branches: after an append the new record is current and its key is the last in
    // the model.
    db.Put("k", keys[static_cast<size_t>(db.RECNO() - 1)]);
  }
  // Equal keys of changed records stand after the earlier ones; compare
  // only the key sequence and that every record is visited once.
  std::vector<std::string> visited_keys;
  std::vector<int64_t> visited;
  db.DBEVAL([&] {
    visited.push_back(db.RECNO());
    visited_keys.push_back(TRIM(db.Str("k")));
  });
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(visited_keys, sorted);
  std::sort(visited.begin(), visited.end());
  // The comparison of keys has fixed the number of visits, so sorted record numbers that run from
  // 1 without a gap mean that no record was missed or met twice.
  for (size_t i = 0; i < visited.size(); ++i) ASSERT_EQ(visited[i], static_cast<int64_t>(i + 1));
  db.ORDLISTCLEAR();
  NtxCheckReport check = CheckNtxFile(fs, "rnd.ntx");
  EXPECT_TRUE(check.ok()) << check.fault;
}

}  // namespace
}  // namespace wos::testing
