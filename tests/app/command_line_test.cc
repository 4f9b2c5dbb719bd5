// The command line: every option in its forms, "--", and the usage errors.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace wos {
namespace {

using Args = std::vector<std::string>;
using Action = CommandLine::Action;

// `holds` looks only at the options its case is about, and `what` names the case in a failure,
// since a function cannot be printed.
struct RunCase {
  Args args;
  std::function<bool(const RunOptions&)> holds;
  const char* what;
};

// A row with an option's value in the same argument and a row with it in the next one must reach
// the same setting; the rows on repeats, "--" and a lone "-" fix how arguments are told apart from
// file names.
TEST(CommandLineTest, EveryOptionInEachOfItsForms) {
  const std::vector<RunCase> cases = {
      {{}, [](const RunOptions& o) {
         // Options not given must keep these values. An import setting of kAsk differs from both
         // answers, so the run can still tell that neither was chosen, and an unset `sqlite` means
         // that no database was asked for.
         return o.directory.empty() && o.import == RunOptions::Import::kAsk && o.inputs.empty() &&
                !o.force && !o.sqlite && o.threads == 0 && o.map_top == 100 &&
                o.network.min_publications == 1 && o.network.top == 0;
       }, "no arguments: the defaults"},
      {{"-C", "out"}, [](const RunOptions& o) { return o.directory == "out"; }, "-C DIR"},
      {{"-Cout"}, [](const RunOptions& o) { return o.directory == "out"; }, "-CDIR"},
      {{"--directory=out"}, [](const RunOptions& o) { return o.directory == "out"; }, "--directory=DIR"},
      {{"--directory", "out"}, [](const RunOptions& o) { return o.directory == "out"; }, "--directory DIR"},
      {{"--import"}, [](const RunOptions& o) { return o.import == RunOptions::Import::kImport; }, "--import"},
      {{"--skip-import"}, [](const RunOptions& o) { return o.import == RunOptions::Import::kSkip; }, "--skip-import"},
      {{"--skip-import", "--import"}, [](const RunOptions& o) { return o.import == RunOptions::Import::kImport; }, "the last answer wins"},
      {{"--force"}, [](const RunOptions& o) { return o.force; }, "--force"},
      {{"--min-publications=3"}, [](const RunOptions& o) { return o.network.min_publications == 3; }, "="},
      {{"--min-publications", "3"}, [](const RunOptions& o) { return o.network.min_publications == 3; }, "separate"},
      {{"--top=0"}, [](const RunOptions& o) { return o.network.top == 0; }, "--top=0: all"},
      {{"--top", "25"}, [](const RunOptions& o) { return o.network.top == 25; }, "--top N"},
      {{"--min-shared=2"}, [](const RunOptions& o) { return o.network.min_shared == 2; }, "--min-shared"},
      {{"--max-institutions=12"}, [](const RunOptions& o) { return o.network.max_per_publication == 12; }, "--max-institutions"},
      {{"--thesaurus=th.tsv"}, [](const RunOptions& o) { return o.network.thesaurus == "th.tsv"; }, "--thesaurus=FILE"},
      {{"--thesaurus", "th.tsv"}, [](const RunOptions& o) { return o.network.thesaurus == "th.tsv"; }, "--thesaurus FILE"},
      {{"--threads=4"}, [](const RunOptions& o) { return o.threads == 4; }, "--threads"},
      {{"--sqlite"}, [](const RunOptions& o) { return o.sqlite && o.sqlite->empty(); }, "--sqlite: the default name"},
      {{"--sqlite=w.db"}, [](const RunOptions& o) { return o.sqlite == "w.db"; }, "--sqlite=FILE"},
      {{"--sqlite", "a.txt"}, [](const RunOptions& o) {
         // `sqlite` has three states: unset without the option, set but empty when the option has
         // no value, and set to a name after "=". As the value is optional, a following argument
         // cannot be taken for it, and a.txt stays an input.
         return o.sqlite && o.sqlite->empty() && o.inputs == Args{"a.txt"};
       }, "--sqlite's value only after '='"},
      {{"--map-top=7"}, [](const RunOptions& o) { return o.map_top == 7; }, "--map-top"},
      {{"a.txt", "--force", "b.txt"}, [](const RunOptions& o) {
         // The inputs keep the order of the command line, with the options between them taken out.
         return o.force && o.inputs == Args{"a.txt", "b.txt"};
       }, "options among the files"},
      {{"--", "--force", "-C", "-"}, [](const RunOptions& o) {
         // After "--" even "-C" is a file name, so the "-" behind it is not taken as its directory
         // and `directory` stays empty.
         return !o.force && o.directory.empty() && o.inputs == Args{"--force", "-C", "-"};
       }, "-- ends the options"},
      {{"-"}, [](const RunOptions& o) { return o.inputs == Args{"-"}; }, "a lone '-' is a file name"},
      {{"-C", "--force"}, [](const RunOptions& o) { return o.directory == "--force" && !o.force; }, "a required value is taken as it is"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandLine line = ParseCommandLine(c.args);
    // A parse that failed ends the test here with its message, before `holds` could judge options
    // that were never completed.
    ASSERT_EQ(line.action, Action::kRun) << line.error;
    EXPECT_TRUE(c.holds(line.options));
  }
}

TEST(CommandLineTest, HelpAndVersionAreAnswersOfTheirOwn) {
  EXPECT_EQ(ParseCommandLine({"--help"}).action, Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::kVersion);
  // With both given, help is the answer although --version comes first.
  EXPECT_EQ(ParseCommandLine({"--version", "--help"}).action, Action::kHelp);
  // Parsing goes on after --help, so a bad option behind it still turns the answer into a usage
  // error.
  EXPECT_EQ(ParseCommandLine({"--help", "--bogus"}).action, Action::kUsageError);
  // A search backwards from position 0 can match only at the start, which makes this a test of the
  // prefix; the usage line below is checked in the same way.
  EXPECT_EQ(VersionText().rfind("wosdb ", 0), 0u);
  EXPECT_EQ(VersionText().back(), '\n');
  // --help names every option and the exit statuses.
  const std::string help = HelpText();
  // The spaces around the 3 look for an entry in the list of exit statuses, not for that digit
  // somewhere in the text.
  for (const char* name : {"--directory", "--import", "--skip-import", "--force", "--min-publications",
                           "--top", "--min-shared", "--max-institutions", "--thesaurus", "--threads",
                           "--sqlite", "--map-top", "--help", "--version", "Exit status", "  3  "}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(help.rfind(UsageLine() + "\n", 0), 0u);
}

TEST(CommandLineTest, UsageErrorsNameTheArgumentInOneLine) {
  // Each message is compared whole, so a change of wording or of a range must be made here too. In
  // "-Cx -v" the x is the directory, which leaves only the v to complain about. The value of
  // twenty nines does not fit in 64 bits and must be refused, not wrapped or cut to the largest
  // number; 5000 is a valid number but lies above the 1024 allowed for threads.
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"--bogus"}, "wosdb: unrecognized option '--bogus'"},
      {{"--bogus=1"}, "wosdb: unrecognized option '--bogus=1'"},
      {{"-x"}, "wosdb: invalid option -- 'x'"},
      {{"-Cx", "-v"}, "wosdb: invalid option -- 'v'"},
      {{"-C"}, "wosdb: option '-C' requires an argument"},
      {{"--directory"}, "wosdb: option '--directory' requires an argument"},
      {{"--directory="}, "wosdb: option '--directory' needs a non-empty argument"},
      {{"--top"}, "wosdb: option '--top' requires an argument"},
      {{"--top=x"}, "wosdb: invalid value 'x' for '--top' (a whole number from 0)"},
      {{"--top=-1"}, "wosdb: invalid value '-1' for '--top' (a whole number from 0)"},
      {{"--top=1.5"}, "wosdb: invalid value '1.5' for '--top' (a whole number from 0)"},
      {{"--top="}, "wosdb: invalid value '' for '--top' (a whole number from 0)"},
      {{"--top=99999999999999999999"},
       "wosdb: invalid value '99999999999999999999' for '--top' (a whole number from 0)"},
      {{"--min-publications=0"},
       "wosdb: invalid value '0' for '--min-publications' (a whole number from 1)"},
      {{"--min-shared=0"}, "wosdb: invalid value '0' for '--min-shared' (a whole number from 1)"},
      {{"--max-institutions=-3"},
       "wosdb: invalid value '-3' for '--max-institutions' (a whole number from 0)"},
      {{"--threads=5000"}, "wosdb: invalid value '5000' for '--threads' (a whole number from 0 to 1024)"},
      {{"--map-top=a"}, "wosdb: invalid value 'a' for '--map-top' (a whole number from 0)"},
      {{"--thesaurus"}, "wosdb: option '--thesaurus' requires an argument"},
      {{"--sqlite="}, "wosdb: option '--sqlite=' needs a file name after '='"},
      // The database goes into the run's folder under a plain name, never elsewhere.
      {{"--sqlite=../x.db"}, "wosdb: invalid value '../x.db' for '--sqlite' (a file name in the folder, without '/')"},
      {{"--sqlite=/x.db"}, "wosdb: invalid value '/x.db' for '--sqlite' (a file name in the folder, without '/')"},
      {{"--sqlite=.."}, "wosdb: invalid value '..' for '--sqlite' (a file name in the folder, without '/')"},
      {{"--force=yes"}, "wosdb: option '--force' doesn't allow an argument"},
      {{"--help=1"}, "wosdb: option '--help' doesn't allow an argument"},
      // An argument's line end shows as '?': the message stays one line.
      {{"--bo\ngus\r"}, "wosdb: unrecognized option '--bo?gus?'"},
      {{"--top=1\n"}, "wosdb: invalid value '1?' for '--top' (a whole number from 0)"},
      {{"--skip-import", "a.txt"},
       "wosdb: --skip-import cannot be given with FILE arguments: the files would not be imported"},
  };
  for (const auto& [args, message] : cases) {
    // The first argument names the case, so every row needs at least one.
    SCOPED_TRACE(args.front());
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, Action::kUsageError);
    EXPECT_EQ(line.error, message);
    EXPECT_EQ(line.error.find('\n'), std::string::npos);
  }
}

