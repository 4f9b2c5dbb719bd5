#include "app/network_options.h"

namespace wos {

namespace {

// The largest value accepted: beyond it a count is a mistake, not a choice.
constexpr int64_t kLargest = 1'000'000'000;

std::string Range(const char* option, int64_t value, int64_t low, const char* meaning) {
  if (value >= low && value <= kLargest) return "";
  return std::string("--") + option + "=" + std::to_string(value) + ": the value must be " +
         meaning + ".";
}

// A file name as it stands in the settings line: "--" would end an XML
// comment, so each second dash of a pair is set apart.
std::string DashSafe(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  return out;
}

std::string AllOr(int64_t n, const char* none) { return n == 0 ? none : std::to_string(n); }

}  // namespace

std::string CheckNetworkOptions(const NetworkOptions& o) {
  for (std::string message :
       {Range("min-publications", o.min_publications, 1, "a whole number of 1 or more"),
        Range("top", o.top, 0, "a whole number of 0 (all) or more"),
        Range("min-shared", o.min_shared, 1, "a whole number of 1 or more"),
        Range("max-institutions", o.max_per_publication, 0,
              "a whole number of 0 (no cap) or more")}) {
    if (!message.empty()) return message;
  }
  return "";
}

std::string NetworkSettingsText(const NetworkOptions& o) {
  return "min-publications " + std::to_string(o.min_publications) + ", top " +
         AllOr(o.top, "all") + ", min-shared " + std::to_string(o.min_shared) +
         ", max-institutions " + AllOr(o.max_per_publication, "none") + ", thesaurus " +
         (o.thesaurus.empty() ? std::string("none") : DashSafe(o.thesaurus));
}

}  // namespace wos
