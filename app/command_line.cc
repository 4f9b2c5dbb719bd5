// The command line parser and the texts of --help and --version.
#include "app/command_line.h"

#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "app/sqlite_name.h"
#include "services/file_name.h"
#include "services/machine.h"
#include "services/one_line.h"

#ifndef WOSDB_VERSION
#error "WOSDB_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace wos {

namespace {

// Turns the program's arguments into one CommandLine in a single left-to-right walk. Parser keeps
// the position i_ and the growing result_, which its methods share: each argument is taken as an
// input or handed to LongOption or ShortOption, and these may move i_ on to consume a value. The
// first Fail stops the walk, and Parse then sets the action to kUsageError; checks across options
// run only after a walk without error. CheckNamedPaths is a separate step that looks at the paths
// in the parsed options. HelpText is written by hand, apart from the option tables.
constexpr std::string_view kProgram = "wosdb";

// A whole decimal number within [low, high]; nothing else.
std::optional<int64_t> WholeNumber(std::string_view text, int64_t low, int64_t high) {
  // from_chars skips no blanks and takes no plus sign, and a value too large for int64_t comes
  // back as an error in ec. For "12x" it stops at the x, so ptr differs from end and the text is
  // refused. "-3" does parse, and is then refused by the lower bound.
  int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end || n < low || n > high) return std::nullopt;
  return n;
}

// One option that takes a value: its name, its range and where it goes.
struct NumberOption {
  std::string_view name;
  int64_t low;
  int64_t high;
  // Called only with a number already within [low, high], so a store may narrow it: --threads is
  // capped at 1024 and fits an int.
  std::function<void(RunOptions&, int64_t)> store;
};

// As an upper bound this also tells RangeText to leave out the "to ..." part.
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

const std::vector<NumberOption>& NumberOptions() {
  // Built once, at the first long option that is not a flag. An entry here gives an option its
  // parsing, range check and error message; its help lines are kept separately in HelpText. A
  // lower bound of 0 belongs to options where 0 has a meaning of its own, such as all or no limit.
  static const std::vector<NumberOption> kOptions = {
      {"--min-publications", 1, kNoLimit,
       [](RunOptions& o, int64_t n) { o.network.min_publications = n; }},
      {"--top", 0, kNoLimit, [](RunOptions& o, int64_t n) { o.network.top = n; }},
      {"--min-shared", 1, kNoLimit, [](RunOptions& o, int64_t n) { o.network.min_shared = n; }},
      {"--max-institutions", 0, kNoLimit,
       [](RunOptions& o, int64_t n) { o.network.max_per_publication = n; }},
      {"--threads", 0, 1024, [](RunOptions& o, int64_t n) { o.threads = static_cast<int>(n); }},
      {"--map-top", 0, kNoLimit, [](RunOptions& o, int64_t n) { o.map_top = n; }},
  };
  return kOptions;
}

std::string Quoted(std::string_view s) { return "'" + OneLine(std::string(s)) + "'"; }

