// Address and reference blocks longer than the stretch of the line table the
// import keeps at hand: every address and every reference still lands once,
// in order, with its publication's key. (Each address names a town of its
// own, so that the 999th, which carries the reprint address's number, is not
// taken for a repeat of an earlier one.)
#include <gtest/gtest.h>

#include "import/import_helpers.h"

namespace wos::testing {
namespace {

TEST(LongBlockTest, AddressAndReferenceBlocksOfManyThousandLines) {
  constexpr int kAddresses = 6000;
  constexpr int kReferences = 9000;
  std::vector<std::string> first = {"AU Smith, J", "AF Smith, John"};
  auto town = [](int i) {
    std::string digits = std::to_string(i);
    return "Town" + std::string(5 - digits.size(), '0') + digits;
  };
  for (int i = 1; i <= kAddresses; ++i) {
    first.push_back((i == 1 ? "C1 " : "   ") + std::string("[Smith, John] Univ ") +
                    std::to_string(i) + ", Dept X, " + town(i) + ", Netherlands");
  }
  for (int i = 1; i <= kReferences; ++i) {
    first.push_back((i == 1 ? "CR " : "   ") + std::string("Author") + std::to_string(i) +
                    " A, 2001, J INFORMETR, V1, P" + std::to_string(i));
  }
  std::vector<std::string> second = {"AU Jones, K", "C1 Univ Z, Dept Y, City, Belgium",
                                     "CR Jones K, 1999, SCIENTOMETRICS, V2, P3"};
  TestRuntime t;
  ASSERT_EQ(RunImport(t, Download(Concat({Record(first), Record(second)}))), 0);

  DbfTable cs = ReadDbf(t.fs, "cs");
  ASSERT_TRUE(cs.ok) << cs.error;
  ASSERT_EQ(cs.size(), static_cast<size_t>(kAddresses + 1));
  for (int i = 1; i <= kAddresses; i += 499) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cs.Text(i - 1, "nr"), "n1");
    EXPECT_EQ(cs.Text(i - 1, "csnr"), std::to_string(i));
    EXPECT_EQ(cs.Text(i - 1, "cs"),
              "Univ " + std::to_string(i) + ", Dept X, " + town(i) + ", Netherlands");
  }
  EXPECT_EQ(cs.Text(kAddresses, "nr"), "n2");
  EXPECT_EQ(cs.Text(kAddresses, "country"), "Belgium");

  DbfTable csau = ReadDbf(t.fs, "csau");
  ASSERT_TRUE(csau.ok) << csau.error;
  EXPECT_EQ(csau.size(), static_cast<size_t>(kAddresses));

  DbfTable cr = ReadDbf(t.fs, "cr");
  ASSERT_TRUE(cr.ok) << cr.error;
  ASSERT_EQ(cr.size(), static_cast<size_t>(kReferences + 1));
  for (int i = 1; i <= kReferences; i += 1499) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cr.Text(i - 1, "nr"), "n1");
    EXPECT_EQ(cr.Text(i - 1, "rau"), "Author" + std::to_string(i) + " A");
  }
  EXPECT_EQ(cr.Text(kReferences, "nr"), "n2");
  EXPECT_EQ(cr.Text(kReferences, "journalcr"), "SCIENTOMETRICS");
}

}  // namespace
}  // namespace wos::testing
