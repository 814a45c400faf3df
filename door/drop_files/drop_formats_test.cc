// Each drop-file format read from literal file text, and the text its
// write-back produces, line by line.
#include "door/drop_files/drop_formats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "door/door.h"
#include "gtest/gtest.h"

namespace {

// |lines| joined, each ending in |eol|.
std::string Text(std::initializer_list<std::string> lines,
                 const char* eol = "\n") {
  // The last line gets its |eol| too, so a text built from twelve strings holds exactly twelve
  // line ends and no unterminated tail.
  std::string out;
  for (const std::string& line : lines) out += line + eol;
  return out;
}

// |count| lines "L1", "L2" ... with |overrides| at their line numbers.
std::vector<std::string> Numbered(
    int count, std::initializer_list<std::pair<int, std::string>> overrides) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("L" + std::to_string(i));
  for (const auto& [n, text] : overrides) {
    if (n <= count) lines[std::size_t(n - 1)] = text;
  }
  return lines;
}

// The lines of |text| without their LF ends.
std::vector<std::string> text_lines_of(const std::string& text) {
  // Only text that ends in LF becomes a line. A tail after the last LF would be lost, and a CR
  // before the LF stays on its line, so this suits write-backs of files that were read with plain
  // LF ends.
  std::vector<std::string> lines;
  std::size_t start = 0;
  // |end| is set in the condition and used by both the step and the body. The step moves past the
  // LF, so an empty line yields an empty string and not an endless loop.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The counterpart of Text for lists that are built or changed at run time; the last line is ended
// here as well.
std::string Join(const std::vector<std::string>& lines,
                 const char* eol = "\n") {
  std::string out;
  for (const std::string& line : lines) out += line + eol;
  return out;
}

// Holds the three things a reader fills. The tests that loop over cases call SetUp themselves to
// get a fresh |c|, but it leaves |state| and |err| alone, so those loops renew |state| by hand
// where a case must not see the previous one.
struct DropFormatTest : public ::testing::Test {
  void SetUp() override {
    c = DoorControl{};
    // These four values are what a reader finds before it starts. They differ from most of the
    // values in the test files, so a test can tell a field that was read from one that was left
    // alone: a large EXITINFO record, for example, leaves the screen length at 23.
    c.screen_length = 23;
    c.page_pausing = 1;
    c.ansi = 1;
    c.time_left = 60;
  }
  DoorControl c;
  DropState state;
  std::string err;
};

// ---------------------------------------------------------------- DORINFO

const std::string dorinfo =
    Text({"Gazette Test BBS", "JOHN", "SYSOP", "COM2", "38400 BAUD,N,8,1", "0",
          "JANE", "DOE", "SPRINGFIELD, IL", "0", "100", "45"});

// The names are stored in capitals in the file and come out with only the first letter of each
// word large, which turns "IL" into "Il". First and last name come from two lines and are joined
// with one blank.
TEST_F(DropFormatTest, Dorinfo) {
  ASSERT_TRUE(dorinfo_read(dorinfo, &c, &err)) << err;
  EXPECT_STREQ(c.bbs_name, "Gazette Test BBS");
  EXPECT_STREQ(c.sysop_name, "John Sysop");
  // Ports count from 0 in DoorControl, so COM2 is port 1; COM0 becomes -1 by the same step, the
  // value of a local session.
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.baud_rate, 38400u);
  EXPECT_STREQ(c.user_name, "Jane Doe");
  EXPECT_STREQ(c.user_location, "Springfield, Il");
  EXPECT_EQ(c.ansi, 0);
  EXPECT_EQ(c.security_level, 100);
  EXPECT_EQ(c.time_left, 45);
}

TEST_F(DropFormatTest, DorinfoLocalLongNamesAndShortFile) {
  // COM0 is a local session whatever the rate says; first and last names
  // keep 17 characters each.
  std::string local =
      Text({"BBS", "A", "", "COM0", "2400", "0", std::string(30, 'F'),
            std::string(30, 'L'), std::string(40, 'C'), "1", "5", "10"});
  ASSERT_TRUE(dorinfo_read(local, &c, &err)) << err;
  EXPECT_EQ(c.port, -1);
  EXPECT_EQ(c.baud_rate, 0u);
  // The sysop's last name is an empty line, and the joined name must not end in a blank because of
  // it.
  EXPECT_STREQ(c.sysop_name, "A");
  // 30 letters are cut to 17 in each half, then the case is changed: one capital and 16 small
  // letters, a blank, and the same again, 35 characters together.
  EXPECT_EQ(std::string(c.user_name),
            "F" + std::string(16, 'f') + " L" + std::string(16, 'l'));
  EXPECT_EQ(std::strlen(c.user_location), 25u);

  // Cutting at the start of the final "45" line leaves eleven complete lines, one fewer than the
  // format needs. The search runs from the end so that no earlier match can be taken.
  std::string eleven = dorinfo.substr(0, dorinfo.rfind("45\n"));
  EXPECT_FALSE(dorinfo_read(eleven, &c, &err));
  EXPECT_NE(err.find("11 lines"), std::string::npos) << err;
  // |c| still holds the values of the local file read above. Had the short file been taken line by
  // line, its COM2 would have made this 1.
  EXPECT_EQ(c.port, -1);  // nothing of the short file was taken
  EXPECT_EQ(c.time_left, 10);
}

