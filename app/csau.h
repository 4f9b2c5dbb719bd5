// The author names that CSAU links, kept for one publication at a time.
#ifndef WOSDB_APP_CSAU_H_
#define WOSDB_APP_CSAU_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime.h"

namespace wos {

// The records of af (work area 8) that belong to the publication being
// linked, in record order, read once per publication. The address stage
// meets the publications in the order in which af holds them, so a cursor
// over af's record numbers finds each publication's records.
class PublicationNames {
 public:
  struct Name {
    std::string au;  // as stored, 80 characters
    Number aunr;
  };

  // The af records whose key is `vnr` (work area 8 must hold af; its
  // position is changed).
  const std::vector<Name>& For(WorkAreas& db, const std::string& vnr);

  // Visits every name of af (work area 8; its position is changed) once the
  // table is complete: whether each name, filled with blanks, sorts before
  // every longer name that begins with it (no name holds a byte below the
  // blank). Then a name of the publication that the search in af would
  // find tells the search's outcome without it.
  void SurveyNames(WorkAreas& db);
  bool blank_fill_sorts_first() const { return blank_fill_sorts_first_; }

  // The indexes of work areas 8 and 9 made by `make` before the first
  // search needs them (most runs need none); without it they must be there.
  void IndexBeforeSearch(std::function<void(WorkAreas&)> make) { make_indexes_ = std::move(make); }
  void BeforeSearch(WorkAreas& db) {
    if (!make_indexes_) return;
    const int area = db.current_area();
    std::exchange(make_indexes_, nullptr)(db);
    db.DBSELECTAREA(area);
  }

 private:
  bool blank_fill_sorts_first_ = false;
  std::function<void(WorkAreas&)> make_indexes_;
  std::string key_;
  bool loaded_ = false;
  int64_t next_ = 1;  // the first af record not yet passed
  std::vector<Name> names_;
};

// CSAU with the names of the publication at hand: the same links as
// CSAU(rt, group, vnr, n), found without visiting the records of other
// publications that carry the same name.
void CSAU(Runtime& rt, std::string group, const std::string& vnr, int64_t n,
          PublicationNames& names);

}  // namespace wos

#endif  // WOSDB_APP_CSAU_H_
