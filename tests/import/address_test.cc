// Addresses with their countries (cs) and the author-to-address links (csau).
#include <gtest/gtest.h>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

// One record of cs. The number, text and country are compared together, so a right address under a
// wrong number or country still fails a test.
struct AddressRow {
  std::string key;
  int csnr;
  std::string cs;
  std::string country;
};

bool operator==(const AddressRow& a, const AddressRow& b) {
  return a.key == b.key && a.csnr == b.csnr && a.cs == b.cs && a.country == b.country;
}
// gtest finds this through the namespace of AddressRow, so the two must stay together; otherwise a
// failed comparison prints raw bytes. The quotes make blanks at either end of a text visible.
void PrintTo(const AddressRow& r, std::ostream* os) {
  *os << "{" << r.key << ", " << r.csnr << ", '" << r.cs << "', '" << r.country << "'}";
}

// One record of csau. Author and address numbers start again in each publication, so the pair
// (afnr, csnr) means nothing without the key.
struct LinkRow {
  std::string key;
  int afnr;
  int csnr;
};

bool operator==(const LinkRow& a, const LinkRow& b) {
  return a.key == b.key && a.afnr == b.afnr && a.csnr == b.csnr;
}
void PrintTo(const LinkRow& r, std::ostream* os) {
  *os << "{" << r.key << ", " << r.afnr << ", " << r.csnr << "}";
}

// Works on its own copy and drops blanks only; a text of nothing but blanks becomes empty.
std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Keeps the order of the records in the file, so a comparison also checks the order of writing. A
// csnr that holds no number makes std::stoi throw, which fails the test instead of counting as 0.
std::vector<AddressRow> Addresses(const DbfTable& t) {
  std::vector<AddressRow> out;
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back(
        {t.Text(i, "nr"), std::stoi(t.Text(i, "csnr")), t.Text(i, "cs"), t.Text(i, "country")});
  }
  return out;
}

std::vector<LinkRow> Links(const DbfTable& t) {
  std::vector<LinkRow> out;
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back({t.Text(i, "nr"), std::stoi(t.Text(i, "afnr")), std::stoi(t.Text(i, "csnr"))});
  }
  return out;
}

// gtest builds a new fixture for each test, so the whole import runs again every time and no test
// sees files another one left.
class AddressTest : public ::testing::Test {
 protected:
  // Words without commas, so that the country of a long address is known.
  const std::string long_plain = Words(320, 11) + ", Netherlands";
  // The only comma stands after 300 bytes, beyond the 254 that cs keeps, so the stored text has
  // lost its country. An author group precedes this address in the download, unlike long_plain.
  const std::string long_grouped = Words(300, 12) + ", Norway";

  // The records become n1 to n7 in the order given here, and the tests name them by those keys, so
  // a new record belongs at the end. A failed import is a fatal failure in SetUp, and gtest then
  // skips the test body.
  void SetUp() override {
    ASSERT_EQ(
        RunImport(t_, Download(Concat({
                          Record({
                              "AF Smith, J",
                              "   Jones, B",
                              "C1 [Smith, J; Jones, B] Univ X, Dept Y, Amsterdam, Netherlands",
                              "   [Jones, B] Univ Z, Stanford, CA 94305 USA",
                              "   Univ W, London, England",
                              "RP Smith, J (reprint author), Univ X, Amsterdam, Netherlands.",
                          }),
                          Record({
                              "AU Smith, J",
                              "   KIM, JO",
                              "AF Smith, J",
                              "   Kim, Jonathan",
                              "C1 [Kim, Jong] Seoul Natl Univ, Seoul, South Korea",
                              "   [Brown, L] Univ Q, Tokyo, Japan",
                              "RP Kim, J (reprint author), Natl Univ Singapore, Dept X, "
                              "Singapore, Singapore",
                          }),
                          Record({
                              "AU Kim, Jo",
                              "C1 [Kim, Jong] Univ K, Busan, South Korea",
                              "   [Smith, J]",
                              "   [Lee, K Univ Open Bracket, Daegu, South Korea",
                              "   Univ With Full Stop, Paris, France.",
                              "RP Lee, K (reprint author), Univ L, Luxembourg, Luxembourg",
                          }),
                          Record({
                              "C1 Univ A, New York, NY 10027",
                              "   Univ B, Boston, MA 02115 USA",
                              "   Univ C, Oxford, UK",
                              "   Univ D, Someplace, USA.",
                              "RP Nobody (reprint author) NoComma",
                          }),
                          Record({"C1 " + long_plain, "   Univ Next, Oslo, Norway"}),
                          Record({"AF Smith, J", "C1 [Smith, J] " + long_grouped}),
                          Record({"TI No addresses"}),
                      }))),
        0);
  }

