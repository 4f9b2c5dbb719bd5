// Line output (QOUT, QQOUT) and its destinations: the screen while the
// console setting is on, the alternate file and the printer file while their
// settings are on. Capture files hold exactly the bytes written to them; an
// alternate file gets the byte 26 when it is closed, a printer file nothing.
#ifndef WOSDB_SERVICES_LINE_OUTPUT_H_
#define WOSDB_SERVICES_LINE_OUTPUT_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/error.h"
#include "services/file_system.h"
#include "services/text_sink.h"

namespace wos {

// "on"/"off" switch values: "on" when the first two characters are "on" in
// any case, "off" when at least three characters and the first three are
// "off"; nullopt (leave unchanged) otherwise.
std::optional<bool> ParseSwitch(std::string_view value);

class LineOutput {
 public:
  // `console` receives the screen's share of line output (the console text
  // writer); it may be null when there is no screen.
  LineOutput(FileSystem& fs, ErrorHandler& errors, TextSink* console);
  ~LineOutput();

  void QOUT(std::string_view text);  // CR LF, then the text
  void QOUT();                       // CR LF only
  void QQOUT(std::string_view text); // the text only
  void QQOUT() {}

  void SetConsole(bool on) { console_on_ = on; }               // SET 17
  bool console() const { return console_on_; }
  void SetPrinter(bool on) { printer_on_ = on; }               // SET 23
  bool printer() const { return printer_on_; }
  // SET 24: closes the printer file, then creates `name` ("" closes only).
  // A name without extension gets ".prn". Failure: TERM/2014 to the handler.
  void SetPrinterFile(const std::string& name);
  void SetAlternate(bool on) { alternate_on_ = on; }           // SET 18
  bool alternate() const { return alternate_on_; }
  // SET 19: closes the alternate file (writing byte 26), then creates `name`
  // ("" closes only). A name without extension gets ".txt". Failure:
  // TERM/2013 to the handler.
  void SetAlternateFile(const std::string& name);

  // End of the run: the alternate file gets byte 26 and is closed, the
  // printer file is closed as it is.
  void CloseAll();

 private:
  struct Capture;
  void Write(std::string_view bytes);
  void OpenCapture(std::unique_ptr<Capture>& slot, const std::string& name,
                   const char* default_ext, int subcode, bool eof_mark);
  void CloseCapture(std::unique_ptr<Capture>& slot, bool eof_mark);

  FileSystem& fs_;
  ErrorHandler& errors_;
  TextSink* console_;
  bool console_on_ = true;
  bool printer_on_ = false;
  bool alternate_on_ = false;
  std::unique_ptr<Capture> printer_;
  std::unique_ptr<Capture> alternate_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_LINE_OUTPUT_H_
