#include "app/thesaurus.h"

#include <memory>

namespace wos {

namespace {

// A thesaurus is a small text; anything larger is not one.
constexpr int64_t kMaxThesaurusBytes = 64 << 20;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.back() == ' ')) {
    if (s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  }
  return s;
}

std::string AtLine(const std::string& name, int64_t line) {
  return "The thesaurus " + name + ", line " + std::to_string(line) + ": ";
}

// A byte that no text line holds: controls other than tab, CR and LF
// (a zero byte, the end-of-file byte 26, ...).
bool IsBinaryByte(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f; }

// Checks one line and adds its pair; "" or the message.
// `first` is true until a line other than an empty line or a comment has
// been seen (only that line can be the header); the call clears it.
std::string ParseLine(std::string_view line, const std::string& name, int64_t number,
                      bool& first, std::unordered_map<std::string, int64_t>& seen,
                      ThesaurusEntries& entries) {
  for (unsigned char c : line) {
    if (IsBinaryByte(c)) return AtLine(name, number) + "not a text file (control byte " + std::to_string(c) + ").";
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (TrimBlanks(line).empty() || line.front() == '#') return "";
  const bool header_possible = first;
  first = false;
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    return AtLine(name, number) + "no tab between the name and the name to use instead.";
  }
  if (line.find('\t', tab + 1) != std::string_view::npos) {
    return AtLine(name, number) + "more than one tab; a line holds two names.";
  }
  const std::string_view from = TrimBlanks(line.substr(0, tab));
  const std::string_view to = TrimBlanks(line.substr(tab + 1));
  if (header_possible && from == "label" && to == "replace by") return "";
  if (from.empty()) return AtLine(name, number) + "the name before the tab is empty.";
  if (to.empty()) return AtLine(name, number) + "the name after the tab is empty.";
  auto [it, added] = seen.emplace(std::string(from), static_cast<int64_t>(entries.size()));
  if (!added) {
    if (entries[it->second].second == to) return "";
    return AtLine(name, number) + "'" + std::string(from) + "' already has another name to use instead.";
  }
  entries.emplace_back(std::string(from), std::string(to));
  return "";
}

}  // namespace

std::string ParseThesaurus(std::string_view text, const std::string& name,
                           ThesaurusEntries* entries) {
  entries->clear();
  // Editors on some systems begin a UTF-8 file with a byte-order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  ThesaurusEntries pairs;
  std::unordered_map<std::string, int64_t> seen;
  int64_t number = 0;
  bool first = true;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    const std::string message =
        ParseLine(text.substr(start, end - start), name, number, first, seen, pairs);
    if (!message.empty()) return message;
    start = end + 1;
  }
  if (pairs.empty()) return "The thesaurus " + name + " holds no name to replace.";
  *entries = std::move(pairs);
  return "";
}

namespace {

// The whole of an open thesaurus file, parsed; `file` may be null.
std::string ReadThesaurus(std::unique_ptr<File> file, const std::string& name,
                          ThesaurusEntries* entries) {
  entries->clear();
  if (!file) return "The thesaurus " + name + " does not exist or cannot be read.";
  const int64_t size = file->Size();
  if (size < 0 || size > kMaxThesaurusBytes) {
    return "The thesaurus " + name + " is too large to be a thesaurus.";
  }
  std::string text(static_cast<size_t>(size), '\0');
  int64_t got = 0;
  while (got < size) {
    const int64_t n = file->ReadAt(static_cast<uint64_t>(got), text.data() + got,
                                   static_cast<size_t>(size - got));
    if (n <= 0) return "The thesaurus " + name + " cannot be read.";
    got += n;
  }
  return ParseThesaurus(text, name, entries);
}

}  // namespace

std::string LoadThesaurus(FileSystem& fs, const std::string& name, ThesaurusEntries* entries) {
  int os_code = 0;
  return ReadThesaurus(
      fs.IsPlainFile(name) ? fs.Open(name, OpenMode::kReadShared, &os_code) : nullptr, name,
      entries);
}

std::string LoadThesaurusOption(InputFiles& files, NetworkOptions* network) {
  network->thesaurus_entries.clear();
  const std::string& name = network->thesaurus;
  if (name.empty()) return "";
  return ReadThesaurus(
      files.Stat(name) == InputFiles::Kind::kPlain ? files.OpenRead(name) : nullptr, name,
      &network->thesaurus_entries);
}

Thesaurus::Thesaurus(const ThesaurusEntries& entries) {
  for (const auto& [from, to] : entries) map_.emplace(from, to);
}

std::string_view Thesaurus::Apply(std::string_view name) const {
  auto it = map_.find(std::string(name));
  return it == map_.end() ? name : std::string_view(it->second);
}

}  // namespace wos