// The cases sit on both sides of each change of rule: 9 to 10 is where digits become letters, 35
// to 36 where letters run out. A negative or very large node must fall back to DORINFO1.DEF as
// well.
TEST(DropFileNames, NodeDorinfoName) {
  struct Case {
    int node;
    const char* name;
  } cases[] = {
      {0, "DORINFO0.DEF"},  {1, "DORINFO1.DEF"},  {9, "DORINFO9.DEF"},
      {10, "DORINFOA.DEF"}, {12, "DORINFOC.DEF"}, {35, "DORINFOZ.DEF"},
      {36, "DORINFO1.DEF"}, {-1, "DORINFO1.DEF"}, {1000, "DORINFO1.DEF"}};
  for (const Case& c : cases) EXPECT_EQ(dorinfo_name(c.node), c.name) << c.node;
}

// ---------------------------------------------------------------- EXITINFO

// A record of |size| bytes with the door's fields set at their offsets.
std::string Exitinfo(std::size_t size) {
  // The buffer starts at 2400 bytes or more whatever |size| is, so the writes below stay inside it
  // even for a record of 0 bytes. The resize at the end cuts it to the size asked for.
  std::string r(std::max<std::size_t>(size, 2400), '\0');
  // Words are stored low byte first: 9600 is 0x2580, so byte 0 becomes 0x80 and byte 1 becomes
  // 0x25.
  auto put16 = [&](std::size_t at, unsigned v) {
    r[at] = char(v & 0xFF);
    r[at + 1] = char(v >> 8);
  };
  // A string is a length byte followed by its characters, with no NUL written after them. The
  // zeros around it come from the buffer.
  auto put_string = [&](std::size_t at, const char* s) {
    r[at] = char(std::strlen(s));
    std::memcpy(&r[at + 1], s, std::strlen(s));
  };
  put16(0, 9600);
  put_string(241, "JANE DOE");
  put_string(277, "SPRINGFIELD");
  // The 2363-byte layout keeps the flags and the security level at other offsets than the smaller
  // ones, so the same values are put in different places below.
  bool large = size >= 2363;
  // The extra bit in each flag byte belongs to no field the test looks at. It is there so that the
  // write-back can be seen to change single bits and not the whole byte.
  r[large ? 675 : 360] = 0x08 | 0x04 | 0x01;  // ANSI, pausing, another bit
  r[large ? 676 : 392] = 0x02 | 0x10;         // AVATAR, another bit
  put16(large ? 691 : 373, 250);
  // Only the smaller layouts get a screen length, 40, and the two minute words at 387 and 435. The
  // large one gets the time left itself, 33, at 1293 instead.
  if (!large) put16(389, 40);
  if (!large) put16(387, 100);
  if (!large) put16(435, 200);
  if (large) put16(1293, 33);
  // Byte 702 exists only from a size of 703 on, hence the strict comparison. At 1493 bytes the
  // layout changes and the flag is left out, so that size must read back without RIP.
  if (size > 702 && size < 1493) r[702] = 1;
  if (large) r[2276] = 1;
  // Bytes past the largest layout are given differing values, so a 2400-byte file has a tail that
  // is not all zeros.
  for (std::size_t i = 2363; i < size; ++i) r[i] = char(i);
  r.resize(size);
  return r;
}

unsigned Get16(const std::vector<unsigned char>& r, std::size_t at) {
  // The low byte comes first, as in put16. The shift binds tighter than the |, and both bytes are
  // widened to int before it, so nothing is lost from the high byte.
  return r[at] | r[at + 1] << 8;
}

// Sizes are taken just below, at and above each limit. A file between two layouts uses the smaller
// one: 1492 bytes are read as the 902-byte record and the last 590 bytes are not kept. A record
// shorter than its layout, such as 452 or 477 bytes, is kept at its own length.
TEST_F(DropFormatTest, ExitinfoSizeClasses) {
  struct Case {
    std::size_t size;
    int info_type;  // -1: unusable
    std::size_t kept;
  } cases[] = {
      {0, -1, 0},
      {451, -1, 0},
      {452, info_exitinfo_476, 452},
      {476, info_exitinfo_476, 476},
      {477, info_exitinfo_902, 477},
      {902, info_exitinfo_902, 902},
      {1492, info_exitinfo_902, 902},
      {1493, info_exitinfo_1493, 1493},
      {2362, info_exitinfo_1493, 1493},
      {2363, info_exitinfo_2363, 2363},
      {2400, info_exitinfo_2363, 2363},
  };
  for (const Case& k : cases) {
    SetUp();
    state = DropState{};
    bool ok = exitinfo_read(Exitinfo(k.size), &c, &state, &err);
    EXPECT_EQ(ok, k.info_type >= 0) << k.size;
    // The fields of a refused record are not compared; the other lines of the loop hold only for a
    // record that was taken.
    if (!ok) continue;
    EXPECT_EQ(state.info_type, k.info_type) << k.size;
    EXPECT_EQ(state.record.size(), k.kept) << k.size;
    EXPECT_EQ(c.baud_rate, 9600u) << k.size;
    // The binary record's names come out in capitals as stored, unlike those of the text formats,
    // whose readers change the case.
    EXPECT_STREQ(c.user_name, "JANE DOE") << k.size;
    EXPECT_STREQ(c.user_location, "SPRINGFIELD") << k.size;
    EXPECT_EQ(c.ansi, 1) << k.size;
    EXPECT_EQ(c.page_pausing, 1) << k.size;
    EXPECT_EQ(c.avatar, 1) << k.size;
    EXPECT_EQ(c.security_level, 250) << k.size;
    // The large layout yields no screen length and the smaller ones no time left, so in those
    // cases the value set by SetUp, 23 or 60, must still be there.
    EXPECT_EQ(c.screen_length, k.size >= 2363 ? 23 : 40) << k.size;
    EXPECT_EQ(c.time_left, k.size >= 2363 ? 33 : 60) << k.size;
    EXPECT_EQ(c.rip, (k.size > 702 && k.size < 1493) || k.size >= 2363)
        << k.size;
  }
}

