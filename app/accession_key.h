// The usual forms of an accession number (UT) as one 64-bit number: "WOS:",
// "ISI:" or "MEDLINE:" and 1 to 17 digits, or the digits alone. The number
// holds the prefix, the count of digits and their value, so two texts give
// the same number only when they are the same, and the text can be had back.
#ifndef WOSDB_APP_ACCESSION_KEY_H_
#define WOSDB_APP_ACCESSION_KEY_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace wos {

// The number of a usual form, else 0 (no usual form packs to 0).
uint64_t PackedAccession(std::string_view ut);

// The text of a number PackedAccession gave.
std::string AccessionText(uint64_t packed);

}  // namespace wos

#endif  // WOSDB_APP_ACCESSION_KEY_H_
