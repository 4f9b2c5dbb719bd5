#include "app/reprint_author.h"

#include "services/value.h"

namespace wos {

namespace {

constexpr size_t kMaxInitials = 5;

bool IsInitial(char c) { return c >= 'A' && c <= 'Z'; }

// The length of the author-form name at the front of `text` with its
// closing comma and the blank after it; 0 when the text does not begin so.
size_t AuthorFormLength(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == 0 || comma == std::string::npos) return 0;  // no surname
  size_t p = comma + 1;
  if (p >= text.size() || text[p] != ' ') return 0;
  const size_t initials = ++p;
  while (p < text.size() && IsInitial(text[p])) ++p;
  const size_t count = p - initials;
  if (count < 1 || count > kMaxInitials) return 0;
  if (p >= text.size() || text[p] != ',') return 0;
  ++p;
  if (p < text.size() && text[p] == ' ') ++p;
  return p;
}

}  // namespace

std::string DropReprintAuthor(const std::string& datav) {
  if (Contains(")", datav)) return SUBSTR(datav, AT(")", datav) + 3);
  return datav.substr(AuthorFormLength(datav));
}

}  // namespace wos
