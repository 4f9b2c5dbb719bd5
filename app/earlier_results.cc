#include "app/earlier_results.h"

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
    {"cs1.dbf", "DBFNTX", 1004},    {"words.txt", "SDF", 1004},
    {"words.dbf", "DBFNTX", 1004},  {"matrix.dbf", "DBFNTX", 1004},
    {"matrix2.dbf", "DBFNTX", 1004}, {"coocc.dbf", "DBFNTX", 1004},
    {"cosine.dbf", "DBFNTX", 1004}, {"coocc.dat", "TERM", 2014},
    {"cosine.dat", "TERM", 2014},   {"labels.sps", "TERM", 2013},
    {"matrix.txt", "DELIM", 1004},
};

// Removes one file; Retry repeats, Default gives up.
void RemoveOne(Runtime& rt, const ResultFile& file) {
  while (rt.files.FERASE(file.name) != 0 && rt.files.FERROR() != kOsFileNotFound) {
    ErrorInfo info;
    info.subsystem = file.subsystem;
    info.gencode = kErrCreate;
    info.subcode = file.subcode;
    info.filename = file.name;
    info.os_code = rt.files.FERROR();
    info.can_retry = true;
    info.can_default = true;
    info.caller = "FERASE";
    if (rt.errors.Raise(info) == Choice::kDefault) return;
  }
}

}  // namespace

void RemoveEarlierResults(Runtime& rt) {
  for (const ResultFile& file : kResultFiles) RemoveOne(rt, file);
}

}  // namespace wos
