// Many short texts in one buffer, by number: a string and the end of each
// text, instead of a string object (and often a block) per text.
#ifndef WOSDB_SERVICES_TEXT_LIST_H_
#define WOSDB_SERVICES_TEXT_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wos {

class TextList {
 public:
  void Add(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
  }
  // Good until the next Add.
  std::string_view operator[](size_t k) const {
    const size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(bytes_).substr(begin, ends_[k] - begin);
  }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_TEXT_LIST_H_
