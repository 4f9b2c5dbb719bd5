// The list tables de, id and wc, and the reference string core.cr.
#include <gtest/gtest.h>

#include <cctype>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

struct Item {
  std::string key;
  std::string text;
  int number;
};

bool operator==(const Item& a, const Item& b) {
  return a.key == b.key && a.text == b.text && a.number == b.number;
}
void PrintTo(const Item& r, std::ostream* os) {
  *os << "{" << r.key << ", '" << r.text << "', " << r.number << "}";
}

std::vector<Item> Items(const DbfTable& t, const char* item, const char* number) {
  std::vector<Item> out;
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back({t.Text(i, "nr"), t.Text(i, item), std::stoi(t.Text(i, number))});
  }
  return out;
}

struct SplitCase {
  std::string list;
  std::vector<std::string> items;  // numbered 1, 2, ...
};

// Each list goes through the "DE ", "ID " and "WC " tags of one record.
TEST(ListTablesTest, SplitsEachListAtSemicolonAndBlank) {
  const std::string long_item = Words(100, 3);
  const std::vector<SplitCase> cases = {
      {"Citation analysis; h-index; Networks", {"Citation analysis", "h-index", "Networks"}},
      {"Single item", {"Single item"}},
      {"A;B", {"A"}},
      {"A; ; B", {"A", "", "B"}},
      {"X; Y;", {"X", "Y"}},
      {"", {}},
      {long_item + "; Short", {long_item, "Short"}},
  };
  std::vector<std::vector<std::string>> records;
  for (const SplitCase& c : cases) {
    records.push_back(Record({"DE " + c.list, "ID " + c.list, "WC " + c.list}));
  }
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat(records))), 0);
  struct Member {
    const char* table;
    const char* item;
    const char* number;
    size_t width;
  };
  for (const Member& m : {Member{"de", "au", "aunr", 80}, Member{"id", "au", "aunr", 80},
                          Member{"wc", "wc", "wcnr", 60}}) {
    SCOPED_TRACE(m.table);
    std::vector<Item> want;
    for (size_t i = 0; i < cases.size(); ++i) {
      for (size_t k = 0; k < cases[i].items.size(); ++k) {
        std::string text = cases[i].items[k].substr(0, m.width);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        want.push_back({"n" + std::to_string(i + 1), text, static_cast<int>(k + 1)});
      }
    }
    const DbfTable table = ReadDbf(t.fs, m.table);
    ASSERT_TRUE(table.ok) << table.error;
    EXPECT_EQ(Items(table, m.item, m.number), want);
  }
  const DbfTable wc = ReadDbf(t.fs, "wc");
  ASSERT_EQ(wc.fields.size(), 3u);
  EXPECT_EQ(wc.fields[1].name, "WC");
  EXPECT_EQ(wc.fields[1].width, 60);
  EXPECT_EQ(wc.fields[2].name, "WCNR");
  EXPECT_FALSE(t.fs.Exists("sc.dbf"));
  EXPECT_TRUE(t.fs.Exists("temp.dbf"));
}

TEST(ListTablesTest, BuildsTheShortReferenceStringOfEachPublication) {
  const std::string long_source = Words(70, 4);
  const std::string long_name = Words(60, 8);
  TestRuntime t;
  ASSERT_EQ(
      RunImport(
          t,
          Download(Concat({
              Record({"AU Smith, J", "   Jones, K", "PY 2008", "J9 J Informetr", "VL 2", "BP 77"}),
              Record({"AU Brown, L", "PY 2010", "J9 Scientometrics"}),
              Record({"PY 2011", "J9 Nature", "VL 5", "BP 1"}),
              Record({"AU Longname, " + long_name, "PY 2012", "J9 " + long_source, "VL 9"}),
              // Two author lists: the first name of the last one.
              Record({"AU First, A", "   Second, B", "TI Two lists", "AU Third, C", "PY 2001"}),
          }))),
      0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  std::string upper;
  for (char c : long_source) upper += static_cast<char>(std::toupper(c));
  const std::vector<std::string> want = {
      "Smith J, 2008, J INFORMETR, V2, P77",
      "Brown L, 2010, SCIENTOMETRICS, V, P",
      ", 2011, NATURE, V5, P1",
      ("Longname " + long_name + ", 2012, " + upper.substr(0, 40) + ", V9, P").substr(0, 80),
      "Third C, 2001, , V, P",
  };
  ASSERT_EQ(want[3].size(), 80u);
  EXPECT_EQ(core.Column("cr"), want);
  // The index files of the import are gone; SC09 makes "sc" and "nr" anew.
  for (const char* f : {"au.ntx", "au8.ntx", "au9.ntx"}) EXPECT_FALSE(t.fs.Exists(f)) << f;
}

// With threads to spare de, id and wc are made beside the address stage:
// byte for byte those of one thread (publications with addresses and
// author links for the stage, lists long and empty), also when the thread
// could not write one and the run's thread made them again.
TEST(ListTablesTest, MadeBesideTheAddressStageAsByOneThread) {
  std::vector<std::vector<std::string>> records;
  for (int p = 0; p < 300; ++p) {
    const std::string n = std::to_string(p);
    std::vector<std::string> lines = {"AU Smith, J" + n, "AF Smith, John" + n};
    if (p % 4 != 0) lines.push_back("DE " + Words(30, p) + "; " + Words(8, p + 1));
    if (p % 3 != 0) lines.push_back("ID " + Words(12, p + 2) + "; " + Words(5, p) + "; X" + n);
    lines.push_back("WC Category " + std::to_string(p % 9) + "; Other " + n);
    lines.push_back("C1 [Smith, John" + n + "] Univ " + n + ", Leiden, Netherlands");
    lines.push_back("PY 2001");
    records.push_back(Record(lines));
  }
  // (wc is the last made: the thread gives up after de and id, which the
  // run's thread then removes and makes again.)
  ExpectOneThreadsTablesBeside(Download(Concat(records)), "wc.dbf", 3);
}

}  // namespace
}  // namespace wos::testing
