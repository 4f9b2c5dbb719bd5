#include "app/import_abstracts.h"

#include <algorithm>
#include <string>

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

}  // namespace

void ExportAbstracts(Runtime& rt) {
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

}  // namespace wos::isi
