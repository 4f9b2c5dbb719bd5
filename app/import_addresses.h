// The address stage of the import: cs with the countries of its
// addresses, csau with their author links (through CSAU); its walk of the
// line table also stores the cited references.
#ifndef WOSDB_APP_IMPORT_ADDRESSES_H_
#define WOSDB_APP_IMPORT_ADDRESSES_H_

#include <cstdint>
#include <string>

#include "app/line_table.h"
#include "app/runtime.h"

namespace wos::isi {

// One address as cs holds it: the texts filled with blanks to the widths
// of `cs` and `country`, as the stage's steps read them back.
struct Address {
  std::string cs;
  std::string country;
  int64_t csnr = 0;
};

constexpr size_t kAddressWidth = 254;
constexpr size_t kCountryWidth = 80;

// The country of an address (the text after its last comma), final full
// stops removed, US states and ZIP codes read as "USA"; the texts held in
// fields of the given widths (kWhole for none).
Address MakeAddress(const std::string& text, int64_t csnr, size_t cs_width = kAddressWidth,
                    size_t country_width = kCountryWidth);

// A repeated country at the end ("..., Singapore, Singapore") is given once;
// Luxembourg keeps both parts.
std::string DropRepeatedCountry(const std::string& datav);

class LineCursor;

// An address without an author group (`datav`, the current line's value
// trimmed): a cut line is joined with the lines after it for as long as the
// line just joined ends with the break marker; the cursor stands on the
// last line joined.
void AssembleUngrouped(LineCursor& at, std::string& datav);

// cs, csau and cr from one walk of the line table (core, af and au built);
// cr is left as it is when `references_stored` (the line stage stored it).
void StoreAddressesAndReferences(Runtime& rt, bool references_stored);

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_ADDRESSES_H_
