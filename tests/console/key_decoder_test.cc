/*
 * Checks how terminal bytes become keys: Feed takes one byte at a time, Idle reports a silence,
 * and Next hands out finished keys until it has none. A partial escape sequence is held back, with
 * waiting() true, until a further byte completes or breaks it, it grows too long, or the silence
 * reaches kEscTimeoutMs. The tables compare keys as text through Names, while the later tests
 * drive a decoder directly to look at its state between bytes.
 */
#include "services/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wos {
namespace {

// A key as text for readable failures: "Up", "'a'".
std::string Name(const Key& k) {
  // The byte is shown only for kChar; for other codes the number of the code is the whole
  // identity, so a difference in ch would not be seen.
  if (k.code == KeyCode::kChar) return "'" + std::string(1, static_cast<char>(k.ch)) + "'";
  return "code" + std::to_string(static_cast<int>(k.code));
}

std::vector<std::string> Names(const std::vector<Key>& keys) {
  std::vector<std::string> out;
  for (const Key& k : keys) out.push_back(Name(k));
  return out;
}

// Feeds `bytes`, then reports `idle_ms` of silence (when not 0).
std::vector<Key> Decode(const std::string& bytes, int idle_ms = 0) {
  KeyDecoder d;
  // Plain char may be signed; the cast keeps bytes such as 0xe9 in the range 128 to 255.
  for (char c : bytes) d.Feed(static_cast<unsigned char>(c));
  // Silence is reported only after the last byte. With idle_ms 0 it is not reported, so an
  // unfinished sequence yields no key.
  if (idle_ms > 0) d.Idle(idle_ms);
  std::vector<Key> keys;
  while (std::optional<Key> k = d.Next()) keys.push_back(*k);
  return keys;
}

Key K(KeyCode c) { return Key::Of(c); }
Key C(char c) { return Key::Char(static_cast<unsigned char>(c)); }

TEST(KeyDecoderTest, DecodesSequencesAndSingleBytes) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  };
  // In the "1;n" forms n is 1 plus the modifier bits, Shift 1 and Ctrl 4: 5 is Ctrl, 6 Ctrl with
  // Shift, 2 Shift alone. The literals before 'c' and 'C' are split because a hex escape would
  // otherwise take the letter as another digit. A second ESC turns the first into an Esc key, and
  // a control byte inside a sequence gives kOther for the broken part and then its own key.
  const Case cases[] = {
      {"\x1b[A", {K(KeyCode::kUp)}},
      {"\x1b[B", {K(KeyCode::kDown)}},
      {"\x1b[C", {K(KeyCode::kRight)}},
      {"\x1b[D", {K(KeyCode::kLeft)}},
      {"\x1bOA", {K(KeyCode::kUp)}},
      {"\x1bOD", {K(KeyCode::kLeft)}},
      {"\x1b[H", {K(KeyCode::kHome)}},
      {"\x1bOH", {K(KeyCode::kHome)}},
      {"\x1b[1~", {K(KeyCode::kHome)}},
      {"\x1b[7~", {K(KeyCode::kHome)}},
      {"\x1b[F", {K(KeyCode::kEnd)}},
      {"\x1bOF", {K(KeyCode::kEnd)}},
      {"\x1b[4~", {K(KeyCode::kEnd)}},
      {"\x1b[8~", {K(KeyCode::kEnd)}},
      {"\x1b[2~", {K(KeyCode::kIns)}},
      {"\x1b[3~", {K(KeyCode::kDel)}},
      {"\x1b[5~", {K(KeyCode::kPageUp)}},
      {"\x1b[6~", {K(KeyCode::kPageDown)}},
      {"\x1b[Z", {K(KeyCode::kShiftTab)}},
      {"\x1b[1;5D", {K(KeyCode::kCtrlLeft)}},
      {"\x1b[1;5C", {K(KeyCode::kCtrlRight)}},
      {"\x1b[1;5H", {K(KeyCode::kCtrlHome)}},
      {"\x1b[1;6D", {K(KeyCode::kCtrlLeft)}},  // Ctrl+Shift
      {"\x1b[1;2D", {K(KeyCode::kLeft)}},      // Shift only
      {"\x1b[1;5A", {K(KeyCode::kOther)}},     // Ctrl+Up has no meaning
      {"\x1b[3;5~", {K(KeyCode::kDel)}},
      {"\x1bOM", {K(KeyCode::kEnter)}},
      {"\x1b[99~", {K(KeyCode::kOther)}},
      {"\x1b[<0;3;4M", {K(KeyCode::kOther)}},  // a mouse report
      {"\x1b[99999999999999999999~", {K(KeyCode::kOther)}},
      {"\x1b"
       "c",
       {K(KeyCode::kCancel)}},
      {"\x1b"
       "C",
       {K(KeyCode::kCancel)}},
      {"\x1bx", {K(KeyCode::kOther)}},
      {"\r", {K(KeyCode::kEnter)}},
      {"\n", {K(KeyCode::kEnter)}},
      {"\x7f", {K(KeyCode::kBackspace)}},
      {"\b", {K(KeyCode::kBackspace)}},
      {"\t", {K(KeyCode::kTab)}},
      {"\x03", {K(KeyCode::kCancel)}},
      {"\x14", {K(KeyCode::kCtrlT)}},
      {"\x15", {K(KeyCode::kCtrlU)}},
      {"\x17", {K(KeyCode::kCtrlW)}},
      {"\x19", {K(KeyCode::kCtrlY)}},
      {"\x01", {K(KeyCode::kOther)}},
      {"\x1f", {K(KeyCode::kOther)}},
      {" ", {C(' ')}},
      {"y~", {C('y'), C('~')}},
      {"\xe9\xff", {C('\xe9'), C('\xff')}},
      {"\x1b[Ax", {K(KeyCode::kUp), C('x')}},
      {"\x1b\x1b[B", {K(KeyCode::kEsc), K(KeyCode::kDown)}},
      {"\x1b[1\x01", {K(KeyCode::kOther), K(KeyCode::kOther)}},  // broken off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(Names(Decode(c.bytes)), Names(c.keys));
  }
}

