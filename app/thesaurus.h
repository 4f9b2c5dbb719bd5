// The institution thesaurus: a tab-separated text file of name variants,
// one pair per line (the name as the analysis forms it, a tab, the name to
// use instead), applied to the institution names of the networks.
//
//   # comment lines start with '#'; empty lines are skipped
//   label<TAB>replace by        (VOSviewer's header line, skipped when first)
//   InstSciInformat<TAB>InstScientificInformation
//
// Blanks around each of the two names and a CR before the line end do not
// count. A name is replaced once: the name used instead is not looked up
// again.
#ifndef WOSDB_APP_THESAURUS_H_
#define WOSDB_APP_THESAURUS_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/run_options.h"
#include "services/file_system.h"
#include "services/input_files.h"

namespace wos {

using ThesaurusEntries = std::vector<std::pair<std::string, std::string>>;

// Parses the thesaurus text. Returns "" and the pairs in line order, or a
// message naming the file `name` and the line at fault (not text, a line
// without a tab or with more than one, an empty name, a name given two
// different replacements, no pair at all); `entries` is then left empty.
std::string ParseThesaurus(std::string_view text, const std::string& name,
                           ThesaurusEntries* entries);

// Reads and parses the file `name` of the run's folder (also a missing or
// unreadable file gives its message).
std::string LoadThesaurus(FileSystem& fs, const std::string& name, ThesaurusEntries* entries);

// The command line's check before the run: reads the thesaurus that
// `network->thesaurus` names (a path as the user gave it) into
// `network->thesaurus_entries`. "" when there is none or it is sound, else
// the message; then the run must not start.
std::string LoadThesaurusOption(InputFiles& files, NetworkOptions* network);

class Thesaurus {
 public:
  Thesaurus() = default;
  explicit Thesaurus(const ThesaurusEntries& entries);
  // The name to use for `name`: its replacement, or `name` itself.
  std::string_view Apply(std::string_view name) const;
  bool empty() const { return map_.empty(); }

 private:
  std::unordered_map<std::string, std::string> map_;
};

}  // namespace wos

#endif  // WOSDB_APP_THESAURUS_H_
