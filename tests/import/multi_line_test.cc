// Multi-line fields of core and the name lists au, af and em.
#include <gtest/gtest.h>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

// Checks how values that run over several lines are stored: joined into one field of core, or as
// one row per line in au, af and em. The join test gives each case a record of its own within a
// single import, so row i of core answers case i. The abstract tests read the memo text and allow
// for the blanks that fill its last piece. The name test turns table rows into NameRow values with
// Names and takes the pieces of a cut name from data2.txt with PiecesOf.
struct JoinCase {
  std::string name;
  std::vector<std::string> lines;  // the record's lines
  std::string field;
  std::string want;  // Text of the field
};

TEST(MultiLineTest, JoinsEachFieldAcrossItsContinuationLines) {
  const std::string long_title = Words(600, 1);
  const std::string long_list = Words(400, 2);
  const std::string long_source = Words(300, 3);
  // A continuation belongs to the tag line just before it, and joined lines are separated by one
  // blank. A marker inside a title is taken out but the words after it stay. The cut cases ask for
  // texts longer than the field, 400 against 254 or 300 against 154, so that substr really
  // shortens them.
  const std::vector<JoinCase> cases = {
      {"title on three lines",
       {"TI A study of", "   citation", "   networks"},
       "ti",
       "A study of citation networks"},
      {"title cut by the rewrite", {"TI " + long_title}, "ti", long_title.substr(0, 254)},
      {"title with a marker of its own",
       {"TI Bars ||| and more", "   text"},
       "ti",
       "Bars and more text"},
      {"categories",
       {"WC Information Science & Library Science;", "   Computer Science"},
       "wc",
       "Information Science & Library Science; Computer Science"},
      {"categories cut by the rewrite", {"WC " + long_list}, "wc", long_list.substr(0, 254)},
      {"research areas cut", {"SC " + long_list}, "sc", long_list.substr(0, 254)},
      {"keywords cut", {"ID " + long_list}, "id", long_list.substr(0, 254)},
      {"funding cut", {"FU " + long_list}, "fu", long_list.substr(0, 254)},
      {"funding text cut", {"FX " + long_list}, "fx", long_list.substr(0, 254)},
      {"source cut at 154", {"SO " + long_source}, "so", long_source.substr(0, 154)},
      {"series",
       {"SE LECTURE NOTES", "   IN COMPUTER SCIENCE"},
       "se",
       "LECTURE NOTES IN COMPUTER SCIENCE"},
      {"a second title line starts afresh",
       {"TI First", "TI Second", "   part"},
       "ti",
       "Second part"},
      {"a continuation after another tag is passed over",
       {"TI Title", "C1 Univ X", "   Univ Y"},
       "ti",
       "Title"},
      {"keywords, then a run of references",
       {"DE one;", "   two", "CR Alpha A, 2001", "   Beta B, 2002"},
       "de",
       "one; two"},
      {"a continuation before any tag is passed over",
       {"   stray", "SO Journal"},
       "so",
       "Journal"},
  };
  std::vector<std::vector<std::string>> records;
  for (const JoinCase& c : cases) records.push_back(Record(c.lines));
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat(records))), 0);
  // The rewrite must have left markers in its output, or their absence from core below would prove
  // nothing about the joining.
  EXPECT_NE(t.fs.GetFile("data2.txt").find("|||"), std::string::npos);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  ASSERT_EQ(core.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(core.Text(i, cases[i].field), cases[i].want);
    for (const char* f : {"ti", "wc", "sc", "id", "fu", "fx", "so", "se"}) {
      EXPECT_EQ(core.Text(i, f).find("|||"), std::string::npos) << f;
    }
  }
}

// The abstract keeps every byte of the download's line; the memo file holds
// it once, however often the line was cut.
TEST(MultiLineTest, AnAbstractOnOneLongLineIsStoredWholeAndOnce) {
  // The shortest text is below the 210 bytes of one line's value field, the longest needs well
  // over two hundred such pieces.
  for (size_t length : {size_t{180}, size_t{5000}, size_t{60000}}) {
    SCOPED_TRACE(length);
    const std::string abstract = Words(length, 7);
    TestRuntime t;
    ASSERT_EQ(RunImport(t, Download(Record({"AB " + abstract, "TI After the abstract"}))), 0);
    const DbfTable core = ReadDbf(t.fs, "core");
    ASSERT_TRUE(core.ok) << core.error;
    ASSERT_EQ(core.size(), 1u);
    const std::string memo = core.Text(0, "ab");
    // The fill is dropped from a copy, because the size checks below need the memo text with its
    // blanks.
    std::string trimmed = memo;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    EXPECT_EQ(trimmed, abstract);
    EXPECT_LE(memo.size(), abstract.size() + 210);  // the last piece's blank fill
    EXPECT_EQ(core.Text(0, "ti"), "After the abstract");
    // Header block, one text and its terminator.
    EXPECT_LE(core.memo.size(), 512 + (memo.size() + 2 + 511) / 512 * 512);
  }
}

TEST(MultiLineTest, ASecondAbstractLineReplacesTheFirst) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Record({"AB First text.", "AB Second", "   text."}))), 0);
  const DbfTable core = ReadDbf(t.fs, "core");
  ASSERT_TRUE(core.ok) << core.error;
  const std::string memo = core.Text(0, "ab");
  // The text takes 6 + 1 + 5 = 12 bytes. Blanks after "Second" are reduced to one by the join,
  // while the fill after "text." stays and is counted below.
  EXPECT_EQ(memo.substr(0, 12), "Second text.");
  EXPECT_EQ(memo.size(), 6 + 1 + 210u);  // the last line's whole value field
}

