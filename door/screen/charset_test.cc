// The caller's character set over a real line: what a UTF-8 caller receives
// from the kit's output operations and display files, the keys its UTF-8
// characters make, and AVATAR and RIP callers kept on code page 437.
#include "door/screen/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/screen/output_test_support.h"
#include "tests/testlib/testlib.h"

namespace {

using output_test::CallerLine;
using output_test::visible;

class Charset : public ::testing::Test {
 protected:
  void TearDown() override {
    door_control.charset = charset_cp437;
    output_test::reset_kit(nullptr, Dialect::ansi);
  }
  ScratchDir dir_;
  WorkingDirectory cwd_{dir_.path()};
};

TEST_F(Charset, OutputPerCallerAndCharacterSet) {
  // A colour, text with an accent and a double frame, a clear, and a display
  // file with its own colour codes.
  dir_.write("card.ans", "\x1b[1;33m\xDA\xC4\xBF\x1b[0m\r\n");
  dir_.write("card.avt", "\x16\x01\x0e\xDA\xC4\xBF\r\n");
  dir_.write("card.asc", "\xDA\xC4\xBF\r\n");
  struct Case {
    const char* what;
    Dialect dialect;
    bool rip;
    uint8_t charset;
    std::string sent;
  };
  const Case cases[] = {
      {"ANSI, UTF-8", Dialect::ansi, false, charset_utf8,
       "\x1b[0;1;31;44mCaf\xC3\xA9 \xE2\x95\x94\xE2\x95\x97"
       "\f\x1b[0;1;31;44m\x1b[2J\x1b[H"
       "\x1b[1;33m\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\x1b[0m\r\n"},
      {"ANSI, code page 437", Dialect::ansi, false, charset_cp437,
       "\x1b[0;1;31;44mCaf\x82 \xC9\xBB"
       "\f\x1b[0;1;31;44m\x1b[2J\x1b[H"
       "\x1b[1;33m\xDA\xC4\xBF\x1b[0m\r\n"},
      {"plain ASCII, UTF-8", Dialect::ascii, false, charset_utf8,
       "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x97\f"
       "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\r\n"},
      {"AVATAR, UTF-8: raw code page 437", Dialect::avatar, false, charset_utf8,
       "\x16\x01\x1c"
       "Caf\x82 \xC9\xBB\f\x16\x01\x1c"
       "\x16\x01\x0e\xDA\xC4\xBF\r\n"},
  };
  for (const Case& c : cases) {
    CallerLine caller(c.dialect);
    REQUIRE_LINE(caller);
    door_control.charset = c.charset;
    door_control.page_pausing = 0;
    door_printf("`bright red on blue`Caf\x82 \xC9\xBB");
    door_clear_screen();
    ASSERT_TRUE(door_send_file("card"));
    EXPECT_EQ(visible(caller.take()), visible(c.sent)) << c.what;
    // The local screen holds code page 437 whatever the caller gets.
    EXPECT_EQ(kit.screen.at(1, 2),
              (Cell{0xC4, c.dialect == Dialect::ascii ? uint8_t(0x07)
                                                      : uint8_t(0x0E)}))
        << c.what;
  }

  // A RIP caller's terminal program is a code page 437 one: RIP codes and
  // text go out raw.
  CallerLine rip(Dialect::ansi);
  REQUIRE_LINE(rip);
  door_control.rip = 1;
  door_control.charset = charset_utf8;
  door_display_string("\xC9\x01");
  EXPECT_EQ(visible(rip.take()), visible("\xC9\x01"));
  door_control.rip = 0;
}

// The events door_get_input delivers for what has arrived so far (it does
// not wait: the test's clock stands still).
std::vector<int> keys_now() {
  std::vector<int> keys;
  InputEvent event;
  while (door_get_input(&event, 0, 0)) keys.push_back(event.key_code);
  return keys;
}

TEST_F(Charset, Utf8CharacterFromTheCallerIsOneKey) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  door_control.charset = charset_utf8;
  caller.type("\xC3\xA9");
  InputEvent event{};
  ASSERT_EQ(door_get_input(&event, 0, 0), 1);
  EXPECT_EQ(event.event_type, 0);
  EXPECT_EQ(event.from_remote, 1);
  EXPECT_EQ(event.key_code, 0x82);
  EXPECT_EQ(keys_now(), std::vector<int>{});

  // Split across reads of the line.
  caller.type("\xE2\x95");
  EXPECT_EQ(keys_now(), std::vector<int>{});
  caller.type(
      "\x94"
      "a\xE2\x82\xAC");
  EXPECT_EQ(keys_now(), (std::vector<int>{0xC9, 'a', '?'}));
  // Malformed bytes come as they are; cursor keys are untouched.
  caller.type(
      "\xA9\xC3"
      "b");
  EXPECT_EQ(keys_now(), (std::vector<int>{0xA9, 0xC3, 'b'}));
  caller.type("\x1b[B");
  EXPECT_EQ(door_get_input(&event, 0, 0), 1);
  EXPECT_EQ(event.event_type, 1);
  EXPECT_EQ(event.key_code, 0x50);
  // Emptying the input forgets an unfinished character.
  caller.type("\xC3");
  EXPECT_EQ(keys_now(), std::vector<int>{});
  kit_flush_input();
  caller.type("c");
  EXPECT_EQ(keys_now(), std::vector<int>{'c'});
  caller.type("\xC3\xA9");
  EXPECT_EQ(door_get_key(1), '\x82');
}

TEST_F(Charset, AvatarCallerKeysStayCodePage437) {
  CallerLine caller(Dialect::avatar);
  REQUIRE_LINE(caller);
  door_control.charset = charset_utf8;
  caller.type("\xC3\xA9\x82");
  EXPECT_EQ(keys_now(), (std::vector<int>{0xC3, 0xA9, 0x82}));
}

}  // namespace
