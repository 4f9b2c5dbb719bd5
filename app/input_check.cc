// Recognising a download by its first line, and the usual other exports by
// their first bytes.
#include "app/input_check.h"

#include <algorithm>
#include <string_view>

#include "services/one_line.h"

namespace wos {

namespace {

// LookOfText judges only what LookAt read, so a zero byte or a first line that begins further in
// than this is not seen.
constexpr size_t kSniffBytes = 4096;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

std::string_view FirstLine(std::string_view text) {
  const size_t end = text.find_first_of("\r\n");
  return text.substr(0, end);
}

// Leading blank lines and blanks skipped.
std::string_view SkipBlank(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

InputLook LookOfText(std::string_view head) {
  // Binary formats by their signatures first: they hold zero bytes too.
  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "\xD0\xCF\x11\xE0")) {
    return InputLook::kSpreadsheet;
  }
  if (StartsWith(head, "%PDF")) return InputLook::kPdf;
  // UTF-16 text without a mark is caught by its zero bytes, as each ASCII letter has one beside
  // it.
  if (StartsWith(head, "\xFF\xFE") || StartsWith(head, "\xFE\xFF") ||
      head.find('\0') != std::string_view::npos) {
    return InputLook::kUtf16;
  }
  // The mark goes before blanks are skipped: its bytes are no blanks, and left in place they would
  // keep "FN " from standing at the start.
  if (StartsWith(head, kUtf8Mark)) head.remove_prefix(kUtf8Mark.size());
  const std::string_view text = SkipBlank(head);
  if (text.empty()) return InputLook::kEmpty;
  const std::string_view line = FirstLine(text);
  // The blank after the tag counts: a line of "PT", a tab and "AU" is no download and falls to the
  // tab test below, while an "FN " line with a tab further on is still a download.
  if (StartsWith(line, "FN ") || StartsWith(line, "PT ")) return InputLook::kDownload;
  if (line.find('\t') != std::string_view::npos) return InputLook::kTabDelimited;
  if (StartsWith(line, "TY  -")) return InputLook::kRis;
  // The line has at least one character here, as `text` is not empty and starts with neither a
  // blank nor a line end. PDF files, which also begin with a percent sign, were taken out above.
  if (line[0] == '@' || StartsWith(line, "%")) return InputLook::kBibtex;
  if (line[0] == '<') return InputLook::kHtml;
  return InputLook::kOther;
}

}  // namespace

InputLook LookAt(InputFiles& files, const std::string& path) {
  // Only a plain file is opened: opening a FIFO to read can wait for a writer.
  switch (files.Stat(path)) {
    case InputFiles::Kind::kMissing: return InputLook::kMissing;
    case InputFiles::Kind::kDirectory: return InputLook::kDirectory;
    case InputFiles::Kind::kOther: return InputLook::kNotPlainFile;
    case InputFiles::Kind::kPlain: break;
  }
  std::unique_ptr<File> file = files.OpenRead(path);
  if (file == nullptr) return InputLook::kUnreadable;
  std::string head(kSniffBytes, '\0');
  const int64_t got = file->ReadAt(0, head.data(), head.size());
  if (got < 0) return InputLook::kUnreadable;
  // Cut to the bytes read, else the zero bytes left from the filling would make a short text file
  // look like UTF-16.
  head.resize(static_cast<size_t>(got));
  return LookOfText(head);
}

std::string RefusalText(const std::string& path, InputLook look) {
  const std::string prefix = "wosdb: " + OneLine(path) + ": ";
  const std::string not_download = ", not a Web of Science plain-text download";
  switch (look) {
    case InputLook::kMissing: return prefix + "no such file";
    case InputLook::kDirectory: return prefix + "is a directory" + not_download;
    case InputLook::kNotPlainFile: return prefix + "is not a plain file" + not_download;
    case InputLook::kUnreadable: return prefix + "cannot be read";
    case InputLook::kEmpty: return prefix + "is empty" + not_download;
    case InputLook::kUtf16:
      return prefix + "looks like UTF-16 text (a tab-delimited export?)" + not_download;
    case InputLook::kTabDelimited: return prefix + "looks like a tab-delimited export" + not_download;
    case InputLook::kRis: return prefix + "looks like a RIS export" + not_download;
    case InputLook::kBibtex: return prefix + "looks like a BibTeX export" + not_download;
    case InputLook::kSpreadsheet: return prefix + "looks like a spreadsheet" + not_download;
    case InputLook::kHtml: return prefix + "looks like a web page (HTML)" + not_download;
    case InputLook::kPdf: return prefix + "looks like a PDF document" + not_download;
    // A download has no refusal of its own; its case only completes the switch and shares the
    // general text below.
    case InputLook::kOther:
    case InputLook::kDownload: break;
  }
  return prefix + "does not begin with an FN or PT line" + not_download;
}

}  // namespace wos
