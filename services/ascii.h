// Case mapping of the letters a-z and A-Z only; every other byte (digits,
// punctuation, bytes of UTF-8 or Latin-1 letters) stays as it is.
#ifndef WOSDB_SERVICES_ASCII_H_
#define WOSDB_SERVICES_ASCII_H_

namespace wos {

inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace wos

#endif  // WOSDB_SERVICES_ASCII_H_
