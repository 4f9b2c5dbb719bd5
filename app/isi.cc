// ISI: the record import, from the download to the related tables and text
// files. Its stages run in order; each ends with the close-down step.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "app/download_check.h"
#include "app/import_abstracts.h"
#include "app/import_addresses.h"
#include "app/import_areas.h"
#include "app/import_lists.h"
#include "app/import_publications.h"
#include "app/import_references.h"
#include "app/line_table.h"
#include "app/networks_ahead.h"
#include "app/normalise.h"
#include "app/rewrite_ahead.h"
#include "app/runtime.h"

namespace wos {

namespace {

// The introduction screen, one line output per row from row 1.
constexpr std::array<const char*, 15> kIntroduction = {
    "",
    "The data are from ISI's Web-of-Science in the format \"Plain text\".",
    "The program assumes a file with input and with the name \"data.txt\".",
    "",
    "Note that the default name for the saved file is \"savedrecs.txt\". ",
    "This is too long a filename for this program to handle. ",
    "Rename it into \"data.txt\", please.",
    "",
    "The output is the organization of this information in files which allow for ",
    "relational database management (e.g., MS Access) or separate analysis as ",
    "spreadsheets. These files are in the dBASE-format.",
    "",
    "The program uses a lot of diskspace which is given free thereafter.",
    "Without sufficient diskspace an error is generated and the routine stops.",
    "",
};

// Shows the introduction and waits for a key.
void Introduction(Runtime& rt) {
  ClearAll(rt);
  rt.ClearScreen();
  rt.console.READKILL();
  rt.console.GETLIST();
  for (const char* line : kIntroduction) rt.out.QOUT(line);
  rt.out.QQOUT();
  rt.console.WAIT(rt.out, "Any key >");
}

// Returns false when the user gives up at the retry question.
bool CheckDownload(Runtime& rt) {
  if (rt.files.FILE("data.txt")) return true;
  std::string answer = " ";
  rt.ClearScreen();
  size_t shown = 0;  // a shorter sentence covers the rest of a longer one
  while (true) {
    std::string text = NoDownloadText(rt.fs, "data.txt");
    shown = std::max(shown, text.size());
    text.resize(shown, ' ');
    rt.Say(10, 10, text);
    rt.console.GetAnswer(11, 10, " Retry? (Y/N) ", answer);
    if (answer == "n" || answer == "N") return false;
    if (rt.files.FILE("data.txt")) return true;
    // With the keyboard input exhausted every further answer would be
    // Enter, and the question would repeat for ever: give up instead.
    if (rt.console.input_exhausted()) return false;
  }
}

// Rewrites "data.txt" into "data2.txt" (line ends, bytes 254/255, cuts).
// With threads to spare beside the line stage's (and nothing else taking
// the import's records) it goes on a thread of its own, ahead of the
// stages after it (see rewrite_ahead.h).
std::unique_ptr<isi::RewriteAhead> RewriteStage(Runtime& rt) {
  rt.ClearScreen();
  rt.console.READKILL();
  rt.console.GETLIST();
  rt.Say(12, 1, "Processing. Please wait.");
  rt.out.SetConsole(false);
  rt.Stage("Rewriting the download", FileSizeOf(rt.fs, "data.txt"), "bytes");
  if (ThreadsOf(rt.Options()) >= 3 && rt.import_records == nullptr) {
    return std::make_unique<isi::RewriteAhead>(rt);
  }
  int in = OpenDownload(rt.files, rt.errors, "data.txt");
  int out = CreateRewrite(rt.files, rt.errors, "data2.txt");
  RewriteDownload(rt.files, in, out, [&rt](int64_t bytes) { rt.Tick(bytes); });
  rt.files.FCLOSE(in);
  rt.files.FCLOSE(out);
  return nullptr;
}

}  // namespace

void ISI(Runtime& rt) {
  CallStack::Guard frame(rt.calls, "ISI", isi::kStepIntroduction);
  Introduction(rt);
  rt.calls.SetLine(isi::kStepCheckDownload);
  if (!CheckDownload(rt)) {
    ClearAll(rt);
    return;
  }
  rt.calls.SetLine(isi::kStepRewrite);
  std::unique_ptr<isi::RewriteAhead> ahead = RewriteStage(rt);
  rt.calls.SetLine(isi::kStepGenerate);
  GENERATE(rt);
  rt.calls.SetLine(isi::kStepLineTable);
  const isi::LineStage built = isi::LoadLineTable(rt, ahead.get());
  ahead.reset();
  rt.calls.SetLine(isi::kStepPublications);
  isi::BuildPublications(rt, built.publications);
  rt.calls.SetLine(isi::kStepFullNameIndex);
  std::unique_ptr<isi::ImportThread> index = isi::IndexFullNames(rt);
  rt.calls.SetLine(isi::kStepListTables);
  std::unique_ptr<isi::ImportThread> lists = isi::StartListTables(rt);
  rt.calls.SetLine(isi::kStepAddresses);
  isi::StoreAddressesAndReferences(rt, built.references);
  rt.calls.SetLine(isi::kStepFullNameIndex);
  isi::FinishFullNameIndex(rt, std::move(index));
  rt.calls.SetLine(isi::kStepReferences);
  isi::ClearForReferences(rt);
  rt.calls.SetLine(isi::kStepListTables);
  isi::BuildListTables(rt, std::move(lists));
  rt.calls.SetLine(isi::kStepAbstracts);
  std::unique_ptr<isi::ImportThread> abstracts = isi::ExportAbstracts(rt);
  rt.calls.SetLine(isi::kStepCategoryProfile);
  ClearAll(rt);
  if (rt.networks_ahead != nullptr) rt.networks_ahead->Start();  // cs is whole
  rt.Stage("Category profile and batch list", 0, "");
  SC09(rt);
  rt.calls.SetLine(isi::kStepAbstracts);
  isi::FinishAbstracts(rt, std::move(abstracts));
}

}  // namespace wos
