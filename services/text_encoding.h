// Character sets of a download's bytes: telling UTF-8 from the older
// Latin-1 downloads, and turning either into valid UTF-8 text for readers
// that insist on it.
#ifndef WOSDB_SERVICES_TEXT_ENCODING_H_
#define WOSDB_SERVICES_TEXT_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace wos {

// Checks UTF-8 validity of a text that arrives in pieces (a file read in
// blocks): a sequence may run across the end of a piece.
class Utf8Check {
 public:
  void Feed(std::string_view piece);
  // True when everything fed is valid UTF-8 and no sequence is left open.
  bool valid() const { return valid_ && pending_ == 0; }

 private:
  bool valid_ = true;
  int pending_ = 0;        // continuation bytes still expected
  unsigned char lead_ = 0;  // the lead byte of the open sequence
  int seen_ = 0;           // continuation bytes seen of it
};

bool IsValidUtf8(std::string_view s);

// Every byte as the Latin-1 character of that code (bytes 128-255 become
// two-byte sequences).
void AppendLatin1AsUtf8(std::string_view s, std::string* out);

// `s` with every byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD (a UTF-8 text that a cut split inside a character).
void AppendScrubbedUtf8(std::string_view s, std::string* out);

}  // namespace wos

#endif  // WOSDB_SERVICES_TEXT_ENCODING_H_
