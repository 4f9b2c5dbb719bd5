#include "app/accession_set.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace wos {
namespace {

// Texts that look alike but are different accession numbers: each is new
// the first time and gives back its own input afterwards.
TEST(AccessionSetTest, LookAlikeNumbersStayApart) {
  const std::vector<std::string> uts = {
      "WOS:000301234500001", "WOS:301234500001",   "ISI:000301234500001",
      "000301234500001",     "301234500001",       "MEDLINE:000301234500001",
      "WOS:0",               "WOS:00",             "0",
      "WOS:12345678901234567",                     // the most digits packed
      "WOS:123456789012345678",                    // one more: held as text
      "WOS:012345678901234567", "wos:000301234500001", "WOS:0003012345A0001",
      "WOS:",                "MEDLINE:",           "BCI:BCI201200123456",
      "WOS: 000301234500001", "99999999999999999", "999999999999999999999"};
  AccessionSet set;
  for (size_t k = 0; k < uts.size(); ++k) EXPECT_EQ(set.Add(uts[k], k), std::nullopt) << uts[k];
  EXPECT_EQ(set.size(), uts.size());
  for (size_t k = 0; k < uts.size(); ++k) EXPECT_EQ(set.Add(uts[k], 1000 + k), k) << uts[k];
  EXPECT_EQ(set.size(), uts.size());
}

// Many numbers over several inputs, against a plain map: the set grows
// through many sizes and each repeat names the input that had it first.
TEST(AccessionSetTest, AgreesWithAMapOverManyRecords) {
  std::mt19937_64 random(7);
  std::map<std::string, size_t> reference;
  AccessionSet set;
  const char* forms[] = {"WOS:%015llu", "ISI:%015llu", "MEDLINE:%08llu", "%llu", "BCI:BCI%llu"};
  char text[64];
  for (size_t input = 0; input < 4; ++input) {
    for (int r = 0; r < 60000; ++r) {
      const auto number = static_cast<unsigned long long>(random() % 150000);
      std::snprintf(text, sizeof text, forms[random() % 5], number);
      const auto [it, added] = reference.try_emplace(text, input);
      const std::optional<size_t> before = added ? std::nullopt : std::optional<size_t>(it->second);
      ASSERT_EQ(set.Add(text, input), before) << text;
    }
  }
  EXPECT_EQ(set.size(), reference.size());
}

}  // namespace
}  // namespace wos
