// A hash of texts that finds std::string keys by std::string_view, so that
// a lookup of a field's bytes in place needs no copy of them.
#ifndef WOSDB_SERVICES_STRING_HASH_H_
#define WOSDB_SERVICES_STRING_HASH_H_

#include <cstddef>
#include <functional>
#include <string_view>

namespace wos {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

}  // namespace wos

#endif  // WOSDB_SERVICES_STRING_HASH_H_