// Parsing takes only the arguments and never sees a file system. Whether the named paths can be
// used is asked separately, here against files held in memory: a folder, a readable file and a
// file that exists but cannot be read.
TEST(CommandLineTest, NamedPathsAreCheckedBeforeTheRun) {
  MemInputFiles paths;
  paths.AddDirectory("out");
  paths.SetFile("th.tsv", "Univ A\tUnivA\n");
  paths.AddUnreadable("locked.tsv");
  struct Case {
    Args args;
    std::string problem;
  };
  // An empty problem means that every named path can be used. The others cover a path that is
  // missing, one of the wrong kind in both directions (a file as the folder, a folder as the
  // thesaurus), and one that cannot be read; all thesaurus failures give the same message.
  const std::vector<Case> cases = {
      {{"-C", "out", "--thesaurus=th.tsv"}, ""},
      {{"-C", "none"}, "wosdb: cannot work in 'none': not a directory"},
      {{"-C", "th.tsv"}, "wosdb: cannot work in 'th.tsv': not a directory"},
      {{"--thesaurus=none.tsv"}, "wosdb: cannot read the thesaurus 'none.tsv'"},
      {{"--thesaurus=out"}, "wosdb: cannot read the thesaurus 'out'"},
      {{"--thesaurus=locked.tsv"}, "wosdb: cannot read the thesaurus 'locked.tsv'"},
  };
  for (const Case& c : cases) {
    // The last argument holds the path in question, so it tells the cases apart better than the
    // first, which is "-C" in several. Each row must have an argument.
    SCOPED_TRACE(c.args.back());
    // The options are used without a look at the action, so the arguments of each row must parse;
    // a usage error would not be noticed as such here.
    EXPECT_EQ(CheckNamedPaths(paths, ParseCommandLine(c.args).options), c.problem);
  }
}

}  // namespace
}  // namespace wos
