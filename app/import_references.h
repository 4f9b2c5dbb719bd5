// The cited-reference stage of the import: cr, one record per reference.
#ifndef WOSDB_APP_IMPORT_REFERENCES_H_
#define WOSDB_APP_IMPORT_REFERENCES_H_

#include <string>

#include "app/line_window.h"
#include "app/runtime.h"

namespace wos::isi {

// The cited source of a reference: normally its third comma-separated part;
// the part after the year for a reference that begins with its year; a
// trailing year removed; "PATENT" for a number.
std::string ReferenceSource(const std::string& t);

struct Reference {
  std::string text;
  std::string doi;
};

// Reads one reference from the current line: a cut line is joined with the
// lines after it (their leading blanks dropped) for as long as the line just
// joined ends with the break marker; the DOI part is split off, taking the
// next line when the reference ends with ", DOI".
Reference ReadReference(LineCursor& at);

// The cited-reference stage's visit of the line table, one turn of its loop
// per Step: references into cr (work area 6).
class ReferenceScan {
 public:
  ReferenceScan(WorkAreas& db, LineWindow& window, ImportRecords* feed)
      : db_(db), feed_(feed), at_(window), keys_(db) {
    at_.PastFirstTag("PT ");
    vnr_ = keys_.Current();
  }

  bool done() const { return at_.Eof(); }
  int64_t pos() const { return at_.pos(); }

  void Step();

 private:
  WorkAreas& db_;
  ImportRecords* feed_;
  LineCursor at_;
  CoreKeys keys_;
  std::string vnr_;
};

// The cited references were stored in the address stage's walk; what
// remains of their stage is its screen.
void ClearForReferences(Runtime& rt);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_REFERENCES_H_
