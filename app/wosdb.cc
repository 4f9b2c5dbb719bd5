// The program: reads the command line, merges the named downloads into the
// folder's data.txt, builds the runtime on the real terminal and the run's
// folder, runs MAIN, writes the audit and ends with the run's exit status.
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/audit.h"
#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/merge_downloads.h"
#include "app/progress.h"
#include "app/runtime.h"
#include "app/sqlite_run.h"
#include "app/thesaurus.h"
#include "services/error_report.h"
#include "services/input_files.h"
#include "services/machine.h"
#include "services/posix_file_system.h"
#include "services/posix_terminal.h"
#include "services/write_behind.h"
#include "services/written_files.h"

namespace {

class StderrSink : public wos::TextSink {
 public:
  void WriteText(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n%s\n", message.c_str(),
               wos::UsageLine().c_str());
  return wos::kExitUsage;
}

// The command line's answer when it is not a run: help, version, or a
// usage error; nullopt for a run.
std::optional<int> AnswerWithoutRun(const wos::CommandLine& line, wos::InputFiles& paths) {
  switch (line.action) {
    case wos::CommandLine::Action::kHelp:
      std::fputs(wos::HelpText().c_str(), stdout);
      return wos::kExitOk;
    case wos::CommandLine::Action::kVersion:
      std::fputs(wos::VersionText().c_str(), stdout);
      return wos::kExitOk;
    case wos::CommandLine::Action::kUsageError:
      return UsageError(line.error);
    case wos::CommandLine::Action::kRun:
      break;
  }
  if (std::string problem = wos::CheckNamedPaths(paths, line.options); !problem.empty()) {
    return UsageError(problem);
  }
  return std::nullopt;
}

// FILE...: merged into data.txt before the run. kExitOk, or the status
// that ends the program at once (nothing written when it is refused).
int MergeInputs(wos::InputFiles& paths, wos::FileSystem& folder, const std::string& dir,
                const wos::RunOptions& options, wos::AuditCounts* audit) {
  if (options.inputs.empty()) return wos::kExitOk;
  wos::MergeOutcome merge = wos::MergeDownloads(
      paths, folder, {options.inputs, dir + "/data.txt", options.force});
  if (merge.status == wos::MergeOutcome::Status::kRefused ||
      merge.status == wos::MergeOutcome::Status::kFailed) {
    std::fprintf(stderr, "%s\n", merge.message.c_str());
    return merge.status == wos::MergeOutcome::Status::kRefused ? wos::kExitUsage : wos::kExitError;
  }
  audit->inputs = std::move(merge.counts);
  audit->merged = true;
  return wos::kExitOk;
}

// data.txt's records counted on a thread of their own, from the start of
// the run (data.txt is only read by the run).
std::shared_future<std::optional<wos::InputCounts>> CountBeside(const std::string& dir) {
  return std::async(std::launch::async, [dir]() -> std::optional<wos::InputCounts> {
           wos::PosixFileSystem own(dir);
           int os_code = 0;
           std::unique_ptr<wos::File> download = own.Open("data.txt", wos::OpenMode::kReadShared, &os_code);
           wos::InputCounts counts;
           if (download == nullptr || !wos::CountDownload(*download, "data.txt", own, &counts)) return std::nullopt;
           return counts;
         }).share();
}

// The audit at the end of every run; its summary in an unattended log.
void FinishAudit(wos::WrittenFiles& fs, const wos::RunOptions& options, wos::RunResults& results) {
  wos::TakeRunCounts(fs, fs.Names(), &results.audit);
  if (!wos::WriteAudit(fs, results, options)) {
    std::fputs("wosdb: audit.txt: cannot be written\n", stderr);
  } else if (::isatty(STDOUT_FILENO) != 1) {
    std::fputs(wos::AuditSummary(results).c_str(), stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  wos::KeepLittleFreeMemory();
  const wos::CommandLine line = wos::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  wos::PosixInputFiles paths;
  if (std::optional<int> status = AnswerWithoutRun(line, paths)) return *status;
  wos::RunOptions options = line.options;
  if (std::string problem = wos::LoadThesaurusOption(paths, &options.network); !problem.empty()) {
    return UsageError(std::string("wosdb: ") + problem);
  }
  const std::string dir = line.options.directory.empty() ? "." : line.options.directory;
  if (!wos::TakeFolder(dir)) {
    std::fputs("wosdb: another run is using this folder; try again when it has ended.\n", stderr);
    return wos::kExitBusy;
  }

  wos::PosixFileSystem disk(dir);
  // With a thread to spare beside the run and the count of data.txt, the
  // files are written behind the run (on two cores that is slower).
  const int threads = wos::ThreadsOf(options);
  std::optional<wos::WriteBehind> behind;
  if (threads >= 3) behind.emplace(disk);
  wos::WrittenFiles fs(behind ? static_cast<wos::FileSystem&>(*behind) : disk);
  wos::RunResults results;
  if (int status = MergeInputs(paths, fs, dir, line.options, &results.audit); status != wos::kExitOk) {
    return status;
  }

  // Not for a run told to skip the import: it does not read data.txt.
  if (threads >= 2 && results.audit.inputs.empty() && options.import != wos::RunOptions::Import::kSkip) {
    results.audit.counted_download = CountBeside(dir);
  }

  wos::Settings settings;
  wos::CallStack calls;
  StderrSink error_stream;
  std::unique_ptr<wos::Terminal> terminal = wos::MakePosixTerminal();
  wos::Console console(*terminal, calls, error_stream);
  wos::ConsoleErrorHandler errors(console, calls, error_stream);
  wos::LineOutput out(fs, errors, &console);
  wos::RawFiles files(fs);
  wos::WorkAreas db(fs, errors, settings);
  wos::Runtime rt{fs, settings, errors, calls, console, out, files, db};
  rt.options = &options;
  rt.results = &results;
  wos::DatabaseRun database(rt, dir, error_stream);
  if (int status = database.start_status(); status != wos::kExitOk) return status;
  wos::SteadyClock clock;
  wos::Progress progress(console, clock);
  rt.progress = &progress;

  int status = wos::kExitOk;
  try {
    wos::MAIN(rt);
    // A stop that ended the run before its report (a cancel at its key wait
    // keeps status 0).
    if (results.early_end != wos::EarlyEnd::kNone) status = wos::kExitEnded;
    // A database that could not be written fails a run that went well.
    if (int written = database.Finish(); status == wos::kExitOk) status = written;
  } catch (const wos::RunEnd& end) {
    status = end.status;
  }
  try {
    wos::EndRun(rt);
  } catch (const wos::RunEnd& end) {
    if (status == wos::kExitOk) status = end.status;
  }
  FinishAudit(fs, line.options, results);
  return status;
}