TEST_F(DropFormatTest, ExitinfoWriteBack) {
  // Small layouts: the minutes given or taken beyond the time used move the
  // words at 387 and 435; fields the session left alone keep their bytes.
  for (std::size_t size : {452, 644, 900, 1493}) {
    SetUp();
    state = DropState{};
    ASSERT_TRUE(exitinfo_read(Exitinfo(size), &c, &state, &err));
    // The snapshot has to be taken after the read and before the changes below. The writer
    // compares |c| with it to find what the session changed, and leaves the bytes of the other
    // fields alone.
    state.as_read = c;
    // With 60 minutes read and 10 used, 50 should remain; 30 means a change of -20. The word at
    // 387 then goes up from 100 to 120 and the word at 435 down from 200 to 180.
    c.time_left = 30;      // 60 read, 10 used: 20 more were taken away
    c.security_level = 0;  // locked out
    std::vector<unsigned char> out = exitinfo_write(c, state, 10, 60);
    // A 900-byte record comes back as 644 bytes. As the result is written over the start of the
    // file, what follows byte 644 is then left as it stands on disk.
    std::size_t expected_size = size == 900 ? 644 : size;
    ASSERT_EQ(out.size(), expected_size) << size;
    EXPECT_EQ(Get16(out, 387), 120u) << size;
    EXPECT_EQ(Get16(out, 435), 180u) << size;
    EXPECT_EQ(Get16(out, 373), 0u) << size;
    // A fresh record serves as the reference: outside the three changed words, each byte of the
    // output must equal the byte that was read, the unrelated flag bits included.
    std::string record = Exitinfo(size);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if ((i >= 373 && i <= 374) || (i >= 387 && i <= 388) ||
          (i >= 435 && i <= 436)) {
        continue;
      }
      // The cast matters where char is signed. Byte 0 is 0x80, which would compare as -128 against
      // 128 and fail although the bytes are the same.
      ASSERT_EQ(out[i], uint8_t(record[i])) << "size " << size << " byte " << i;
    }
  }
  // A changed name goes back as a length-prefixed string.
  SetUp();
  state = DropState{};
  ASSERT_TRUE(exitinfo_read(Exitinfo(476), &c, &state, &err));
  state.as_read = c;
  std::strcpy(c.user_name, "Ann");
  std::vector<unsigned char> named = exitinfo_write(c, state, 0, 60);
  // The five bytes are the length, the three letters and one byte more. That last byte held the E
  // of "JANE DOE" and must now be 0, so nothing of the longer name is left behind. The literal is
  // split because "\x03A" would be read as one hex escape, and the explicit 5 keeps the NUL in the
  // string.
  EXPECT_EQ(std::string(named.begin() + 241, named.begin() + 246),
            std::string("\x03"
                        "Ann\0",
                        5));

  // The large layout stores the time left itself.
  SetUp();
  state = DropState{};
  ASSERT_TRUE(exitinfo_read(Exitinfo(2400), &c, &state, &err));
  state.as_read = c;
  c.time_left = 21;
  c.ansi = 0;
  // 33 minutes were read and 12 used, which leaves 21. No sum is carried over to other words here;
  // the value in |c| is what gets stored.
  std::vector<unsigned char> out = exitinfo_write(c, state, 12, 33);
  // The file had 2400 bytes, but only the 2363 of the layout are handed back.
  ASSERT_EQ(out.size(), 2363u);
  EXPECT_EQ(Get16(out, 1293), 21u);
  EXPECT_EQ(out[675], 0x04 | 0x01);  // only the ANSI bit went
}

// ---------------------------------------------------------------- CHAIN.TXT

const std::vector<std::string> chain_lines = {
    "7",           "the alias",   "JANE DOE",    "",          "33",
    "F",           "0.00",        "01/15/2024",  "80",        "25",
    "50",          "0",           "0",           "1",         "0",
    "    2700.00", "/sbbs/text/", "/sbbs/data/", "node1.log", "KB",
    "0",           "Gazette BBS", "THE SYSOP",   "43200",     "120",
    "0",           "0",           "0",           "0",         "8N1"};

TEST_F(DropFormatTest, ChainTxt) {
  ASSERT_TRUE(chain_txt_read(Join(chain_lines, "\r\n"), &c, &state, &err))
      << err;
  EXPECT_EQ(state.info_type, info_chain_txt);
  EXPECT_STREQ(c.user_name, "Jane Doe");
  EXPECT_EQ(c.screen_length, 25);
  EXPECT_EQ(c.security_level, 50);
  EXPECT_EQ(c.ansi, 1);
  EXPECT_EQ(c.time_left, 45);
  EXPECT_EQ(c.baud_rate, 0u);  // KB: local
  EXPECT_EQ(c.port, -1);

  // Local stays "KB"; seconds go back in their own form; CR LF is kept.
  std::vector<std::string> expected = chain_lines;
  // Lines the door does not use go back in the form they were kept in, which need not be the text
  // read: the alias changes case, and the date is cut to 8 characters and loses its last two
  // digits.
  expected[1] = "The Alias";
  expected[2] = "Jane Doe";
  expected[7] = "01/15/20";
  expected[22] = "The Sysop";
  c.time_left = 44;
  expected[15] = "    2640.00";
  EXPECT_EQ(chain_txt_write(c, state), Join(expected, "\r\n"));

  c.baud_rate = 38400;
  c.port = 1;
  std::string out = chain_txt_write(c, state);
  EXPECT_NE(out.find("\r\n1\r\n    2640.00\r\n"), std::string::npos);  // 15
  EXPECT_NE(out.find("\r\n38400\r\n2\r\n"), std::string::npos);        // 20-21
}

