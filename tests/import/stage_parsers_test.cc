// The parsers of the import's stages, on their own: the cited source of a
// reference, the country of an address, the repeated country of a reprint
// address and the split of a keyword or category list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/import_addresses.h"
#include "app/import_lists.h"
#include "app/import_references.h"
#include "app/line_window.h"
#include "support/test_runtime.h"

namespace wos::isi {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(ReferenceSourceTest, PartAfterYearOrYearFirstOrPatent) {
  const TextCase cases[] = {
      {"Smith J, 1999, NATURE, V1, P2", "NATURE"},
      // A reference that begins with its year: the part after the year.
      {"1999, J BIOL CHEM, V1, P2", "J BIOL CHEM"},
      {"2005, SCIENCE", "SCIENCE"},
      // A number where the source stands is a patent.
      {"Smith J, 1999, 512, V1", "PATENT"},
      // A trailing year leaves the source.
      {"Smith J, 2001, P IEEE 1998, V1", "P IEEE"},
      {"Smith J, 1999", ""},
      {"ANONYMOUS", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ReferenceSource(c.input), c.expected) << c.input;
}

// A line table holding `lines`, in a runtime of its own.
struct LineTable {
  explicit LineTable(const std::vector<Line>& lines) {
    GENERATE(t.rt);
    t.db.DBSELECTAREA(kAreaLines);
    t.db.DBUSEAREA("data");
    for (const Line& line : lines) {
      t.db.DBAPPEND();
      t.db.Put("fieldn", line.tag);
      t.db.Put("data", line.value);
    }
  }
  testing::TestRuntime t;
};

struct ReadCase {
  std::vector<Line> lines;  // from the reference's line on
  const char* text;
  const char* doi;
  int64_t last_line;  // where the cursor stands after the read
};

TEST(ReadReferenceTest, CutLinesJoinedAndDoiSplitOff) {
  const ReadCase cases[] = {
      {{{"CR ", "Smith J, 2008, J INFORMETR, V2, P77, DOI 10.1000/abc"}},
       "Smith J, 2008, J INFORMETR, V2, P77",
       "DOI 10.1000/abc",
       1},
      // The DOI on the next line is taken whatever that line's tag.
      {{{"CR ", "Smith J, 2008, J INFORMETR, V2, P77, DOI"}, {"TI ", "10.1000/abc"}},
       "Smith J, 2008, J INFORMETR, V2, P77",
       "DOI 10.1000/abc",
       2},
      // A cut line goes on in the next without a blank; the reference after
      // it is not read.
      {{{"CR ", "Smith J, 1999, CUT|||"}, {"   ", "  J, V1"}, {"   ", "Brown K, 2001, X"}},
       "Smith J, 1999, CUTJ, V1",
       " ",
       2},
      {{{"CR ", "Smith J, 1999, NATURE, V1"}, {"   ", "Brown K, 2001, X"}},
       "Smith J, 1999, NATURE, V1",
       " ",
       1},
  };
  for (const ReadCase& c : cases) {
    LineTable table(c.lines);
    LineWindow window(table.t.db);
    LineCursor at(window);
    const Reference r = ReadReference(at);
    EXPECT_EQ(r.text, c.text) << c.lines[0].value;
    EXPECT_EQ(r.doi, c.doi) << c.lines[0].value;
    EXPECT_EQ(at.pos(), c.last_line) << c.lines[0].value;
  }
}

// The scan reads every reference of a block into one Reference: a read
// keeps nothing of the one before (a DOI, a longer text).
TEST(ReadReferenceTest, ReadIntoTheSameReferenceKeepsNothingOfTheLastRead) {
  LineTable table({{"CR ", "Smith J, 2008, J INFORMETR, V2, P77, DOI 10.1000/abc"},
                   {"   ", "Brown K, 2001, X"},
                   {"   ", "Lee K, 2002, Y, DOI 10.2/x"}});
  LineWindow window(table.t.db);
  LineCursor at(window);
  Reference r;
  ReadReference(at, &r);
  EXPECT_EQ(r.doi, "DOI 10.1000/abc");
  at.Skip(1);
  ReadReference(at, &r);
  EXPECT_EQ(r.text, "Brown K, 2001, X");
  EXPECT_EQ(r.doi, " ");
  at.Skip(1);
  ReadReference(at, &r);
  EXPECT_EQ(r.text, "Lee K, 2002, Y");
  EXPECT_EQ(r.doi, "DOI 10.2/x");
}

struct AssembleCase {
  std::vector<Line> lines;  // from the address's line on
  const char* address;
  int64_t last_line;
};

TEST(AssembleUngroupedTest, CutLinesJoinedKeepingLeadingBlanks) {
  const AssembleCase cases[] = {
      {{{"C1 ", "Univ X, Paris, France"}, {"   ", "Univ Y, Rome, Italy"}},
       "Univ X, Paris, France",
       1},
      {{{"C1 ", "Univ X, Dept|||"}, {"   ", " Y, Paris"}, {"   ", "Univ Z, Rome"}},
       "Univ X, Dept Y, Paris",
       2},
      {{{"C1 ", "Univ X|||"}, {"   ", ", Dept Y|||"}, {"   ", ", Paris"}},
       "Univ X, Dept Y, Paris",
       3},
      // A cut last line: the end position's blank line is joined.
      {{{"C1 ", "Univ X|||"}}, "Univ X", 2},
  };
  for (const AssembleCase& c : cases) {
    LineTable table(c.lines);
    LineWindow window(table.t.db);
    LineCursor at(window);
    std::string datav = TRIM(at.Value());
    AssembleUngrouped(at, datav);
    EXPECT_EQ(datav, c.address) << c.lines[0].value;
    EXPECT_EQ(at.pos(), c.last_line) << c.lines[0].value;
  }
}

struct AddressCase {
  const char* text;
  const char* cs;
  const char* country;
};

TEST(MakeAddressTest, CountryAfterLastCommaWithUsStatesAsUsa) {
  const AddressCase cases[] = {
      {"Univ X, Paris, France", "Univ X, Paris, France", "France"},
      // Final full stops go from both texts.
      {"Univ X, Paris, France.", "Univ X, Paris, France", "France"},
      {"Univ X, Dept Y, Boston, MA 02115 USA", "Univ X, Dept Y, Boston, MA 02115 USA", "USA"},
      // A state and ZIP code without "USA".
      {"Univ X, Boston, MA 02115.", "Univ X, Boston, MA 02115", "USA"},
      {"Univ X", "Univ X", "Univ X"},
  };
  for (const AddressCase& c : cases) {
    const Address a = MakeAddress(c.text, 7, kWhole, kWhole);
    EXPECT_EQ(a.cs, c.cs) << c.text;
    EXPECT_EQ(a.country, c.country) << c.text;
    EXPECT_EQ(a.csnr, 7);
  }
}

TEST(MakeAddressTest, TextsFilledToTheirFieldWidths) {
  const Address a = MakeAddress("Univ X, Paris, France.", 999);
  EXPECT_EQ(a.cs, "Univ X, Paris, France" + std::string(kAddressWidth - 21, ' '));
  EXPECT_EQ(a.country, "France" + std::string(kCountryWidth - 6, ' '));
  EXPECT_EQ(a.csnr, 999);
}

TEST(DropRepeatedCountryTest, RepeatGivenOnceExceptLuxembourg) {
  const TextCase cases[] = {
      {"Natl Univ Singapore, Dept X, Singapore, Singapore",
       "Natl Univ Singapore, Dept X, Singapore"},
      {"Univ Luxembourg, Luxembourg, Luxembourg", "Univ Luxembourg, Luxembourg, Luxembourg"},
      {"Univ X, Paris, France", "Univ X, Paris, France"},
      // Only an exact repeat counts.
      {"Univ X, singapore, Singapore", "Univ X, singapore, Singapore"},
      // Nothing before the repeat: the blank that joins the two parts stays.
      {"Singapore, Singapore", " Singapore"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(DropRepeatedCountry(c.input), c.expected) << c.input;
}

struct ListCase {
  const char* list;
  std::vector<std::string> items;
};

TEST(ListItemsTest, SplitAtSemicolonSkippingOneCharacter) {
  const ListCase cases[] = {
      {"A; B; C", {"A", "B", "C"}},
      // An empty item between two separators is kept.
      {"A; ; B", {"A", "", "B"}},
      {"A; B;", {"A", "B"}},
      // The character after ";" is skipped whatever it is.
      {"A;B", {"A"}},
      {"A;", {"A"}},
      {";", {""}},
      {"A  ", {"A"}},
      {"A; B  ", {"A", "B  "}},
      {"", {}},
      {"   ", {}},
  };
  for (const ListCase& c : cases) EXPECT_EQ(ListItems(c.list), c.items) << c.list;
}

}  // namespace
}  // namespace wos::isi