// Walks the arguments; each step reads one option (and its value).
class Parser {
 public:
  // Only a reference is kept, so the vector must outlive the parser.
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  CommandLine Parse() {
    bool options_ended = false;
    // RequiredValue may advance i_ as well: for "--top 5 a.txt" it moves from 0 to 1 to take the
    // 5, and the loop's own step then lands on a.txt.
    for (i_ = 0; i_ < args_.size() && result_.error.empty(); ++i_) {
      const std::string& arg = args_[i_];
      // A lone "-" and an empty argument count as inputs. Whatever passes this test therefore has
      // at least two characters, which ShortOption relies on when it reads arg[1].
      if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
        result_.options.inputs.push_back(arg);
      } else if (arg == "--") {
        // Tested before the "--" prefix, else the bare marker would reach LongOption and be
        // refused as unrecognized.
        options_ended = true;
      } else if (arg.rfind("--", 0) == 0) {
        LongOption(arg);
      } else {
        ShortOption(arg);
      }
    }
    // Waits for the whole walk, so a conflict is found whichever of the two arguments came first.
    if (result_.error.empty()) CheckTogether();
    // An error overrides --help and --version, even when they were given before the bad argument.
    if (!result_.error.empty()) result_.action = CommandLine::Action::kUsageError;
    return result_;
  }

 private:
  void Fail(std::string message) {
    // The first message wins; later calls change nothing.
    if (result_.error.empty()) result_.error = std::string(kProgram) + ": " + OneLine(std::move(message));
  }

  // The value of an option whose value is required: after "=" in the same
  // argument, else the next argument.
  std::optional<std::string> RequiredValue(std::string_view name, std::optional<std::string> inline_value) {
    if (inline_value) return inline_value;
    if (i_ + 1 >= args_.size()) {
      Fail("option '" + std::string(name) + "' requires an argument");
      return std::nullopt;
    }
    // The next argument is taken whatever it looks like: "--top --force" fails with '--force' as
    // an invalid number, and "--directory --force" names a directory called --force.
    return args_[++i_];
  }

  void LongOption(const std::string& arg) {
    const size_t eq = arg.find('=');
    // Without "=" eq is npos and the whole argument is the name. Only the first "=" splits, so
    // "--directory=a=b" has the value "a=b". Names are compared whole; abbreviations are not
    // recognized.
    const std::string name = arg.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string::npos) value = arg.substr(eq + 1);
    if (Flag(name, value.has_value())) return;
    for (const NumberOption& option : NumberOptions()) {
      if (name != option.name) continue;
      if (std::optional<std::string> text = RequiredValue(name, value)) {
        if (std::optional<int64_t> n = WholeNumber(*text, option.low, option.high)) {
          option.store(result_.options, *n);
        } else {
          Fail("invalid value " + Quoted(*text) + " for '" + name + "' (" + RangeText(option) + ")");
        }
      }
      // Also reached after a failure, since the option was known. A repeated option overwrites the
      // earlier value.
      return;
    }
    if (name == "--directory" || name == "--thesaurus") {
      if (std::optional<std::string> text = RequiredValue(name, value)) {
        // CheckNamedPaths reads an empty path as an option not given, so an empty value has to be
        // refused here.
        if (text->empty()) return Fail("option '" + name + "' needs a non-empty argument");
        (name == "--directory" ? result_.options.directory : result_.options.network.thesaurus) = *text;
      }
      return;
    }
    if (name == "--sqlite") {
      // The value never comes from the next argument: in "--sqlite out.db" the name out.db becomes
      // a FILE. Without "=" value is unset and the name checks are skipped.
      if (value && value->empty()) return Fail("option '--sqlite=' needs a file name after '='");
      // A plain name: the database is written into the run's folder only.
      if (value && CheckFileName(*value) != 0) {
        return Fail("invalid value " + Quoted(*value) + " for '--sqlite' (a file name in the folder, without '/')");
      }
      if (value) {
        if (const std::string problem = DatabaseNameProblem(*value); !problem.empty()) {
          return Fail("invalid value " + Quoted(*value) + " for '--sqlite': " + problem);
        }
      }
      result_.options.sqlite = value.value_or("");
      return;
    }
    Fail("unrecognized option " + Quoted(arg));
  }

  // The options without a value; true when `name` is one of them.
  bool Flag(const std::string& name, bool has_value) {
    static const std::vector<std::pair<std::string_view, std::function<void(CommandLine&)>>> kFlags = {
        {"--help", [](CommandLine& c) { c.action = CommandLine::Action::kHelp; }},
        {"--version", [](CommandLine& c) {
           // Keeps --help in force when both are given; --help itself sets the action
           // unconditionally, so the order does not matter.
           if (c.action != CommandLine::Action::kHelp) c.action = CommandLine::Action::kVersion;
         }},
        {"--import", [](CommandLine& c) { c.options.import = RunOptions::Import::kImport; }},
        {"--skip-import", [](CommandLine& c) { c.options.import = RunOptions::Import::kSkip; }},
        {"--force", [](CommandLine& c) { c.options.force = true; }},
    };
    // Between --import and --skip-import the later one wins, as both set the same field.
    for (const auto& [flag, apply] : kFlags) {
      if (name != flag) continue;
      if (has_value) {
        Fail("option '" + name + "' doesn't allow an argument");
      } else {
        apply(result_);
      }
      // True after a refused "--force=1" too, so that LongOption stops here.
      return true;
    }
    return false;
  }

  void ShortOption(const std::string& arg) {
    if (arg[1] != 'C') return Fail("invalid option -- '" + arg.substr(1, 1) + "'");
    std::optional<std::string> dir;
    if (arg.size() > 2) {
      // Everything after the C is the directory as it stands: "-C=dir" means "=dir".
      dir = arg.substr(2);
    } else {
      dir = RequiredValue("-C", std::nullopt);
      if (!dir) return;
    }
    if (dir->empty()) return Fail("option '-C' needs a non-empty argument");
    result_.options.directory = *dir;
  }

  // For --threads this gives "a whole number from 0 to 1024", for --top "a whole number from 0".
  static std::string RangeText(const NumberOption& option) {
    std::string range = "a whole number from " + std::to_string(option.low);
    if (option.high != kNoLimit) range += " to " + std::to_string(option.high);
    return range;
  }

  // Options that make no sense together.
  void CheckTogether() {
    const RunOptions& o = result_.options;
    // Only skipping clashes with FILEs; --import may be given with them.
    if (o.import == RunOptions::Import::kSkip && !o.inputs.empty()) {
      Fail("--skip-import cannot be given with FILE arguments: the files would not be imported");
    }
  }

  const std::vector<std::string>& args_;
  size_t i_ = 0;
  CommandLine result_;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Parse(); }

