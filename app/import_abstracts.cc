#include "app/import_abstracts.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/field_slot.h"

namespace wos::isi {

namespace {

// Copies "temp.txt" without its first two bytes (the empty first line of
// the capture) into "abstract.txt", every other byte unchanged. The two
// bytes are read on their own, so that the pieces written start on the
// output's block boundaries and go to the file without a copy.
void CopyAbstracts(RawFiles& files) {
  constexpr int64_t kPiece = 1024 * 1024;
  const int in = files.FOPEN("temp.txt");
  files.FERASE("abstract.txt");
  const int out = files.FCREATE("abstract.txt");
  std::string buf(kPiece, ' ');
  int64_t skip = 2;
  while (true) {
    const int64_t n = files.FREAD(in, buf, skip > 0 ? skip : kPiece);
    if (n <= 0) break;
    const int64_t from = std::min(skip, n);
    skip -= from;
    if (n > from) files.FWRITE(out, std::string_view(buf).substr(from, n - from));
  }
  files.FCLOSE(in);
  files.FCLOSE(out);
}

// The export on the run's thread, with the stage's progress.
void WriteAbstractsHere(Runtime& rt) {
  WorkAreas& db = rt.db;
  db.DBCLOSEALL();
  db.DBUSEAREA("core");
  db.DBGOTOP();
  rt.files.FERASE("temp.txt");
  rt.out.SetPrinterFile("temp.txt");
  rt.out.SetPrinter(true);
  rt.Stage("Abstracts", db.LASTREC(), "publications");
  while (!db.Eof()) {
    rt.Tick(db.RECNO());
    const std::string ab = TRIM(db.Str("ab"));
    if (LooseGt(ab, " ")) rt.out.QOUT(db.Str("nr") + "| " + ab);
    db.DBSKIP(1);
  }
  rt.out.SetPrinter(false);
  rt.out.SetPrinterFile("");
  CopyAbstracts(rt.files);
}

// Thrown when a write of the files beside fails: the run's thread then
// writes them itself.
struct AbstractsFailed {};

// The same files on a thread of their own, in one pass: the bytes of the
// capture written to "temp.txt", and from its third byte on to
// "abstract.txt". Every write and close is checked.
void WriteAbstractsBeside(WorkAreas& db, RawFiles& files) {
  files.FERASE("temp.txt");
  const int temp = files.FCREATE("temp.txt");
  files.FERASE("abstract.txt");
  const int abstract = files.FCREATE("abstract.txt");
  bool ok = temp >= 0 && abstract >= 0;
  constexpr size_t kPiece = 1024 * 1024;
  std::string text;
  size_t skip = 2;  // the capture's empty first line
  const auto write = [&] {
    const std::string_view all(text);
    const std::string_view rest = all.substr(std::min(skip, all.size()));
    skip -= all.size() - rest.size();
    ok = ok && files.FWRITE(temp, all) == static_cast<int64_t>(all.size()) &&
         files.FWRITE(abstract, rest) == static_cast<int64_t>(rest.size());
    text.clear();
  };
  const FieldSlot nr(db, db.current_area(), "nr");
  for (db.DBGOTOP(); ok && !db.Eof(); db.DBSKIP(1)) {
    const std::string ab = TRIM(db.Str("ab"));
    if (!LooseGt(ab, " ")) continue;
    text += "\r\n";
    text += nr.View(db);
    text += "| ";
    text += ab;
    if (text.size() >= kPiece) write();
  }
  write();
  if (temp >= 0) ok = files.FCLOSE(temp) && ok;
  if (abstract >= 0) ok = files.FCLOSE(abstract) && ok;
  if (!ok) throw AbstractsFailed{};
}

}  // namespace

std::unique_ptr<ImportThread> ExportAbstracts(Runtime& rt) {
  rt.db.DBCLOSEALL();
  std::unique_ptr<ImportThread> beside =
      StartBeside(rt, 1, "core", [&fs = rt.fs](WorkAreas& store) {
        RawFiles files(fs);
        store.DBSELECTAREA(1);
        WriteAbstractsBeside(store, files);
      });
  if (beside) {
    rt.Stage("Abstracts", 0, "publications");
  } else {
    WriteAbstractsHere(rt);
  }
  return beside;
}

void FinishAbstracts(Runtime& rt, std::unique_ptr<ImportThread> beside) {
  if (beside == nullptr || beside->Finish()) return;
  beside.reset();
  WriteAbstractsHere(rt);
}

}  // namespace wos::isi