TEST(KeyDecoderTest, LoneEscIsEscOnlyAfterTheTimeout) {
  struct Case {
    std::string bytes;
    int idle_ms;
    std::vector<Key> keys;
  };
  // The limit is inclusive: one millisecond less still waits. Only a bare ESC becomes Esc; a
  // sequence that had gone further becomes kOther, so its bytes do not show up as typed
  // characters.
  const Case cases[] = {
      {"\x1b", 0, {}},
      {"\x1b", KeyDecoder::kEscTimeoutMs - 1, {}},
      {"\x1b", KeyDecoder::kEscTimeoutMs, {K(KeyCode::kEsc)}},
      {"\x1b[", KeyDecoder::kEscTimeoutMs, {K(KeyCode::kOther)}},
      {"\x1b[1;", KeyDecoder::kEscTimeoutMs, {K(KeyCode::kOther)}},
      {"a", KeyDecoder::kEscTimeoutMs, {C('a')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + " idle " + std::to_string(c.idle_ms));
    EXPECT_EQ(Names(Decode(c.bytes, c.idle_ms)), Names(c.keys));
  }
}

TEST(KeyDecoderTest, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder d;
  d.Feed(0x1b);
  EXPECT_TRUE(d.waiting());
  // A pause shorter than the timeout must not end the sequence, or a slow line would turn Ins into
  // Esc and loose characters.
  d.Idle(KeyDecoder::kEscTimeoutMs / 2);
  d.Feed('[');
  d.Feed('2');
  EXPECT_FALSE(d.Next().has_value());
  d.Feed('~');
  EXPECT_FALSE(d.waiting());
  std::optional<Key> k = d.Next();
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->code, KeyCode::kIns);
  EXPECT_FALSE(d.Next().has_value());
}

TEST(KeyDecoderTest, OverlongSequenceIsGivenUp) {
  std::vector<Key> keys = Decode("\x1b[" + std::string(200, '1') + "A");
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front().code, KeyCode::kOther);
  // Once the sequence is given up, the final 'A' must not complete it as an Up key.
  for (const Key& k : keys) EXPECT_NE(k.code, KeyCode::kUp);
  KeyDecoder d;
  // The same bytes without the final letter and without Idle: the length alone has to end the
  // wait.
  for (char c : "\x1b[" + std::string(200, '1')) d.Feed(static_cast<unsigned char>(c));
  EXPECT_FALSE(d.waiting());
}

// Whatever arrives, a pause leaves no partial sequence behind and every
// byte outside a sequence gives a key.
TEST(KeyDecoderTest, AnyBytesEndInKeysAfterAPause) {
  // The NUL is added as a char because a string literal would stop at it. The 14 bytes give 14 *
  // 14 * 14 = 2744 inputs.
  const std::string alphabet = std::string("\x1b[O;~1Zc5\x03\r\x7f") + '\0' + "\xff";
  for (char a : alphabet) {
    for (char b : alphabet) {
      for (char c : alphabet) {
        std::string bytes = {a, b, c};
        SCOPED_TRACE(::testing::PrintToString(bytes));
        KeyDecoder d;
        for (char x : bytes) d.Feed(static_cast<unsigned char>(x));
        d.Idle(KeyDecoder::kEscTimeoutMs);
        EXPECT_FALSE(d.waiting());
        size_t keys = 0;
        while (d.Next()) ++keys;
        EXPECT_GE(keys, 1u);
        // No byte gives more than one key, so three bytes give at most three; a full sequence such
        // as ESC [ Z gives just one.
        EXPECT_LE(keys, 3u);
      }
    }
  }
}

}  // namespace
}  // namespace wos
