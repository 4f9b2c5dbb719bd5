// The cited references stored on a thread of their own while the line
// stage appends the lines (see import_thread.h).
//
// The cited-reference scan reads only the lines and core's keys and writes
// only cr, which nothing else of the import reads or writes before the
// address stage. So with a thread to spare it runs beside the line stage:
// cr is opened in a store of its own, the stage hands it every block of
// line records it appends, with the keys that core's records will have
// (numbered as the publications' stage numbers them, see
// PublicationBounds), and the scan takes the lines in order from that
// feed, as its visit of the finished table would. cr receives the same
// records in the same order. When the thread gives up, the address stage
// stores the references itself.
#ifndef WOSDB_APP_REFERENCE_THREAD_H_
#define WOSDB_APP_REFERENCE_THREAD_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/import_thread.h"
#include "app/line_table.h"

namespace wos::isi {

class ReferenceThread : public ImportThread {
 public:
  // Opens cr emptied in work area 6 of the thread's store.
  explicit ReferenceThread(Runtime& rt);

  // Starts the scan over the records of `layout` appended from now on
  // (none appended yet); core's keys are character fields `key_width`
  // wide. False when it cannot be started (cr is closed then).
  bool Start(const LineRecordLayout& layout, size_t key_width);

  // The next block of records appended (the first is record `first`).
  void Took(std::shared_ptr<const std::string> records, int64_t first);

  // After the last block: hands on the keys left and waits for the scan;
  // true when cr was stored whole and closed.
  bool End();

 private:
  // Core's key of record `recno` once every line came (the phantom's past
  // the last record).
  std::string KeyOf(int64_t recno) const;

  std::optional<LineRecordLayout> layout_;
  size_t key_width_ = 0;
  PublicationBounds bounds_;
  int64_t ended_ = 0;   // publications ended by the lines so far
  int64_t needed_ = 1;  // keys the scan may take: one, then one per "PT " line
  int64_t handed_ = 0;  // keys handed on
};

}  // namespace wos::isi

#endif  // WOSDB_APP_REFERENCE_THREAD_H_
