#include "app/network_options.h"

namespace wos {

namespace {

// A file name as it stands in the settings text: "--" would end an XML
// comment, so each second dash of a pair is set apart.
std::string DashSafe(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  return out;
}

std::string CountOr(int64_t n, const char* zero) { return n == 0 ? zero : std::to_string(n); }

}  // namespace

std::string NetworkSettingsText(const NetworkOptions& o) {
  return "min-publications " + std::to_string(o.min_publications) + ", top " +
         CountOr(o.top, "all") + ", min-shared " + std::to_string(o.min_shared) +
         ", max-institutions " + CountOr(o.max_per_publication, "no limit") + ", thesaurus " +
         (o.thesaurus.empty() ? std::string("none") : DashSafe(o.thesaurus));
}

}  // namespace wos
