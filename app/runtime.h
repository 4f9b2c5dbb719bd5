// The shared state the routines work on: settings, work areas, files, line
// output, console, error handler and call stack. The routines take it as
// their one argument; they keep their own variables as locals, which is what
// releasing every variable at the close-down step amounts to.
#ifndef WOSDB_APP_RUNTIME_H_
#define WOSDB_APP_RUNTIME_H_

#include "app/import_records.h"
#include "app/progress.h"
#include "app/run_options.h"
#include "app/run_results.h"
#include "services/console.h"
#include "services/error.h"
#include "services/file_system.h"
#include "services/line_output.h"
#include "services/machine.h"
#include "services/raw_files.h"
#include "services/settings.h"
#include "store/work_areas.h"

namespace wos {

class NetworksAhead;

struct Runtime {
  FileSystem& fs;
  Settings& settings;
  ErrorHandler& errors;
  CallStack& calls;
  Console& console;
  LineOutput& out;
  RawFiles& files;
  WorkAreas& db;
  // What the command line asked; null for a run without one (the defaults).
  const RunOptions* options = nullptr;
  // Fed with the whole values of the import's records when a second writer
  // of the import wants them; null: nobody does.
  ImportRecords* import_records = nullptr;
  // What the stages found, for the writers at the end of the run; null in
  // runs that keep nothing.
  RunResults* results = nullptr;
  // Shows the progress of long stages and ends the run at a safe point on a
  // stop signal; null: neither (tests that do not look at them).
  Progress* progress = nullptr;
  // The networks built beside the run for its network step (MAIN's while
  // it runs); null: the step builds them itself.
  NetworksAhead* networks_ahead = nullptr;

  const RunOptions& Options() const {
    static const RunOptions kDefaults;
    return options != nullptr ? *options : kDefaults;
  }

  // A stage begins / `done` of its `total` units are done (Progress). The
  // stage before has let go of its memory: what the threads' heaps keep of
  // it would otherwise add up over the stages.
  void Stage(std::string_view name, int64_t total, std::string_view unit) {
    ReturnFreeMemory();
    if (progress != nullptr) progress->Stage(name, total, unit);
  }
  void Tick(int64_t done) {
    if (progress != nullptr) progress->Tick(done);
  }

  // Notes the stop that ends the run before its report (screens unchanged).
  void NoteEarlyEnd(EarlyEnd why) {
    if (results == nullptr) return;
    results->early_end = why;
    if (why == EarlyEnd::kInstitutionLimit) results->limit_stop = true;
  }

  // Clear the screen: SCROLL() then SETPOS(0, 0).
  void ClearScreen() {
    console.SCROLL();
    console.SETPOS(0, 0);
  }
  // DEVPOS(row, col) then DEVOUT(text).
  void Say(int row, int col, std::string_view text) {
    console.DEVPOS(row, col);
    console.DEVOUT(text);
  }
};

// The close-down step that ends every stage: closes all tables, ends any
// answer entry, switches the alternate setting off and closes its file.
void ClearAll(Runtime& rt);

// The routines.
void MAIN(Runtime& rt);
void ISI(Runtime& rt);
void GENERATE(Runtime& rt);
// Links one author group to author numbers; work areas 3 (csau), 8 (af,
// index au8) and 9 (au, index au9) must be open. Returns with area 5 selected.
void CSAU(Runtime& rt, std::string group, const std::string& vnr, int64_t n);
void SC09(Runtime& rt);
void COS_ISI(Runtime& rt);

// Ends of the run at its last step: tables closed, capture files closed.
void EndRun(Runtime& rt);

}  // namespace wos

#endif  // WOSDB_APP_RUNTIME_H_
