#include "app/earlier_results.h"

#include <optional>

#include "services/subcodes.h"

namespace wos {
namespace {

// An analysis file and the create error its writer raises.
struct ResultFile {
  const char* name;
  const char* subsystem;
  int subcode;
};

// Tables (DBFNTX 1004), the SDF and delimited exports (1004), the printer
// files (TERM 2014) and the alternate file (TERM 2013).
constexpr ResultFile kResultFiles[] = {
    {"cs1.dbf", "DBFNTX", kSubCreate},         {"words.txt", "SDF", kSubCreate},
    {"words.dbf", "DBFNTX", kSubCreate},       {"matrix.dbf", "DBFNTX", kSubCreate},
    {"matrix2.dbf", "DBFNTX", kSubCreate},     {"coocc.dbf", "DBFNTX", kSubCreate},
    {"cosine.dbf", "DBFNTX", kSubCreate},      {"coocc.dat", "TERM", kSubCreatePrinter},
    {"cosine.dat", "TERM", kSubCreatePrinter}, {"labels.sps", "TERM", kSubCreateAlternate},
    {"matrix.txt", "DELIM", kSubCreate},
};

// Removes one file; Retry repeats, Default gives up.
void RemoveOne(Runtime& rt, const ResultFile& file) {
  RetryOnError(rt.errors, [&]() -> std::optional<ErrorInfo> {
    if (rt.files.FERASE(file.name) == 0 || rt.files.FERROR() == kOsFileNotFound) {
      return std::nullopt;
    }
    ErrorInfo info;
    info.subsystem = file.subsystem;
    info.gencode = kErrCreate;
    info.subcode = file.subcode;
    info.filename = file.name;
    info.os_code = rt.files.FERROR();
    info.can_retry = true;
    info.can_default = true;
    info.caller = "FERASE";
    return info;
  });
}

}  // namespace

void RemoveEarlierResults(Runtime& rt) {
  for (const ResultFile& file : kResultFiles) RemoveOne(rt, file);
  // The report page is written at the end of the analysis, also at its
  // early stops; a run that ends in the error report before then must not
  // leave the page of an earlier run beside its own tables.
  rt.files.FERASE("report.html");
}

}  // namespace wos
