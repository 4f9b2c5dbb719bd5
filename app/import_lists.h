// The list tables of the import: de, id and wc split from core's lists,
// and core's reference strings.
#ifndef WOSDB_APP_IMPORT_LISTS_H_
#define WOSDB_APP_IMPORT_LISTS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/import_thread.h"
#include "app/line_table.h"
#include "app/runtime.h"

namespace wos::isi {

// The items of a list "a; b; c" as the list tables hold them: split at
// each ";", the one character after it skipped; none for an empty list. A
// list without ";" is its text without trailing blanks; the last item of
// one with ";" keeps them. `each` gets views into `v`.
template <typename F>
void ForEachListItem(std::string_view v, F each) {
  if (!LooseGt(Trimmed(v), " ")) return;
  size_t semicolon = v.find(';');
  if (semicolon == std::string_view::npos) {
    each(Trimmed(v));
    return;
  }
  do {
    each(v.substr(0, semicolon));
    v = semicolon + 2 <= v.size() ? v.substr(semicolon + 2) : std::string_view();
    semicolon = v.find(';');
  } while (semicolon != std::string_view::npos);
  if (LooseGt(Trimmed(v), " ")) each(v);
}
std::vector<std::string> ListItems(std::string_view v);

// A publication's reference string, "AUTHOR, PY, J9, Vvl, Pbp", from what
// its tables hold: the name of its last au record numbered 1 (empty when
// it has none) and core's fields.
std::string ReferenceStringOf(std::string_view first_author, std::string_view py,
                              std::string_view j9, std::string_view vl, std::string_view bp);

// The fields a reference string is made of and written into, by position
// (0: missing) in core and au, open in the work areas given.
struct ReferenceFields {
  ReferenceFields(WorkAreas& db, int core_area, int au_area);
  // Every field there, of the kind the strings take, and au's key as wide
  // as core's: the strings can then be made as each publication is stored
  // (its au records are the ones with its key).
  bool complete() const { return complete_; }
  int nr = 0, py = 0, j9 = 0, vl = 0, bp = 0, cr = 0;  // core
  int key_width = 0;                                   // of nr
 private:
  bool complete_ = false;
};

// Before the address stage: de, id and wc made and split from core on a
// thread of their own while the stage runs, when there are threads to
// spare (see StartBeside). Null: BuildListTables does it.
std::unique_ptr<ImportThread> StartListTables(Runtime& rt);

// de, id and wc from core (unless `beside` did that: it is waited for, and
// when it gave up they are made here), then the reference string of every
// core record.
void BuildListTables(Runtime& rt, std::unique_ptr<ImportThread> beside = nullptr);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_LISTS_H_
