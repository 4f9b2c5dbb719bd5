// The cited references stored on a thread of their own (see
// import_thread.h), beside the line stage or beside the address scan.
//
// The cited-reference scan reads only the lines and core's keys and writes
// only cr, which nothing else of the import reads or writes before the
// address stage, nor the address scan. So with threads to spare it runs
// beside the line stage: cr is opened in a store of its own, the stage
// hands it every block of line records it appends, with the keys that
// core's records will have (numbered as the publications' stage numbers
// them, see PublicationBounds). With one thread to spare it runs beside the
// address scan instead (the line stage has the publications' thread): the
// walk's window hands it every block of records it reads, with core's keys
// for their "PT " lines. Either way the scan takes the lines in order from
// the feed, as its visit of the finished table would, and cr receives the
// same records in the same order. When the thread gives up, the address
// stage stores the references itself.
#ifndef WOSDB_APP_REFERENCE_THREAD_H_
#define WOSDB_APP_REFERENCE_THREAD_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/import_thread.h"
#include "app/line_table.h"
#include "app/line_window.h"

namespace wos::isi {

class ReferenceThread : public ImportThread, public LineTap {
 public:
  enum class Beside { kLineStage, kAddressScan };

  // Opens cr emptied in work area 6 of the thread's store.
  ReferenceThread(Runtime& rt, Beside beside);

  // Beside the line stage: starts the scan over the records of `layout`
  // appended from now on (none appended yet), handed on by Took as blocks
  // of records or (`packed`) of packed lines; core's keys are character
  // fields `key_width` wide. False when it cannot be started (cr is closed
  // then).
  bool Start(const LineRecordLayout& layout, size_t key_width, bool packed = false);
  // After the last block: hands on the keys left and waits for the scan;
  // true when cr was stored whole and closed.
  bool End();

  // Beside the address scan: starts the scan over the lines that `window`
  // reads from now on (none read yet), core's keys read from work area 2
  // of the run's store; the walk ends it with Finish. False when it cannot
  // be started (cr is closed then).
  bool StartBeside(LineWindow& window);

  // The next block of records appended or read (the first is record
  // `first`).
  void Took(std::shared_ptr<const std::string> records, int64_t first) override;
  void Missed() override { feed().Break(); }
  std::shared_ptr<std::string> Buffer() override { return feed().Buffer(); }

 private:
  // Starts the scan over the feed's records (`last` of them, when known).
  bool StartScan(const LineRecordLayout& layout, std::optional<int64_t> last, bool packed);
  // Core's key of record `recno` once every line came (the phantom's past
  // the last record).
  std::string KeyOf(int64_t recno) const;

  Runtime& rt_;
  std::optional<LineRecordLayout> layout_;
  bool packed_ = false;  // the blocks hold packed lines
  std::optional<CoreKeys> core_keys_;  // beside the address scan: read from core
  // Beside the line stage: the keys as the publications are numbered.
  size_t key_width_ = 0;
  PublicationBounds bounds_;
  int64_t ended_ = 0;   // publications ended by the lines so far
  int64_t needed_ = 1;  // keys the scan may take: one, then one per "PT " line
  int64_t handed_ = 0;  // keys handed on
};

}  // namespace wos::isi

#endif  // WOSDB_APP_REFERENCE_THREAD_H_
