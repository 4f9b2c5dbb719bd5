// The reprint author dropped from the front of a joined "RP " text: the
// marked form of current downloads and the bare author form of older ones.
#include "app/reprint_author.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

TEST(ReprintAuthorTest, DropsTheAuthorAndKeepsTheAddress) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      // With ")": up to the first ")" and the two characters after it.
      {"Smith, J (reprint author), Univ X, Amsterdam, Netherlands.",
       "Univ X, Amsterdam, Netherlands."},
      {"Kim, J (corresponding author), Univ Y, Seoul, South Korea",
       "Univ Y, Seoul, South Korea"},
      {"Nobody (reprint author) NoComma", "oComma"},
      // ")" anywhere keeps the old rule, even after an author-form name.
      {"Garfield, E, Inst (ISI), Philadelphia, PA USA.", "Philadelphia, PA USA."},
      // The author form: surname, ", ", 1 to 5 capitals, ",", one blank.
      {"Garfield, E, INST SCI INFORMAT, 3501 MARKET ST, PHILADELPHIA, PA 19104 USA.",
       "INST SCI INFORMAT, 3501 MARKET ST, PHILADELPHIA, PA 19104 USA."},
      {"Moed, HF, Leiden Univ, Ctr Sci & Technol Studies, NL-2300 RB Leiden, Netherlands",
       "Leiden Univ, Ctr Sci & Technol Studies, NL-2300 RB Leiden, Netherlands"},
      {"van Raan, ABCDE, Leiden Univ, Leiden, Netherlands", "Leiden Univ, Leiden, Netherlands"},
      {"Garfield, E,ISI, Philadelphia, PA USA", "ISI, Philadelphia, PA USA"},  // no blank
      {"Garfield, E,  ISI, USA", " ISI, USA"},  // only one blank goes
      {"Garfield, E,", ""},
      {"Garfield, E, ", ""},
      // Not the author form: kept whole.
      {"Garfield, ABCDEF, ISI, USA", "Garfield, ABCDEF, ISI, USA"},  // six capitals
      {"Garfield, Eu, ISI, USA", "Garfield, Eu, ISI, USA"},          // a small letter
      {"Garfield, E ISI, USA", "Garfield, E ISI, USA"},              // no comma after
      {"Garfield, E", "Garfield, E"},                                // nothing after
      {"Garfield,E, ISI, USA", "Garfield,E, ISI, USA"},              // no blank after the surname
      {"Garfield,  E, ISI, USA", "Garfield,  E, ISI, USA"},          // two blanks
      {", E, ISI, USA", ", E, ISI, USA"},                            // no surname
      {"Univ X, Dept Y, Amsterdam, Netherlands", "Univ X, Dept Y, Amsterdam, Netherlands"},
      {"NoComma", "NoComma"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DropReprintAuthor(c.text), c.want) << c.text;
}

// In the import: the old reprint line gives its address, with the repeated
// reprint address removed as for the marked form.
TEST(ReprintAuthorTest, OldReprintLinesGiveTheirAddress) {
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat({
                             Record({"AU Garfield, E",
                                     "C1 INST SCI INFORMAT, 3501 MARKET ST, PHILADELPHIA, PA 19104 USA",
                                     "RP Garfield, E, INST SCI INFORMAT, 3501 MARKET ST,",
                                     "   PHILADELPHIA, PA 19104 USA."}),
                             Record({"AU Moed, HF",
                                     "RP Moed, HF, Leiden Univ, Ctr Sci & Technol Studies, Leiden,",
                                     "   Netherlands."}),
                         }))),
            0);
  const DbfTable cs = ReadDbf(t.fs, "cs");
  ASSERT_TRUE(cs.ok) << cs.error;
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs.Text(0, "nr"), "n1");
  EXPECT_EQ(cs.Text(0, "csnr"), "1");
  EXPECT_EQ(cs.Text(1, "nr"), "n2");
  EXPECT_EQ(cs.Text(1, "csnr"), "999");
  EXPECT_EQ(cs.Text(1, "cs"), "Leiden Univ, Ctr Sci & Technol Studies, Leiden, Netherlands");
  EXPECT_EQ(cs.Text(1, "country"), "Netherlands");
}

// The real 2007 download writes its reprint lines without a marker: no
// address may begin with the reprint author's surname any more.
TEST(ReprintAuthorTest, RealOldDownloadCountsNoAuthorAsInstitution) {
  const std::filesystem::path file =
      std::filesystem::path(WOS_SAMPLES_DIR) / "isi_export_2007_garfield_99rec_crlf.txt";
  if (!std::filesystem::is_regular_file(file)) GTEST_SKIP() << "no sample downloads";
  TestRuntime t;
  ASSERT_EQ(RunImport(t, ReadHostFile(file)), 0);
  const DbfTable cs = ReadDbf(t.fs, "cs");
  ASSERT_TRUE(cs.ok) << cs.error;
  size_t reprints = 0;
  for (size_t i = 0; i < cs.size(); ++i) {
    const std::string address = cs.Text(i, "cs");
    EXPECT_NE(address.rfind("Garfield", 0), 0u) << address;
    EXPECT_NE(address.rfind("Moed, HF", 0), 0u) << address;
    if (cs.Text(i, "csnr") == "999") ++reprints;
  }
  EXPECT_GT(reprints, 20u);
}

}  // namespace
}  // namespace wos::testing