  TestRuntime t_;
};

TEST_F(AddressTest, StoresEachAddressWithItsNumberAndCountry) {
  const DbfTable cs = ReadDbf(t_.fs, "cs");
  ASSERT_TRUE(cs.ok) << cs.error;
  // The cut at 254 bytes can fall just behind a blank between two words. Table fields are padded
  // with blanks, so such a blank cannot be told from padding and is trimmed from the expected text
  // too.
  const std::string plain = TrimRight(long_plain.substr(0, 254));
  const std::string grouped = TrimRight(long_grouped.substr(0, 254));
  const std::vector<AddressRow> want = {
      {"n1", 1, "Univ X, Dept Y, Amsterdam, Netherlands", "Netherlands"},
      {"n1", 2, "Univ Z, Stanford, CA 94305 USA", "USA"},
      {"n1", 3, "Univ W, London, England", "England"},
      // n1's reprint address repeats its first address and is gone.
      {"n2", 1, "Seoul Natl Univ, Seoul, South Korea", "South Korea"},
      {"n2", 2, "Univ Q, Tokyo, Japan", "Japan"},
      {"n2", 999, "Natl Univ Singapore, Dept X, Singapore", "Singapore"},
      {"n3", 1, "Univ K, Busan, South Korea", "South Korea"},
      // n3's second address is only an author group: stored empty, packed away.
      {"n3", 3, "[Lee, K Univ Open Bracket, Daegu, South Korea", "South Korea"},
      {"n3", 4, "Univ With Full Stop, Paris, France", "France"},
      {"n3", 999, "Univ L, Luxembourg, Luxembourg", "Luxembourg"},
      {"n4", 1, "Univ A, New York, NY 10027", "USA"},
      {"n4", 2, "Univ B, Boston, MA 02115 USA", "USA"},
      {"n4", 3, "Univ C, Oxford, UK", "UK"},
      {"n4", 4, "Univ D, Someplace, USA", "USA"},
      // n4's reprint address has no comma and is not stored.
      // Without a comma in the stored text the country is the whole address.
      {"n5", 1, plain, TrimRight(plain.substr(0, 80))},
      {"n5", 2, "Univ Next, Oslo, Norway", "Norway"},
      {"n6", 1, grouped, TrimRight(grouped.substr(0, 80))},
  };
  // Compares the complete table, so an extra row fails as well: n7 must give none. The numbers 1,
  // 3, 4 of n3 show that packing does not renumber the addresses, and number 2 of n5 that a long
  // address cut into pieces still counts as one.
  EXPECT_EQ(Addresses(cs), want);
  // The two long addresses were cut more than once by the rewrite.
  const std::string normalised = t_.fs.GetFile("data2.txt");
  // Counts the marks without overlap by going on three bytes behind each find, so six bars in a
  // row count as two.
  size_t markers = 0;
  for (size_t at = normalised.find("|||"); at != std::string::npos;
       at = normalised.find("|||", at + 3)) {
    ++markers;
  }
  // Two long addresses with at least two cuts each make four marks. This is a lower bound, as the
  // exact number depends on where the words end.
  EXPECT_GE(markers, 4u);
}

TEST_F(AddressTest, LinksTheNamedAuthorsOfTheSamePublication) {
  const DbfTable csau = ReadDbf(t_.fs, "csau");
  ASSERT_TRUE(csau.ok) << csau.error;
  // In n1 the group of address 1 names both authors and that of address 2 only Jones, B, who is
  // author 2; address 3 has no group and so no link. Brown, L of n2 is no author there and gives
  // nothing. The link of n6 shows that a group still works when its address is too long to store
  // whole.
  const std::vector<LinkRow> want = {
      {"n1", 1, 1},
      {"n1", 2, 1},
      {"n1", 2, 2},
      {"n2", 2, 1},  // "Kim, Jong" is not in af; found in au as "KIM, JO"
      // n3: "KIM, JO" is in au only as "Kim, Jo"; "Smith, J" belongs to others.
      {"n6", 1, 1},
  };
  EXPECT_EQ(Links(csau), want);
}

TEST_F(AddressTest, LeavesNoIndexFilesOfTheStage) {
  // Looks at the folder after the complete import, when the indexes on the author names must be
  // gone; the file name in the message tells which one stayed.
  for (const char* f : {"au.ntx", "au8.ntx", "au9.ntx"}) EXPECT_FALSE(t_.fs.Exists(f)) << f;
}

}  // namespace
}  // namespace wos::testing
