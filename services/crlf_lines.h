// The lines of a text file as the fixed-width import reads them, one byte
// (or one run of plain bytes) at a time: a line ends at CR LF only (a lone CR or LF is a byte of the
// line); the last line also ends at the end of the file; a byte 26 that is
// the file's very last byte belongs to no line. Only the first `width`
// bytes of a line are kept. Used by the text transfer's import and by the
// line table's load of the rewritten download.
#ifndef WOSDB_SERVICES_CRLF_LINES_H_
#define WOSDB_SERVICES_CRLF_LINES_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace wos {

class CrLfLines {
 public:
  explicit CrLfLines(size_t width) : width_(width) { line_.reserve(width); }

  // Takes the next byte of the file; true when it ended a line, which line()
  // then holds until the next call.
  bool Take(char c) {
    if (ended_) Restart();
    if (held_ == kCr) {
      held_ = 0;
      if (c == kLf) return End();
      Keep(kCr);
    } else if (held_ == kEndOfFile) {
      held_ = 0;
      Keep(kEndOfFile);
    }
    if (c == kCr || c == kEndOfFile) {
      held_ = c;
      started_ = started_ || c == kCr;
      return false;
    }
    Keep(c);
    return false;
  }

  // Takes the leading bytes of `bytes` that are neither CR nor 26 at once,
  // as Take would one by one (none of them ends a line); none while a CR or
  // 26 is held. Returns how many it took.
  size_t TakePlain(std::string_view bytes) {
    if (held_ != 0) return 0;
    size_t n = bytes.size();
    if (const void* cr = std::memchr(bytes.data(), kCr, n)) {
      n = static_cast<size_t>(static_cast<const char*>(cr) - bytes.data());
    }
    if (const void* eof = std::memchr(bytes.data(), kEndOfFile, n)) {
      n = static_cast<size_t>(static_cast<const char*>(eof) - bytes.data());
    }
    if (n == 0) return 0;
    if (ended_) Restart();
    started_ = true;
    if (line_.size() < width_) line_.append(bytes.substr(0, std::min(n, width_ - line_.size())));
    return n;
  }

  // The end of the file: true when a last line without CR LF remains, which
  // line() then holds. A held CR is a byte of that line, a held 26 is dropped.
  bool Finish() {
    if (ended_) Restart();
    if (held_ == kCr) Keep(kCr);
    held_ = 0;
    return started_ && End();
  }

  const std::string& line() const { return line_; }

 private:
  static constexpr char kCr = '\r';
  static constexpr char kLf = '\n';
  static constexpr char kEndOfFile = 26;

  void Keep(char c) {
    started_ = true;
    if (line_.size() < width_) line_ += c;
  }
  bool End() {
    started_ = false;
    ended_ = true;
    return true;
  }
  void Restart() {
    line_.clear();
    ended_ = false;
  }

  size_t width_;
  std::string line_;
  char held_ = 0;         // a CR or 26 waiting for the next byte, or 0
  bool started_ = false;  // the current line has at least one byte
  bool ended_ = false;    // line_ holds a line already given out
};

}  // namespace wos

#endif  // WOSDB_SERVICES_CRLF_LINES_H_
