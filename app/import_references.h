// The cited-reference stage of the import: cr, one record per reference.
#ifndef WOSDB_APP_IMPORT_REFERENCES_H_
#define WOSDB_APP_IMPORT_REFERENCES_H_

#include <optional>
#include <string>
#include <string_view>

#include "app/line_window.h"
#include "app/runtime.h"
#include "store/record_block.h"

namespace wos::isi {

// The cited source of a reference: normally its third comma-separated part;
// the part after the year for a reference that begins with its year; a
// trailing year removed; "PATENT" for a number.
std::string ReferenceSource(std::string_view t);

struct Reference {
  std::string text;
  std::string doi;
};

// Reads one reference from the current line: a cut line is joined with the
// lines after it (their leading blanks dropped) for as long as the line just
// joined ends with the break marker; the DOI part is split off, taking the
// next line when the reference ends with ", DOI".
Reference ReadReference(LineCursor& at);
// The same into *r, whose buffers are reused.
void ReadReference(LineCursor& at, Reference* r);

// The cited-reference stage's visit of the line table, one turn of its loop
// per Step: references into cr (work area 6).
class ReferenceScan {
 public:
  // cr must be open in work area 6.
  ReferenceScan(WorkAreas& db, LineWindow& window, ImportRecords* feed);
  // The same with core's keys from `keys` (a scan on a thread of its own,
  // which has no second writer).
  ReferenceScan(WorkAreas& db, LineWindow& window, LineFeed& keys);

  bool done() const { return at_.Eof(); }
  int64_t pos() const { return at_.pos(); }

  void Step();
  // After the last step: the records still held go to cr.
  void Finish();

 private:
  // The fields of cr, found once.
  struct Fields {
    explicit Fields(WorkAreas& db);
    FieldSlot cr, journalcr, nr, doi, rau, rpy;
  };

  void Block();
  void Store();
  // The record of Store into block_ (false: it must be appended instead).
  bool StoreInBlock(std::string_view vnr, std::string_view doi, std::string_view stored);

  WorkAreas& db_;
  ImportRecords* feed_;
  LineCursor at_;
  CoreKeys keys_;
  Fields fields_;
  // cr's records built a block at a time (a scan on a thread of its own,
  // whose store gives up at the first error anyway).
  std::optional<RecordBlock> block_;
  // The reference being stored and its texts as cr holds them.
  Reference reference_;
  std::string cr_;
  std::string journal_;
};

// The cited references were stored in the address stage's walk; what
// remains of their stage is its screen.
void ClearForReferences(Runtime& rt);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_REFERENCES_H_
