// Feeds arbitrary arguments to the command-line parser and checks what every
// parse must give: a usage error exactly when there is a message, a message
// of one line that starts with the program's name, the FILE arguments in
// the order given (an argument after "--" among them), and the same
// result for the same arguments. Shared by the fuzz target and the corpus
// replay test.
//
// Input: the arguments, separated by byte 0.
#ifndef WOSDB_TESTS_FUZZ_COMMAND_LINE_FUZZ_INPUT_H_
#define WOSDB_TESTS_FUZZ_COMMAND_LINE_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace wos::fuzz {

inline std::vector<std::string> SplitArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return args;
}

// True when `part` is a subsequence of `whole`.
inline bool InOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t j = 0;
  for (const std::string& arg : whole) {
    if (j < part.size() && part[j] == arg) ++j;
  }
  return j == part.size();
}

// Runs the input; returns "" or a description of what went wrong.
inline std::string FuzzCommandLineInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitArguments(data, size);
  const CommandLine line = ParseCommandLine(args);
  const bool usage_error = line.action == CommandLine::Action::kUsageError;
  if (usage_error != !line.error.empty()) return "a usage error without its message, or the reverse";
  if (usage_error) {
    if (line.error.rfind("wosdb: ", 0) != 0) return "a message without the program's name";
    if (line.error.find_first_of("\r\n") != std::string::npos) return "a message of more than one line";
  } else if (line.action == CommandLine::Action::kRun) {
    if (!InOrder(line.options.inputs, args)) return "FILE arguments out of order";
    // Whatever came before, "--" then an argument like an option adds a FILE
    // (which --skip-import refuses).
    std::vector<std::string> more = args;
    more.insert(more.end(), {"--", "--force"});
    const CommandLine ended = ParseCommandLine(more);
    if (line.options.import == RunOptions::Import::kSkip) {
      if (ended.action != CommandLine::Action::kUsageError) return "--skip-import with a FILE taken";
    } else if (ended.action != CommandLine::Action::kRun || ended.options.inputs.empty() ||
        ended.options.inputs.back() != "--force" || ended.options.force != line.options.force ||
        ended.options.directory != line.options.directory) {
      return "an argument after '--' is not a FILE";
    }
    if (line.options.sqlite && line.options.sqlite->find('/') != std::string::npos) {
      return "a database name that reaches outside the folder";
    }
  }
  const CommandLine again = ParseCommandLine(args);
  if (again.action != line.action || again.error != line.error ||
      again.options.inputs != line.options.inputs || again.options.directory != line.options.directory) {
    return "two parses of the same arguments differ";
  }
  return "";
}

}  // namespace wos::fuzz

#endif  // WOSDB_TESTS_FUZZ_COMMAND_LINE_FUZZ_INPUT_H_
