// UTF-8 for the caller's line: code page 437 bytes out, keys in, with the
// control bytes and escape sequences left alone and malformed input taken as
// it comes.
#include "door/screen/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp437/cp437.h"
#include "door/screen/output_test_support.h"

namespace {

using output_test::visible;

std::string encode(std::string_view cp437) {
  std::string out;
  utf8_from_cp437(
      {reinterpret_cast<const unsigned char*>(cp437.data()), cp437.size()},
      out);
  return out;
}

TEST(Utf8, Cp437BytesGoOutAsTheirCharacters) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  const Case cases[] = {
      {"plain text ~", "plain text ~"},
      {"\x82t\x82", "\xC3\xA9t\xC3\xA9"},                        // é
      {"\xDA\xC4\xBF", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90"},  // frame
      {"\xB0\xDB\xFF", "\xE2\x96\x91\xE2\x96\x88\xC2\xA0"},      // shade, block
      // The bytes a terminal acts on stay as they are; NUL too.
      {std::string("\r\n\b\a\x1b\f\t\0", 8),
       std::string("\r\n\b\a\x1b\f\t\0", 8)},
      // Colour and cursor sequences are ASCII: unchanged around the text.
      {"\x1b[0;1;31;44m\x9c\x1b[12;7H\x1b[K",
       "\x1b[0;1;31;44m\xC2\xA3\x1b[12;7H\x1b[K"},
      // Other control-range bytes are characters on a BBS terminal.
      {"\x03\x10\x1a\x7f", "\xE2\x99\xA5\xE2\x96\xBA\xE2\x86\x92\xE2\x8C\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible(encode(c.cp437)), visible(c.utf8)) << visible(c.cp437);
  }
  // Every byte: its length is what the encoder appends, and a UTF-8 decoder
  // gives the byte back (bytes a terminal acts on and glyphs of the control
  // range aside: those come back as themselves or '?').
  for (int b = 0; b < 256; ++b) {
    const std::string one = encode(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(static_cast<int>(one.size()), utf8_cp437_length(b)) << b;
    if (b < 0x80) continue;
    Utf8Decoder decoder;
    std::vector<int> keys;
    for (char c : one) {
      const Utf8Keys k =
          utf8_decoder_feed(decoder, static_cast<unsigned char>(c));
      for (int i = 0; i < k.count; ++i) keys.push_back(k.bytes[i]);
    }
    EXPECT_EQ(keys, std::vector<int>{b}) << b;
  }
}

// The keys a byte stream yields, fed one byte at a time (the decoder keeps
// its state across reads, so this is also every split).
std::string decode(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string keys;
  for (char c : bytes) {
    const Utf8Keys k =
        utf8_decoder_feed(decoder, static_cast<unsigned char>(c));
    keys.append(reinterpret_cast<const char*>(k.bytes.data()), k.count);
  }
  return keys;
}

TEST(Utf8, CallerCharactersAreOneKeyEach) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string keys;
  };
  const Case cases[] = {
      {"ASCII", "aZ~\x1b[A\r", "aZ~\x1b[A\r"},
      {"e acute", "\xC3\xA9", "\x82"},
      {"double corner and no-break blank", "\xE2\x95\x94\xC2\xA0", "\xC9\xFF"},
      {"almost equal", "\xE2\x89\x88", "\xF7"},
      {"euro sign: not in code page 437", "\xE2\x82\xAC", "?"},
      {"emoji, four bytes", "\xF0\x9F\x98\x80x", "?x"},
      {"smiley of the control range", "\xE2\x98\xBA", "?"},
      {"house of 0x7F", "\xE2\x8C\x82", "?"},
      {"C1 control", "\xC2\x85", "?"},
      // Malformed bytes come as they are.
      {"lone continuation",
       "\xA9"
       "a",
       "\xA9"
       "a"},
      {"cut short by ASCII",
       "\xC3"
       "a",
       "\xC3"
       "a"},
      {"cut short by a new character", "\xE2\x95\xC3\xA9", "\xE2\x95\x82"},
      {"overlong slash", "\xC0\xAF", "\xC0\xAF"},
      {"overlong three-byte form", "\xE0\x80\xAF", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"bytes that begin nothing", "\xF8\xFF\xFE", "\xF8\xFF\xFE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible(decode(c.utf8)), visible(c.keys)) << c.what;
  }
}

TEST(Utf8, UnfinishedCharacterWaitsForItsBytesOrIsGivenBack) {
  Utf8Decoder decoder;
  EXPECT_EQ(utf8_decoder_feed(decoder, 0xE2).count, 0);
  EXPECT_EQ(utf8_decoder_feed(decoder, 0x95).count, 0);
  const Utf8Keys back = utf8_decoder_flush(decoder);
  ASSERT_EQ(back.count, 2);
  EXPECT_EQ(back.bytes[0], 0xE2);
  EXPECT_EQ(back.bytes[1], 0x95);
  // Afresh: the next character decodes on its own.
  utf8_decoder_feed(decoder, 0xC3);
  const Utf8Keys e = utf8_decoder_feed(decoder, 0xA9);
  ASSERT_EQ(e.count, 1);
  EXPECT_EQ(e.bytes[0], 0x82);
}

}  // namespace