struct NameRow {
  std::string key;
  std::string name;
  int number;
};

// The values of the line of `normalised` that begins with `start` and of
// the continuation lines after it.
std::vector<std::string> PiecesOf(const std::string& normalised, const std::string& start) {
  std::vector<std::string> out;
  // With the line end in front, the text matches only at the start of a line, and never on the
  // very first line. Without a match the result is empty.
  size_t at = normalised.find("\r\n" + start);
  if (at == std::string::npos) return out;
  at += 2;
  do {
    const size_t end = normalised.find("\r\n", at);
    if (end == std::string::npos) break;
    // Skips the three-character tag: in "AU Smith" the line end is 8 bytes on, so 8 - 3 = 5 bytes
    // are taken. The length cannot wrap below zero, since the loop condition has found three
    // blanks at the start of each continuation line.
    out.push_back(normalised.substr(at + 3, end - at - 3));
    at = end + 2;
  } while (at + 3 <= normalised.size() && normalised.compare(at, 3, "   ") == 0);
  return out;
}

std::vector<NameRow> Names(const DbfTable& t) {
  std::vector<NameRow> out;
  for (size_t i = 0; i < t.size(); ++i) {
    // The tables af and em are read by the same field names as au. std::stoi throws on a blank
    // number, which would end the test.
    out.push_back({t.Text(i, "nr"), t.Text(i, "au"), std::stoi(t.Text(i, "aunr"))});
  }
  return out;
}

bool operator==(const NameRow& a, const NameRow& b) {
  return a.key == b.key && a.name == b.name && a.number == b.number;
}

// Found by GoogleTest through the type's namespace, so a failed comparison shows the rows as text
// and not as raw bytes.
void PrintTo(const NameRow& r, std::ostream* os) {
  *os << "{" << r.key << ", '" << r.name << "', " << r.number << "}";
}

TEST(MultiLineTest, NameListsGiveOneRecordPerLine) {
  const std::string long_name = Words(230, 9);
  TestRuntime t;
  ASSERT_EQ(
      RunImport(
          t, Download(Concat({
                 Record({"AU Smith, J", "   Jones, K", "   Brown, L", "   Green, M",
                         "AF Smith, John", "   Jones, Kate", "EM a@x.org; b@y.org", "   c@z.org"}),
                 Record({"AU Solo, S", "C1 Univ X", "AU Again, A", "   "}),
                 Record({"AU " + long_name}),
                 Record({"TI No names"}),
                 {"PT J", "AU Last, L"},
             }))),
      0);
  const DbfTable au = ReadDbf(t.fs, "au");
  const DbfTable af = ReadDbf(t.fs, "af");
  const DbfTable em = ReadDbf(t.fs, "em");
  ASSERT_TRUE(au.ok && af.ok && em.ok);
  // The number restarts at each AU line, not at each publication: n2 has two such lines, so 1
  // occurs twice and the empty continuation gets 2.
  const std::vector<NameRow> want_au =
      {
          {"n1", "Smith, J", 1}, {"n1", "Jones, K", 2}, {"n1", "Brown, L", 3},
          {"n1", "Green, M", 4}, {"n2", "Solo, S", 1},  {"n2", "Again, A", 1},
          {"n2", "", 2},  // the empty continuation line gives an empty name
      };
  std::vector<NameRow> got = Names(au);
  // The three further rows are at least two pieces of the cut name and the last publication's
  // name. This keeps the iterator ranges below within the vector.
  ASSERT_GE(got.size(), want_au.size() + 3);
  EXPECT_EQ(std::vector<NameRow>(got.begin(), got.begin() + want_au.size()), want_au);
  // A name cut by the rewrite gives one record per piece of its line.
  const std::vector<std::string> pieces =
      PiecesOf(t.fs.GetFile("data2.txt"), "AU " + long_name.substr(0, 20));
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].substr(pieces[0].size() - 3), "|||");
  std::vector<NameRow> want_cut;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Unlike core's fields, the pieces are not joined: each becomes a row of its own, numbered
    // from 1, and holds at most the first 80 bytes of its piece.
    want_cut.push_back({"n3", pieces[i].substr(0, 80), static_cast<int>(i + 1)});
    while (!want_cut.back().name.empty() && want_cut.back().name.back() == ' ') {
      want_cut.back().name.pop_back();
    }
  }
  // Takes the rows from index 7 up to, but not including, the last. The fourth publication has no
  // names, so the keys go from n3 straight to n5.
  EXPECT_EQ(std::vector<NameRow>(got.begin() + want_au.size(), got.end() - 1), want_cut);
  EXPECT_EQ(got.back(), (NameRow{"n5", "Last, L", 1}));
  EXPECT_EQ(Names(af), (std::vector<NameRow>{{"n1", "Smith, John", 1}, {"n1", "Jones, Kate", 2}}));
  // The rows follow the lines, not the addresses: two addresses on one line stay together in one
  // row.
  EXPECT_EQ(Names(em), (std::vector<NameRow>{{"n1", "a@x.org; b@y.org", 1}, {"n1", "c@z.org", 2}}));
}

}  // namespace
}  // namespace wos::testing
