// MAIN: run control; the institution counting it runs is in
// institution_counting.cc.
#include "app/cos_isi.h"
#include "app/download_check.h"
#include "app/earlier_results.h"
#include "app/institution_counting.h"
#include "app/networks_ahead.h"
#include "app/report_page.h"
#include "app/runtime.h"

namespace wos {

namespace {

// MAIN's statement numbers, shown in "Called from" lines (the institution
// counting's own, 101 and up, are shown as MAIN's too).
constexpr int kStepAskSkip = 2;  // the question whether to skip the database management
constexpr int kStepImport = 3;  // the download check and the import
constexpr int kStepCounting = 4;  // the working message, the earlier results removed, the counting
constexpr int kStepClearForAnalysis = 5;  // every table closed before the analysis
constexpr int kStepAnalysis = 6;  // the analysis on the matrix
constexpr int kStepEraseScratch = 7;  // the scratch indexes and temp tables erased
constexpr int kStepCloseDown = 8;  // every table closed at the end

}  // namespace

void MAIN(Runtime& rt) {
  CallStack::Guard frame(rt.calls, "MAIN", 1);
  rt.settings.decimals = 6;
  NetworksAhead networks(rt);  // started by the import once cs is written

  std::string vyes = "N";
  rt.calls.SetLine(kStepAskSkip);
  rt.ClearScreen();
  // --import and --skip-import answer the question for the user.
  const RunOptions::Import answer = rt.Options().import;
  if (answer == RunOptions::Import::kAsk) {
    rt.console.GetAnswer(16, 1, "Do you wish to skip the database management? (Y/N) ", vyes);
  } else if (answer == RunOptions::Import::kSkip) {
    vyes = "Y";
  }

  if (vyes == "N" || vyes == "n") {
    rt.calls.SetLine(kStepImport);
    if (!rt.files.FILE("data.txt")) {
      rt.ClearScreen();
      rt.Say(10, 10, NoDownloadMessage(rt.fs, "data.txt"));
      rt.NoteEarlyEnd(EarlyEnd::kNoDownload);
      rt.console.WAIT(rt.out);
      return;
    }
    rt.ClearScreen();
    ISI(rt);
  }

  rt.calls.SetLine(kStepCounting);
  rt.ClearScreen();
  rt.out.QOUT("");
  rt.out.QOUT("      The computer is operating on the files.");
  rt.out.QOUT("");
  rt.out.QQOUT();
  RemoveEarlierResults(rt);
  std::optional<InstitutionMatrix> sparse;
  networks.Start();  // on the tables of an earlier run
  const bool counted = InstitutionCounting(rt, &sparse);
  if (counted) {
    rt.calls.SetLine(kStepClearForAnalysis);
    ClearAll(rt);
    rt.calls.SetLine(kStepAnalysis);
    COS_ISIOnMatrix(rt, sparse ? &*sparse : nullptr);
    sparse.reset();  // the page does not need it
  }
  // Every run with an analysis ends its analysis with the page.
  WriteReportPage(rt);
  if (!counted) return;

  rt.calls.SetLine(kStepEraseScratch);
  rt.files.EraseMatching("*.ntx");
  rt.files.EraseMatching("temp*.dbf");
  rt.calls.SetLine(kStepCloseDown);
  ClearAll(rt);
}

}  // namespace wos