TEST_F(DropFormatTest, ChainTxtRoomsAndMissingLines) {
  // Line 2 holds 33 characters; the rest of an over-long line is dropped,
  // not taken as line 3.
  std::vector<std::string> lines = chain_lines;
  lines[1] = std::string(50, 'a');
  ASSERT_TRUE(chain_txt_read(Join(lines), &c, &state, &err)) << err;
  EXPECT_STREQ(c.user_name, "Jane Doe");
  EXPECT_EQ(state.kept[2], "A" + std::string(32, 'a'));

  lines.pop_back();
  lines[2] = "SOMEONE ELSE";
  EXPECT_FALSE(chain_txt_read(Join(lines), &c, &state, &err));
  EXPECT_STREQ(c.user_name, "Jane Doe");
  EXPECT_NE(err.find("line 30"), std::string::npos) << err;
}

// ---------------------------------------------------------------- SFDOORS

TEST_F(DropFormatTest, Sfdoors) {
  // Logical lines are given in several spellings, "true", "t", "no" and "F", to show that a word
  // or a single letter in either case is understood. The other lines keep their placeholders.
  std::vector<std::string> lines = Numbered(39, {{1, "7"},
                                                 {2, "JANE DOE"},
                                                 {5, "38400"},
                                                 {6, "2"},
                                                 {7, "45"},
                                                 {10, "true"},
                                                 {11, "50"},
                                                 {17, "t"},
                                                 {21, "no"},
                                                 {24, "3"},
                                                 {32, "SPRINGFIELD"},
                                                 {34, "TRUE"},
                                                 {35, "F"},
                                                 {37, "4"},
                                                 {38, "1016"}});
  ASSERT_TRUE(sfdoors_read(Join(lines), &c, &state, &err)) << err;
  EXPECT_EQ(state.info_type, info_sfdoors);
  EXPECT_STREQ(c.user_name, "Jane Doe");
  EXPECT_EQ(c.baud_rate, 38400u);
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.time_left, 45);
  EXPECT_EQ(c.ansi, 1);
  EXPECT_EQ(c.security_level, 50);
  EXPECT_EQ(c.node, 3);
  EXPECT_STREQ(c.user_location, "Springfield");
  EXPECT_EQ(c.rip, 1);
  EXPECT_EQ(c.port_irq, 4);
  EXPECT_EQ(c.port_address, 1016);

  c.time_left = 40;
  std::vector<std::string> expected = lines;
  expected[1] = "Jane Doe";
  expected[2] = "L3";
  expected[6] = "40";
  // Whatever spelling the host used, logical lines are written back as TRUE or FALSE in full.
  expected[9] = "TRUE";
  // Decimal lines that hold no number ("L12") go back as they were.
  expected[16] = "TRUE";
  expected[20] = "FALSE";
  expected[30] = "L31";
  expected[31] = "Springfield";
  expected[34] = "FALSE";
  EXPECT_EQ(sfdoors_write(c, state), Join(expected));
}

TEST_F(DropFormatTest, SfdoorsOptionalLines) {
  // 32 lines are enough, and the write-back then ends after line 32.
  std::vector<std::string> lines = Numbered(32, {{5, "2400"}});
  ASSERT_TRUE(sfdoors_read(Join(lines), &c, &state, &err)) << err;
  std::string out = sfdoors_write(c, state);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 32);
  EXPECT_TRUE(out.ends_with("\nL32\n")) << out;
  // With 31 lines the file is one short of the least the format allows.
  lines.pop_back();
  EXPECT_FALSE(sfdoors_read(Join(lines), &c, &state, &err));
}

// ---------------------------------------------------------------- DOOR.SYS

std::vector<std::string> DoorSys(int count) {
  return Numbered(count, {{1, "COM2:"},
                          {2, "38400"},
                          {4, "3"},
                          {5, "19200"},
                          {10, "john smith"},
                          {11, "Springfield, IL"},
                          {15, "50"},
                          {18, "2700"},
                          {19, "45"},
                          {20, "GR"},
                          {21, "24"},
                          {26, "9"},
                          {35, "THE SYSOP"}});
}

TEST_F(DropFormatTest, DoorSysLongForm) {
  ASSERT_TRUE(door_sys_read(Join(DoorSys(52)), &c, &state, &err)) << err;
  EXPECT_EQ(state.info_type, info_door_sys_52);
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.node, 3);
  EXPECT_EQ(c.baud_rate, 19200u);
  EXPECT_STREQ(c.user_name, "John Smith");
  EXPECT_STREQ(c.user_location, "Springfield, IL");
  EXPECT_EQ(c.security_level, 50);
  EXPECT_EQ(c.time_left, 45);
  EXPECT_EQ(c.ansi, 1);
  EXPECT_EQ(c.rip, 0);
  EXPECT_EQ(c.screen_length, 24);
  EXPECT_STREQ(c.sysop_name, "The Sysop");

  c.time_left = 40;
  std::vector<std::string> expected = DoorSys(52);
  expected[9] = "JOHN SMITH";
  expected[11] = "L12";
  expected[12] = "L13";
  expected[16] = "L17";
  expected[17] = "2400";
  expected[18] = "40";
  expected[24] = "L25";
  expected[31] = "L32";
  expected[34] = "The Sysop";
  expected[35] = "L36";
  expected[36] = "L37";
  // The placeholder "L38" does not survive: this line comes back as "N", unlike the placeholders
  // listed around it.
  expected[37] = "N";
  expected[43] = "L44";
  expected[44] = "L45";
  EXPECT_EQ(door_sys_write(&c, state), Join(expected));
  // The writer changes the caller's control, so code that uses user_name after the write-back sees
  // it in capitals.
  EXPECT_STREQ(c.user_name, "JOHN SMITH");
}

