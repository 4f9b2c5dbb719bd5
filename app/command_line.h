// The command line: `wosdb [OPTION]... [FILE]...` in the GNU conventions,
// parsed into RunOptions, with the texts of --help and --version.
//
//   long options take their value after "=" or as the next argument
//   (--top=5, --top 5); --sqlite's value is optional and so only after "=";
//   -C DIR and -CDIR; "--" ends the options (every later argument is a FILE).
//
// An unknown option, a missing or bad value, or options that contradict
// each other give a usage error: one line that names the argument, for
// standard error, and the exit status kExitUsage. The parser reads no file;
// CheckNamedPaths looks at the paths the options name.
#ifndef WOSDB_APP_COMMAND_LINE_H_
#define WOSDB_APP_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "app/run_options.h"
#include "services/input_files.h"

namespace wos {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  RunOptions options;
  std::string error;  // kUsageError: the one line, "wosdb: ..." (no line end)
};

// `args` are the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "Usage: wosdb [OPTION]... [FILE]...", the line after a usage error.
std::string UsageLine();
// The whole --help text, ending with a line end.
std::string HelpText();
// "wosdb VERSION", ending with a line end.
std::string VersionText();

// Checks what the options name, before anything is written: the directory
// of -C is a directory, the thesaurus is a readable file. Returns "" or the
// one-line message of a usage error. (The FILE arguments are checked by the
// merge, which says what a file that is not a download looks like.)
std::string CheckNamedPaths(InputFiles& paths, const RunOptions& options);

}  // namespace wos

#endif  // WOSDB_APP_COMMAND_LINE_H_
