// What the command line asks of a run. A run without arguments leaves every
// member at its default, and the program then behaves as it always has: the
// skip question asked, "data.txt" of the working directory, all files.
#ifndef WOSDB_APP_RUN_OPTIONS_H_
#define WOSDB_APP_RUN_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wos {

// Which of the network's institutions and pairs reach the network files
// (the analysis tables always hold everything). Defaults keep everything.
struct NetworkOptions {
  int64_t min_publications = 1;  // a node needs at least this many publications
  int64_t top = 0;               // only the top N nodes by publications; 0: all
  int64_t min_shared = 1;        // an edge needs at least this many shared publications
  int64_t max_per_publication = 0;  // publications naming more institutions are left out; 0: no cap
  std::string thesaurus;         // tab-separated name variants; empty: none
  // The thesaurus's pairs (name, name to use instead) as its check loaded
  // them before the run; when empty, the step loads `thesaurus` itself.
  std::vector<std::pair<std::string, std::string>> thesaurus_entries;
};

struct RunOptions {
  enum class Import { kAsk, kImport, kSkip };

  std::string directory;            // -C DIR; empty: the working directory
  Import import = Import::kAsk;     // --import / --skip-import
  std::vector<std::string> inputs;  // FILE...: merged into data.txt
  bool force = false;               // --force: replace a data.txt that differs
  NetworkOptions network;
  int threads = 0;                  // --threads N; 0: the machine's cores
  std::optional<std::string> sqlite;  // --sqlite[=FILE]
  int64_t map_top = 100;            // institutions drawn on the report page's map
};

// The threads a run uses: --threads, else the cores the process may use.
int ThreadsOf(const RunOptions& options);

}  // namespace wos

#endif  // WOSDB_APP_RUN_OPTIONS_H_