TEST_F(DropFormatTest, DoorSysLengths) {
  // Hosts write anything from the 31 lines of the old layout to all 52; each
  // goes back with the lines it had.
  struct Case {
    int lines;
    int info_type;  // -1: unusable
  } cases[] = {{30, -1},
               {31, info_door_sys_long},
               {35, info_door_sys_long},
               {40, info_door_sys_long},
               {51, info_door_sys_long},
               {52, info_door_sys_52},
               {55, info_door_sys_52}};
  for (const Case& k : cases) {
    SetUp();
    state = DropState{};
    bool ok = door_sys_read(Join(DoorSys(k.lines)), &c, &state, &err);
    ASSERT_EQ(ok, k.info_type >= 0) << k.lines;
    if (!ok) continue;
    EXPECT_EQ(state.info_type, k.info_type) << k.lines;
    std::string out = door_sys_write(&c, state);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), k.lines) << k.lines;
    // Lines past the 52 of the form carry no field, yet they must come back in order and unchanged
    // after the ones the door knows.
    if (k.lines > 52) {
      EXPECT_TRUE(out.ends_with("\nL53\nL54\nL55\n")) << out;
    }
  }
  // A file of 31 lines has no sysop line: the name stays as it was.
  SetUp();
  std::strcpy(c.sysop_name, "Before");
  ASSERT_TRUE(door_sys_read(Join(DoorSys(31)), &c, &state, &err));
  EXPECT_STREQ(c.sysop_name, "Before");
}

TEST_F(DropFormatTest, DoorSysLines) {
  struct Case {
    int line;
    const char* text;
    uint32_t baud;
    int port;
    uint8_t ansi, rip;
    const char* line1_back;
    const char* line5_back;
    const char* line20_back;
  } cases[] = {
      {20, "rip", 19200, 1, 1, 1, "COM2:", "19200", "RIP"},
      {20, "GR", 19200, 1, 1, 0, "COM2:", "19200", "GR"},
      {20, "g", 19200, 1, 1, 0, "COM2:", "19200", "GR"},
      {20, "NG", 19200, 1, 0, 0, "COM2:", "19200", "NG"},
      {20, "7E", 19200, 1, 0, 0, "COM2:", "19200", "NG"},
      {5, "N", 38400, 1, 1, 0, "COM2:", "N", "GR"},  // rate from line 2
      {5, "y", 19200, 1, 1, 0, "COM2:", "Y", "GR"},  // locked at 19200
      {5, "57600", 57600, 1, 1, 0, "COM2:", "57600", "GR"},
      {1, "COM0:", 0, -1, 1, 0, "COM0:", "0", "GR"},  // local
  };
  for (const Case& k : cases) {
    SetUp();
    state = DropState{};
    std::vector<std::string> lines = DoorSys(52);
    lines[std::size_t(k.line - 1)] = k.text;
    ASSERT_TRUE(door_sys_read(Join(lines), &c, &state, &err)) << k.text;
    EXPECT_EQ(c.baud_rate, k.baud) << k.text;
    EXPECT_EQ(c.port, k.port) << k.text;
    EXPECT_EQ(c.ansi, k.ansi) << k.text;
    EXPECT_EQ(c.rip, k.rip) << k.text;
    std::string out = door_sys_write(&c, state);
    EXPECT_TRUE(out.starts_with(std::string(k.line1_back) + "\n38400\nL3\n3\n" +
                                k.line5_back + "\n"))
        << k.text << ": " << out.substr(0, 40);
    EXPECT_NE(out.find("\n45\n" + std::string(k.line20_back) + "\n24\n"),
              std::string::npos)
        << k.text;
  }
}

TEST_F(DropFormatTest, DoorSysCommaLinesAndLongLines) {
  // Line 23 longer than a kept line keeps 78 characters; lines with commas
  // where line 24 belongs are skipped (a conference list that ran over).
  std::vector<std::string> lines = DoorSys(52);
  lines[22] = std::string(100, 'c');
  lines.insert(lines.begin() + 23, {"4,5,6", "7,8"});
  ASSERT_TRUE(door_sys_read(Join(lines), &c, &state, &err)) << err;
  EXPECT_EQ(state.info_type, info_door_sys_52);
  EXPECT_EQ(state.kept[23], std::string(78, 'c'));
  EXPECT_EQ(state.kept[24], "L24");
  // The sysop's name now stands on the 37th line of the file. Finding it shows that the shift is
  // applied to the lines after 24 as well.
  EXPECT_STREQ(c.sysop_name, "The Sysop");
  // The lines passed over go back where they were: the file keeps its 54
  // lines.
  std::vector<std::string> back = text_lines_of(door_sys_write(&c, state));
  ASSERT_EQ(back.size(), 54u);
  EXPECT_EQ(back[23], "4,5,6");
  EXPECT_EQ(back[24], "7,8");
  EXPECT_EQ(back[25], "L24");
}

