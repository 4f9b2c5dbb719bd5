#include "app/institution_name.h"

#include <algorithm>

#include "services/ascii.h"
#include "services/value.h"

namespace wos {

std::string RaisedFirstPart(std::string_view address) {
  const size_t comma = address.find(',');
  return UPPER(comma == std::string_view::npos ? std::string_view() : address.substr(0, comma));
}

// In one pass: the blanks go, a character raised when it is the first or
// follows a blank and lowered otherwise, and an ampersand, which has no
// case, goes after taking its place in that rule.
std::string JoinedName(std::string_view raw) {
  const size_t length = TrimmedLength(raw);
  std::string name;
  name.reserve(length);
  bool raise = true;
  for (size_t i = 0; i < length; ++i) {
    const char c = raw[i];
    if (c == ' ') {
      raise = true;
      continue;
    }
    if (c != '&') name.push_back(raise ? AsciiUpper(c) : AsciiLower(c));
    raise = false;
  }
  return name;
}

std::string InstitutionNameField(std::string_view address, size_t width) {
  std::string raw = RaisedFirstPart(address);
  raw.resize(std::min(raw.size(), width));
  std::string name = JoinedName(raw);
  name.resize(width, ' ');  // never longer than the raw part
  return name;
}

}  // namespace wos
