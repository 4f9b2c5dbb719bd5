// A destination for bytes: the console text writer, the error stream.
#ifndef WOSDB_SERVICES_TEXT_SINK_H_
#define WOSDB_SERVICES_TEXT_SINK_H_

#include <string>
#include <string_view>

namespace wos {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void WriteText(std::string_view bytes) = 0;
};

// A sink that keeps what it receives (tests, in-memory error stream).
class StringSink : public TextSink {
 public:
  void WriteText(std::string_view bytes) override { text_.append(bytes); }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_TEXT_SINK_H_