std::string UsageLine() { return "Usage: wosdb [OPTION]... [FILE]..."; }

std::string VersionText() { return std::string(kProgram) + " " + WOSDB_VERSION + "\n"; }

// Defaults and meanings are plain text here, so a change to an option or its default must be
// repeated by hand.
std::string HelpText() {
  return UsageLine() + "\n" +
         "Turn Web of Science \"Plain text\" downloads into related dBASE tables and\n"
         "analyse the institutions of their addresses.\n"
         "\n"
         "With FILEs, the downloads are merged into the folder's data.txt (one header,\n"
         "the records in file order, a record whose UT appeared before dropped), and\n"
         "the run goes on as on that data.txt. Without FILEs, data.txt is used as it is.\n"
         "\n"
         "  -C, --directory=DIR       work in DIR: read data.txt and write every file there\n"
         "      --import              answer the first question: import data.txt\n"
         "      --skip-import         answer the first question: analyse the tables of an\n"
         "                              earlier run in the folder\n"
         "      --force               replace a data.txt that differs from the merged FILEs\n"
         "      --min-publications=N  network files: institutions with at least N\n"
         "                              publications (default 1)\n"
         "      --top=N               network files: the N institutions with most\n"
         "                              publications (default 0: all)\n"
         "      --min-shared=N        network files: links of at least N shared\n"
         "                              publications (default 1)\n"
         "      --max-institutions=N  network files: leave out publications naming more\n"
         "                              than N institutions (default 0: no limit)\n"
         "      --thesaurus=FILE      merge variants of institution names: lines of\n"
         "                              variant TAB name\n"
         "      --threads=N           threads of the run (default 0: the cores it may use;\n"
         "                              1: all on one; 2: data.txt counted beside; 3 and\n"
         "                              more: files also written behind; the files are the\n"
         "                              same whatever N)\n"
         "      --sqlite[=FILE]       also write the whole download as an SQLite database\n"
         "                              (FILE: its name; the value only after '=')\n"
         "      --map-top=N           institutions drawn on the report page's map\n"
         "                              (default 100)\n"
         "      --help                show this help and exit\n"
         "      --version             show the version and exit\n"
         "  --                        end of the options: every later argument is a FILE\n"
         "\n"
         "Paths given on the command line count from the directory wosdb is started in.\n"
         "With standard input not a terminal (wosdb < /dev/null) every question takes its\n"
         "default answer and standard output gets a plain log.\n"
         "Every run writes audit.txt in the folder: what was read, merged and written.\n"
         "\n"
         "Exit status:\n"
         "  0  the run reached its final report (or was cancelled at a key wait)\n"
         "  1  an error ended the run (the error report)\n"
         "  2  a usage error, or input refused (not a download; data.txt differs);\n"
         "       nothing was written\n"
         "  3  the run ended early: no data.txt, the limit of institutions, no\n"
         "       addresses, a column of zeros, or no tables of an earlier run\n"
         "  4  another run is using the folder\n"
         "  128+N  signal N (SIGINT 2, SIGHUP 1, SIGTERM 15) ended the busy run at a\n"
         "       safe point, the tables closed; Ctrl+C while busy gives 130\n"
         "\n"
         "Full documentation: man wosdb\n";
}

std::string CheckNamedPaths(InputFiles& paths, const RunOptions& options) {
  const std::string prefix = std::string(kProgram) + ": ";
  if (!options.directory.empty() && paths.Stat(options.directory) != InputFiles::Kind::kDirectory) {
    return prefix + "cannot work in " + Quoted(options.directory) + ": not a directory";
  }
  const std::string& thesaurus = options.network.thesaurus;
  // OpenRead is tried only on a path that Stat reports as kPlain; its result is just compared with
  // null, as a test that the file can be read.
  if (!thesaurus.empty() && (paths.Stat(thesaurus) != InputFiles::Kind::kPlain ||
                             paths.OpenRead(thesaurus) == nullptr)) {
    return prefix + "cannot read the thesaurus " + Quoted(thesaurus);
  }
  return "";
}

int ThreadsOf(const RunOptions& options) {
  // A count the user gave is used as it is, even above the number of cores; 0 asks the machine.
  return options.threads > 0 ? options.threads : AvailableCores();
}

}  // namespace wos