TEST_F(DropFormatTest, DoorSysForms) {
  // The long form: "COM" and a digit in a file of 31 lines or more, colon or
  // not; "COMn:" as published, whatever the length. Anything else is the
  // short form.
  struct Case {
    const char* line1;
    int lines;
    bool long_form;
  } cases[] = {
      {"COM1:", 52, true}, {"COM1", 52, true},   {"com2", 31, true},
      {"COM0", 31, true},  {"COM1", 30, false},  {"COM1:", 30, true},
      {"COMX", 52, false}, {"COM", 52, false},   {"jane doe", 52, false},
  };
  for (const Case& k : cases) {
    std::vector<std::string> text = DoorSys(k.lines);
    text[0] = k.line1;
    // The views point into the strings of |text|, which must therefore stay alive and unchanged
    // until the check is done.
    std::vector<std::string_view> views(text.begin(), text.end());
    EXPECT_EQ(door_sys_is_long_form(views), k.long_form)
        << k.line1 << " in " << k.lines << " lines";
  }
  // The long form's line 1 goes back as the host wrote it, even when the
  // session ran on another port.
  std::vector<std::string> text = DoorSys(52);
  text[0] = "COM1";
  ASSERT_TRUE(door_sys_read(Join(text), &c, &state, &err)) << err;
  // Port 2 would be COM3 if the line were made anew from |c|. The missing colon of "COM1" must not
  // be added either.
  c.port = 2;
  EXPECT_TRUE(door_sys_write(&c, state).starts_with("COM1\n38400\n"));
}

TEST_F(DropFormatTest, DoorSysShortForm) {
  // The five lines are name, port, rate, minutes and graphics letter. CR LF is used here so that
  // the write-back has to repeat it.
  std::string text = Text({"jane doe", "2", "19200", "30", "G"}, "\r\n");
  ASSERT_TRUE(door_sys_read(text, &c, &state, &err)) << err;
  EXPECT_EQ(state.info_type, info_door_sys_short);
  EXPECT_STREQ(c.user_name, "Jane Doe");
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.baud_rate, 19200u);
  EXPECT_EQ(c.time_left, 30);
  EXPECT_EQ(c.ansi, 1);
  c.time_left = 25;
  EXPECT_EQ(door_sys_write(&c, state),
            Text({"Jane Doe", "2", "19200", "25", "G"}, "\r\n"));
  EXPECT_STREQ(c.user_name, "Jane Doe");  // only the long form shouts

  // Local: "0" on reading, "-1" on writing, and "-1" reads back as local.
  for (const char* port : {"0", "-1"}) {
    // |state| is not renewed, so it still describes the CR LF file read above. The plain LF
    // expected below shows that a new read replaces the remembered line end.
    SetUp();
    text = Text({"jane doe", port, "19200", "30", "M"});
    ASSERT_TRUE(door_sys_read(text, &c, &state, &err)) << port;
    EXPECT_EQ(c.baud_rate, 0u) << port;
    EXPECT_EQ(c.ansi, 0) << port;
    EXPECT_EQ(door_sys_write(&c, state),
              Text({"Jane Doe", "-1", "0", "30", "M"}))
        << port;
  }
  // The graphics line is missing. Four lines are one too few even for the short form.
  EXPECT_FALSE(
      door_sys_read(Text({"jane", "1", "2400", "30"}), &c, &state, &err));
}

TEST_F(DropFormatTest, DoorSysShape) {
  // Only a file with the form's shape is a DOOR.SYS: any five-line text file
  // (a link to the password file, notes saved under the wrong name) is
  // refused, with the line that did not fit named and not quoted.
  std::vector<std::string> long_form = DoorSys(52);
  struct Case {
    std::vector<std::string> lines;
    const char* err;  // "" when the file is read
  } cases[] = {
      {{"Line One Of An Unrelated File", "and a second", "3", "4", "5"},
       "DOOR.SYS (short form): line 2 is not the port number: not a door "
       "information file"},
      {{"root:x:0:0:root:/root:/bin/bash",
        "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin", "bin:x:2:2", "4",
        "5"},
       "DOOR.SYS (short form): line 2 is not the port number: not a door "
       "information file"},
      {{"jane doe", "1", "fast", "30", "G"},
       "DOOR.SYS (short form): line 3 is not the rate: not a door "
       "information file"},
      {{"jane doe", " -1", "0", "30", "M"}, ""},
      {[&] {
         // Each lambda is called on the spot and edits its own copy, so |long_form| stays good for
         // the cases that follow.
         auto l = long_form;
         l[1] = "a rate";
         return l;
       }(),
       "DOOR.SYS: line 2 is not the connection rate: not a door information "
       "file"},
      {[&] {
         // The rate beyond the 78 characters of a kept line: what would
         // go back holds none.
         auto l = long_form;
         l[1] = std::string(90, ' ') + "38400";
         return l;
       }(),
       "DOOR.SYS: line 2 is not the connection rate: not a door information "
       "file"},
      {[&] {
         auto l = long_form;
         l[3] = "node";
         return l;
       }(),
       "DOOR.SYS: line 4 is not the node number: not a door information "
       "file"},
      {[&] {
         auto l = long_form;
         l[4] = "Maybe";
         return l;
       }(),
       "DOOR.SYS: line 5 is not the rate (or Y or N): not a door "
       "information file"},
      {[&] {
         auto l = long_form;
         l[4] = "no";
         return l;
       }(),
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines[0] + " / " + k.lines[1]);
    SetUp();
    state = DropState{};
    // |err| has to be empty before each read, since an accepted file is checked against "" and
    // would otherwise be compared with the message of an earlier case.
    err.clear();
    bool ok = door_sys_read(Join(k.lines), &c, &state, &err);
    EXPECT_EQ(ok, k.err[0] == '\0');
    // The whole message is compared, so any text of the file that slipped into it would make the
    // test fail.
    EXPECT_EQ(err, k.err);
  }
}

