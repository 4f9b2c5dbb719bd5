// The cited references of the address stage's walk, stored on a thread of
// their own (see import_thread.h).
//
// The cited-reference scan reads only the lines and core's keys and writes
// only cr, which nothing else of the walk reads or writes. So with a
// thread to spare it runs beside the address scan: cr is opened in a store
// of its own, the walk's window hands it every block of records it reads
// (and the keys of core that the block's "PT " lines may take), and the
// scan takes the lines in order from that feed, as its own visit would.
// cr receives the same records in the same order. When the thread gives
// up, the walk stores the references after the addresses.
#ifndef WOSDB_APP_REFERENCE_THREAD_H_
#define WOSDB_APP_REFERENCE_THREAD_H_

#include <memory>
#include <optional>

#include "app/import_thread.h"
#include "app/line_window.h"

namespace wos::isi {

class ReferenceThread : public ImportThread, public LineTap {
 public:
  // Opens cr emptied in work area 6 of the thread's store (core must be
  // open in work area 2 of the run's).
  explicit ReferenceThread(Runtime& rt);

  // Starts the scan over the lines that `window` reads from now on (none
  // read yet); false when it cannot be started (cr is closed then).
  bool Start(LineWindow& window);

  void Took(std::shared_ptr<const std::string> records, int64_t first) override;
  void Missed() override { feed().Break(); }
  std::shared_ptr<std::string> Buffer() override { return feed().Buffer(); }

 private:
  Runtime& rt_;
  std::optional<CoreKeys> keys_;  // read on the walk's side, for the feed
  std::optional<LineRecordLayout> layout_;
};

}  // namespace wos::isi

#endif  // WOSDB_APP_REFERENCE_THREAD_H_
