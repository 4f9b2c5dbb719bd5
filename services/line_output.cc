// Line output and the capture files.
//
// Bytes of a capture file: exactly what QOUT/QQOUT sent while its setting
// was on, in order; QOUT contributes CR LF before its text, so the first
// line of a file is empty and the last has no line end. Closing an
// alternate file appends the end-of-file byte 26; closing a printer file
// appends nothing.
//
// The routines write capture files one short line at a time (every abstract
// passes through "temp.txt"), so each capture collects its bytes and writes
// them out in blocks of kBlock bytes and when it is closed. A failed write
// is not reported: the bytes are dropped and the routine goes on.
#include "services/line_output.h"

#include <algorithm>

#include "services/ascii.h"
#include "services/file_name.h"
#include "services/subcodes.h"

namespace wos {
namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr char kEndOfFileMark = 26;

bool StartsWithFolded(std::string_view value, std::string_view word) {
  if (value.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (AsciiLower(value[i]) != word[i]) return false;
  }
  return true;
}

}  // namespace

struct LineOutput::Capture {
  std::unique_ptr<File> file;
  uint64_t pos = 0;
  std::string pending;
  bool failed = false;

  // The bytes go out a block at a time, each ending on a kBlock boundary
  // of the file (the kernel copies whole aligned blocks fastest).
  void Append(std::string_view bytes) {
    while (!failed && !bytes.empty()) {
      const size_t room = kBlock - pending.size();
      pending.append(bytes.substr(0, room));
      bytes.remove_prefix(std::min(room, bytes.size()));
      if (pending.size() == kBlock) Flush();
    }
  }
  void Flush() {
    if (!failed && !pending.empty()) {
      int64_t put = file->WriteAt(pos, pending.data(), pending.size());
      if (put > 0) pos += static_cast<uint64_t>(put);
      if (put < static_cast<int64_t>(pending.size())) failed = true;
    }
    pending.clear();
  }
};

std::optional<bool> ParseSwitch(std::string_view value) {
  if (StartsWithFolded(value, "on")) return true;
  if (StartsWithFolded(value, "off")) return false;
  return std::nullopt;
}

LineOutput::LineOutput(FileSystem& fs, ErrorHandler& errors, TextSink* console)
    : fs_(fs), errors_(errors), console_(console) {}

LineOutput::~LineOutput() { CloseAll(); }

void LineOutput::QOUT(std::string_view text) {
  Write("\r\n");
  Write(text);
}

void LineOutput::QOUT() { Write("\r\n"); }

void LineOutput::QQOUT(std::string_view text) { Write(text); }

// The destinations in their fixed order: screen, alternate, printer.
void LineOutput::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (console_on_ && console_ != nullptr) console_->WriteText(bytes);
  if (alternate_on_ && alternate_) alternate_->Append(bytes);
  if (printer_on_ && printer_) printer_->Append(bytes);
}

void LineOutput::SetPrinterFile(const std::string& name) {
  OpenCapture(printer_, name, ".prn", kSubCreatePrinter, false);
}

void LineOutput::SetAlternateFile(const std::string& name) {
  OpenCapture(alternate_, name, ".txt", kSubCreateAlternate, true);
}

void LineOutput::OpenCapture(std::unique_ptr<Capture>& slot,
                             const std::string& name, const char* default_ext,
                             int subcode, bool eof_mark) {
  CloseCapture(slot, eof_mark);
  if (name.empty()) return;
  std::string full = WithExtension(name, default_ext);
  std::unique_ptr<File> file;
  const bool created = RetryOnError(errors_, [&]() -> std::optional<ErrorInfo> {
    int os_code = 0;
    file = fs_.Open(full, OpenMode::kCreateExclusive, &os_code);
    if (file) return std::nullopt;
    ErrorInfo info;
    info.subsystem = "TERM";
    info.gencode = kErrCreate;
    info.subcode = subcode;
    info.filename = full;
    info.os_code = os_code;
    info.can_retry = true;
    info.can_default = true;
    info.caller = "SET";
    return info;
  });
  if (!created) return;
  slot = std::make_unique<Capture>();
  slot->file = std::move(file);
}

void LineOutput::CloseCapture(std::unique_ptr<Capture>& slot, bool eof_mark) {
  if (!slot) return;
  if (eof_mark) slot->Append(std::string_view(&kEndOfFileMark, 1));
  slot->Flush();
  slot.reset();
}

void LineOutput::CloseAll() {
  CloseCapture(alternate_, true);
  CloseCapture(printer_, false);
}

}  // namespace wos
