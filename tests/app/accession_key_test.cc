#include "app/accession_key.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace wos {
namespace {

// Every usual form packs to a number of its own and comes back from it as
// it was; the others pack to 0.
TEST(AccessionKeyTest, UsualFormsComeBackFromTheirNumbers) {
  const std::vector<std::string> usual = {
      "WOS:000301234500001", "WOS:301234500001", "ISI:000301234500001", "000301234500001",
      "301234500001",        "MEDLINE:000301234500001", "MEDLINE:12", "WOS:0", "WOS:00", "0",
      "00000000000000000",   "WOS:12345678901234567", "99999999999999999", "ISI:10000000000000000"};
  std::set<uint64_t> numbers;
  for (const std::string& ut : usual) {
    const uint64_t packed = PackedAccession(ut);
    ASSERT_NE(packed, 0u) << ut;
    EXPECT_TRUE(numbers.insert(packed).second) << ut;
    EXPECT_EQ(AccessionText(packed), ut);
  }
  for (const char* other : {"WOS:123456789012345678", "wos:1", "WOS:", "WOS: 1", "BCI:BCI1", "", "1A"}) {
    EXPECT_EQ(PackedAccession(other), 0u) << other;
  }
}

}  // namespace
}  // namespace wos