TEST_F(DropFormatTest, NumberLinesThatHoldNoNumberGoBackAsRead) {
  // A number the door reads goes back as the number ("007" as "7"); a line
  // that holds none goes back as the host wrote it, field or kept line,
  // unless the session changed the field.
  struct Case {
    int line;  // in the long form
    const char* text;
    const char* back;
    int security;  // the session's security level at exit; -1 as read
  } cases[] = {
      {16, "007", "7", -1},  // times on, kept
      {16, "x1", "x1", -1},     {16, "", "", -1},
      {15, "x1", "x1", -1},  // security, a field
      {15, "x1", "20", 20},     {15, "010", "10", -1},
      {21, "many", "many", -1},  // screen length
      {4, " 3", "3", -1},        // node
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.line) + " \"" + k.text + "\"");
    SetUp();
    state = DropState{};
    std::vector<std::string> lines = DoorSys(52);
    lines[std::size_t(k.line - 1)] = k.text;
    ASSERT_TRUE(door_sys_read(Join(lines), &c, &state, &err)) << err;
    // This is what lets the writer tell the two "x1" cases apart: with the level as read the
    // host's text goes back, with the level set to 20 the number does. The snapshot must therefore
    // be taken before the next line.
    state.as_read = c;  // as read_door_information keeps it
    if (k.security >= 0) c.security_level = uint16_t(k.security);
    std::vector<std::string> back = text_lines_of(door_sys_write(&c, state));
    ASSERT_EQ(back.size(), 52u);
    EXPECT_EQ(back[std::size_t(k.line - 1)], k.back);
  }
}

TEST_F(DropFormatTest, TimeLeftThatIsNoTimeIsNoted) {
  // Every format's time line: a number of 0 or more is a time; text or a
  // negative number is noted with its line, for the start-up to refuse.
  struct Case {
    const char* name;
    std::string text;
    // The four readers that share this signature can go through one table. dorinfo_read takes no
    // |state|, so it is tested after the loop.
    bool (*read)(std::string_view, DoorControl*, DropState*, std::string*);
    int line;  // 0: a time
  } cases[] = {
      {"DOOR.SYS abc",
       Join(Numbered(
           31, {{1, "COM1:"}, {2, "1"}, {4, "1"}, {5, "1"}, {19, "abc"}})),
       door_sys_read, 19},
      {"DOOR.SYS -5",
       Join(Numbered(31,
                     {{1, "COM1:"}, {2, "1"}, {4, "1"}, {5, "1"}, {19, "-5"}})),
       door_sys_read, 19},
      {"DOOR.SYS 0",
       Join(Numbered(31,
                     {{1, "COM1:"}, {2, "1"}, {4, "1"}, {5, "1"}, {19, "0"}})),
       door_sys_read, 0},
      {"short DOOR.SYS", Text({"jane", "1", "2400", "abc", "G"}), door_sys_read,
       4},
      {"CHAIN.TXT", Join(Numbered(30, {{16, "-60.00"}})), chain_txt_read, 16},
      {"SFDOORS.DAT", Join(Numbered(32, {{7, "lots"}})), sfdoors_read, 7},
      {"SFDOORS.DAT 45", Join(Numbered(32, {{7, "45"}})), sfdoors_read, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    state = DropState{};
    // The note is kept outside |state| and |c|, so renewing those does not clear it. Without this
    // line a good time would still show the line number of the bad one before it.
    drop_bad_time_line = DropTimeLine{};
    // A bad time does not make the reader fail. The file is accepted and only the note tells that
    // the time was unusable.
    ASSERT_TRUE(k.read(k.text, &c, &state, &err)) << err;
    EXPECT_EQ(drop_bad_time_line.number, k.line);
  }
  drop_bad_time_line = DropTimeLine{};
  ASSERT_TRUE(
      dorinfo_read(Join(Numbered(12, {{4, "COM1"}, {12, "-1"}})), &c, &err));
  EXPECT_EQ(drop_bad_time_line.number, 12);
  // The note holds the text as it stood in the file along with the line number.
  EXPECT_EQ(drop_bad_time_line.text, "-1");
}

// ---------------------------------------------------------------- CALLINFO

TEST_F(DropFormatTest, Callinfo) {
  std::vector<std::string> lines = Numbered(31, {{1, "JANE DOE"},
                                                 {3, "SPRINGFIELD"},
                                                 {4, "50"},
                                                 {5, "45"},
                                                 {6, "MONO"},
                                                 {23, "25"},
                                                 {29, "COM2"},
                                                 {31, "14400"}});
  ASSERT_TRUE(callinfo_read(Join(lines), &c, &err)) << err;
  EXPECT_STREQ(c.user_name, "Jane Doe");
  EXPECT_STREQ(c.user_location, "Springfield");
  EXPECT_EQ(c.security_level, 50);
  EXPECT_EQ(c.time_left, 45);
  EXPECT_EQ(c.ansi, 0);
  EXPECT_EQ(c.screen_length, 25);
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.baud_rate, 14400u);
  lines[28] = "COM0";
  ASSERT_TRUE(callinfo_read(Join(lines), &c, &err));
  EXPECT_EQ(c.baud_rate, 0u);
  lines.pop_back();
  EXPECT_FALSE(callinfo_read(Join(lines), &c, &err));
}

// ---------------------------------------------------------------- DOOR32.SYS

