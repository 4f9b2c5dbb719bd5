#include "services/key_decoder.h"

#include <string_view>

namespace wos {

namespace {

constexpr unsigned char kEscByte = 27;

bool IsCsiParameter(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool IsCsiFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// clang-format off
// Cursor keys by their final letter (CSI and SS3 alike).
std::optional<KeyCode> CursorKey(unsigned char final_byte) {
  switch (final_byte) {
    case 'A': return KeyCode::kUp;
    case 'B': return KeyCode::kDown;
    case 'C': return KeyCode::kRight;
    case 'D': return KeyCode::kLeft;
    case 'H': return KeyCode::kHome;
    case 'F': return KeyCode::kEnd;
    default: return std::nullopt;
  }
}

// Editing keys by the number of "CSI n ~".
std::optional<KeyCode> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return KeyCode::kHome;
    case 2: return KeyCode::kIns;
    case 3: return KeyCode::kDel;
    case 4: case 8: return KeyCode::kEnd;
    case 5: return KeyCode::kPageUp;
    case 6: return KeyCode::kPageDown;
    default: return std::nullopt;
  }
}

// The Ctrl form of a key, or kOther when the key has none.
KeyCode WithCtrl(KeyCode code) {
  switch (code) {
    case KeyCode::kLeft: return KeyCode::kCtrlLeft;
    case KeyCode::kRight: return KeyCode::kCtrlRight;
    case KeyCode::kHome: return KeyCode::kCtrlHome;
    default: return KeyCode::kOther;
  }
}

// clang-format on

// A decimal parameter; missing digits read as 1, large values are capped.
int Number(std::string_view digits) {
  if (digits.empty()) return 1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n > 9999 ? n : n * 10 + (c - '0');
  }
  return n;
}

// The first two numeric parameters of "n;m".
void Parameters(std::string_view body, int& first, int& second) {
  size_t semi = body.find(';');
  first = Number(body.substr(0, semi));
  second = semi == std::string_view::npos
               ? 1
               : Number(body.substr(semi + 1, body.find(';', semi + 1) - semi - 1));
}

}  // namespace

// clang-format off
Key KeyDecoder::ByteKey(unsigned char byte) {
  switch (byte) {
    case 13: case 10: return Key::Of(KeyCode::kEnter);
    case 127: case 8: return Key::Of(KeyCode::kBackspace);
    case 9: return Key::Of(KeyCode::kTab);
    case 3: return Key::Of(KeyCode::kCancel);
    case 20: return Key::Of(KeyCode::kCtrlT);
    case 21: return Key::Of(KeyCode::kCtrlU);
    case 23: return Key::Of(KeyCode::kCtrlW);
    case 25: return Key::Of(KeyCode::kCtrlY);
    case kEscByte: return Key::Of(KeyCode::kEsc);
    default: break;
  }
  if (byte >= 32) return Key::Char(byte);
  return Key::Of(KeyCode::kOther);
}
// clang-format on

void KeyDecoder::Feed(unsigned char byte) {
  if (pending_.empty()) {
    if (byte == kEscByte) {
      pending_.push_back(static_cast<char>(byte));
    } else {
      Emit(ByteKey(byte));
    }
    return;
  }
  FeedSequence(byte);
}

void KeyDecoder::FeedSequence(unsigned char byte) {
  if (pending_.size() == 1) {  // ESC so far
    if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    pending_.clear();
    if (byte == kEscByte) {  // Esc pressed twice: the first is complete
      Emit(Key::Of(KeyCode::kEsc));
      pending_.push_back(static_cast<char>(byte));
    } else if (byte == 'c' || byte == 'C') {
      Emit(Key::Of(KeyCode::kCancel));  // Alt+C
    } else {
      Emit(Key::Of(KeyCode::kOther));  // Alt with another key
    }
    return;
  }
  if (pending_[1] == 'O') {  // SS3: one final byte
    pending_.clear();
    std::optional<KeyCode> code = CursorKey(byte);
    if (byte == 'M') code = KeyCode::kEnter;  // keypad Enter
    Emit(Key::Of(code.value_or(KeyCode::kOther)));
    return;
  }
  if (IsCsiFinal(byte)) {
    std::string body = pending_.substr(2);
    pending_.clear();
    Emit(DecodeCsi(body, byte));
    return;
  }
  if (IsCsiParameter(byte) && pending_.size() < kMaxSequence) {
    pending_.push_back(static_cast<char>(byte));
    return;
  }
  // A broken or overlong sequence: give it up and read the byte afresh.
  pending_.clear();
  Emit(Key::Of(KeyCode::kOther));
  Feed(byte);
}

Key KeyDecoder::DecodeCsi(const std::string& body, unsigned char final_byte) {
  if (!body.empty() && (body[0] < '0' || body[0] > ';')) {
    return Key::Of(KeyCode::kOther);  // private sequences (mouse, reports)
  }
  int first = 1;
  int modifier = 1;
  Parameters(body, first, modifier);
  bool ctrl = modifier >= 1 && ((modifier - 1) & 4) != 0;
  std::optional<KeyCode> code;
  if (final_byte == 'Z') return Key::Of(KeyCode::kShiftTab);
  if (final_byte == '~') {
    code = TildeKey(first);
  } else {
    code = CursorKey(final_byte);
  }
  if (!code) return Key::Of(KeyCode::kOther);
  if (ctrl && *code != KeyCode::kIns && *code != KeyCode::kDel && *code != KeyCode::kPageUp &&
      *code != KeyCode::kPageDown) {
    return Key::Of(WithCtrl(*code));
  }
  return Key::Of(*code);
}

void KeyDecoder::Idle(int idle_ms) {
  if (pending_.empty() || idle_ms < kEscTimeoutMs) return;
  bool lone_esc = pending_.size() == 1;
  pending_.clear();
  Emit(Key::Of(lone_esc ? KeyCode::kEsc : KeyCode::kOther));
}

std::optional<Key> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace wos
