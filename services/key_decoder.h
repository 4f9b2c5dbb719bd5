// Turns the bytes a terminal sends into key presses. Pure: the caller feeds
// the bytes as they arrive and tells the decoder when no byte has come for a
// while, since a lone ESC is the Esc key only if nothing follows it soon.
//
// Sequences understood (ESC = 27, CSI = ESC [, SS3 = ESC O):
//   CSI A/B/C/D, SS3 A/B/C/D   Up, Down, Right, Left
//   CSI H, SS3 H, CSI 1~, 7~   Home        CSI F, SS3 F, CSI 4~, 8~  End
//   CSI 2~ Ins   CSI 3~ Del    CSI 5~ PgUp  CSI 6~ PgDn   CSI Z Shift+Tab
//   CSI 1;<m>X with a Ctrl modifier (m - 1 has bit 4): Ctrl+Left, Ctrl+Right,
//   Ctrl+Home; other modified keys give the plain key (Ctrl+Up: kOther).
//   ESC c / ESC C (Alt+C) Cancel; ESC with another byte: kOther (Alt+key).
// Single bytes: CR, LF Enter; 127, 8 Backspace; 9 Tab; 3 (Ctrl+C) Cancel;
// 20, 21, 23, 25 Ctrl+T/U/W/Y; 32-255 printable; other controls kOther.
#ifndef WOSDB_SERVICES_KEY_DECODER_H_
#define WOSDB_SERVICES_KEY_DECODER_H_

#include <deque>
#include <optional>
#include <string>

#include "services/terminal.h"

namespace wos {

class KeyDecoder {
 public:
  // How long a partial sequence may wait for its next byte.
  static constexpr int kEscTimeoutMs = 50;
  // A sequence longer than this is given up as kOther.
  static constexpr size_t kMaxSequence = 32;

  void Feed(unsigned char byte);
  // Reports that no byte has arrived for `idle_ms`; after kEscTimeoutMs a
  // pending lone ESC becomes kEsc and a cut-off sequence kOther.
  void Idle(int idle_ms);

  // True while a partial sequence waits for more bytes (the caller should
  // then wait with a timeout and call Idle()).
  bool waiting() const { return !pending_.empty(); }
  std::optional<Key> Next();

  // The key of one byte outside any sequence (27 gives kEsc).
  static Key ByteKey(unsigned char byte);

 private:
  void Emit(Key key) { keys_.push_back(key); }
  void FeedSequence(unsigned char byte);
  static Key DecodeCsi(const std::string& body, unsigned char final_byte);

  std::string pending_;  // ESC and what followed it so far
  std::deque<Key> keys_;
};

}  // namespace wos

#endif  // WOSDB_SERVICES_KEY_DECODER_H_