TEST_F(DropFormatTest, Door32Sys) {
  // The cases vary the line type, the handle, the rate and the emulation. A remote session with a
  // rate of 0 gets 38400, since a baud_rate of 0 means local; a local one reports no handle.
  struct Case {
    const char* type;
    const char* handle;
    const char* rate;
    const char* emulation;
    bool ok;
    uint32_t baud;
    uint8_t handle_given;
    int32_t handle_read;  // file_handle when given
    uint8_t ansi, avatar, rip;
  } cases[] = {
      {"2", "5", "0", "1", true, 38400, 1, 5, 1, 0, 0},  // telnet, no rate
      {"2", "5", "115200", "2", true, 115200, 1, 5, 1, 1, 0},
      {"1", "7", "19200", "3", true, 19200, 1, 7, 1, 0, 1},
      {"0", "0", "0", "0", true, 0, 0, 0, 0, 0, 0},  // local
      // A pty host's "no handle": the file is read, the line left to -HANDLE.
      {"2", "-1", "0", "1", true, 38400, 1, -1, 1, 0, 0},
      {"1", "-5", "0", "1", true, 38400, 1, -1, 1, 0, 0},
      {"2", "99999999999", "0", "1", true, 38400, 1, -1, 1, 0, 0},
      {"9", "5", "0", "1", false, 0, 0, 0, 0, 0, 0},  // unknown line type
  };
  for (const Case& k : cases) {
    SetUp();
    // The command line's handle is set first, to a value that occurs in none of the cases, so that
    // a reader writing to the wrong pair of fields is noticed.
    c.handle_given = 1;  // -HANDLE 4 on the command line
    c.comm_handle = 4;
    std::string text = Text({k.type, k.handle, k.rate, "Gazette BBS", "12",
                             "Jane Doe", "JaneD", "50", "45", k.emulation, "3"},
                            "\r\n");
    ASSERT_EQ(door32_sys_read(text, &c, &err), k.ok) << k.type << k.handle;
    if (!k.ok) continue;
    EXPECT_EQ(c.baud_rate, k.baud) << k.type;
    EXPECT_EQ(c.file_handle_given, k.handle_given) << k.type;
    // A handle below 0 or too large for the field is noted as given, with the value -1. For a
    // local session handle_given is 0 and the number is not compared.
    if (k.handle_given) {
      EXPECT_EQ(c.file_handle, k.handle_read) << k.handle;
    }
    // The file never touches the command line's -HANDLE.
    EXPECT_EQ(c.handle_given, 1);
    EXPECT_EQ(c.comm_handle, 4);
    EXPECT_EQ(c.ansi, k.ansi) << k.emulation;
    EXPECT_EQ(c.avatar, k.avatar) << k.emulation;
    EXPECT_EQ(c.rip, k.rip) << k.emulation;
    EXPECT_STREQ(c.bbs_name, "Gazette BBS");
    EXPECT_STREQ(c.user_name, "JaneD");
    EXPECT_EQ(c.security_level, 50);
    EXPECT_EQ(c.time_left, 45);
    EXPECT_EQ(c.node, 3);
  }
}

// ---------------------------------------------------------------- garbage

TEST_F(DropFormatTest, GarbageNeverOverrunsAField) {
  std::string binary;
  // 131 is odd, so any 256 steps in a row produce every byte value once, NUL, CR and LF among
  // them. 3000 bytes are also enough for the largest EXITINFO layout.
  for (int i = 0; i < 3000; ++i) binary += char((i * 131 + 7) & 0xFF);
  // One line without an end, far longer than the name fields, tests the cut on text; the empty
  // lines and the NULs after it test the opposite, enough data with nothing in it.
  std::string no_line_ends(5000, 'x');
  std::string many_short(200, '\n');
  std::string nuls(600, '\0');
  std::string cr_only = std::string(60, '\r') + "COM1:";
  std::string huge_numbers;
  // 300 digits fit no integer type, so each numeric line of each format has to cope with an
  // overflow.
  for (int i = 0; i < 60; ++i) huge_numbers += std::string(300, '9') + "\n";
  std::string long_com = "COM1:\n";
  for (int i = 0; i < 60; ++i) long_com += std::string(300, 'Z') + ",\r\n";
  for (const std::string& bytes : {binary, no_line_ends, many_short, nuls,
                                   cr_only, huge_numbers, long_com}) {
    SetUp();
    // Results are ignored, as a reader may take or refuse such bytes. |c| goes from one reader to
    // the next within a round, while |state| is renewed before each reader that uses it.
    dorinfo_read(bytes, &c, &err);
    state = DropState{};
    exitinfo_read(bytes, &c, &state, &err);
    state = DropState{};
    chain_txt_read(bytes, &c, &state, &err);
    state = DropState{};
    sfdoors_read(bytes, &c, &state, &err);
    state = DropState{};
    // The writer works from what a successful read left in |state|, so it is called only then.
    if (door_sys_read(bytes, &c, &state, &err)) door_sys_write(&c, state);
    callinfo_read(bytes, &c, &err);
    door32_sys_read(bytes, &c, &err);
    // strnlen returns the full size when it meets no NUL, so a smaller result proves that the text
    // ends inside its array.
    EXPECT_LT(strnlen(c.user_name, sizeof c.user_name), sizeof c.user_name);
    EXPECT_LT(strnlen(c.user_location, sizeof c.user_location),
              sizeof c.user_location);
    EXPECT_LT(strnlen(c.bbs_name, sizeof c.bbs_name), sizeof c.bbs_name);
    EXPECT_LT(strnlen(c.sysop_name, sizeof c.sysop_name), sizeof c.sysop_name);
  }
}

}  // namespace
