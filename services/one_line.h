// Text from a user (a file name, an argument, a value read from a file)
// shown inside one line of a message or a report: a CR or LF shows as '?',
// so that the text never starts a line of its own.
#ifndef WOSDB_SERVICES_ONE_LINE_H_
#define WOSDB_SERVICES_ONE_LINE_H_

#include <algorithm>
#include <string>

namespace wos {

inline std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  return text;
}

}  // namespace wos

#endif  // WOSDB_SERVICES_ONE_LINE_H_
