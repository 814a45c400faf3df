// The command line as BBS hosts and sysops type it: each case is the literal
// argument text (split at blanks) and what it must leave in door_control.
#include "door/session/command_line.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/session/session_log.h"
#include "gtest/gtest.h"

namespace {

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words{"gazette"};
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

struct CommandLineTest : public ::testing::Test {
  // Parses |text| into a door_control cleared to zeros.
  const DoorControl& Parse(const std::string& text) {
    door_control = DoorControl{};
    words_ = split_words(text);
    argv_.clear();
    for (std::string& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    door_parse_command_line(int(words_.size()), argv_.data());
    return door_control;
  }

  // Runs the parser in a child process with standard output on a pipe;
  // returns what it printed and sets |*status| to its exit code (-1 when it
  // returned instead of exiting).
  // With |report|, the child's exit prints the rate and node it recorded.
  std::string ParseInChild(const std::string& text, int* status,
                           bool report = false) {
    std::fflush(stdout);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      if (report) {
        std::atexit([] {
          std::printf("[baud %u node %u]", unsigned(door_control.baud_rate),
                      unsigned(door_control.node));
        });
      }
      Parse(text);
      std::fflush(stdout);
      _exit(99);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
      out.append(buffer, size_t(n));
    }
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (*status == 99) *status = -1;
    return out;
  }

  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

using Field = std::function<int64_t(const DoorControl&)>;
const Field port = [](const DoorControl& c) { return c.port; };
const Field node = [](const DoorControl& c) { return c.node; };
const Field local = [](const DoorControl& c) { return c.force_local; };
const Field ansi = [](const DoorControl& c) { return c.ansi; };
const Field given = [](const DoorControl& c) { return c.command_line_given; };
const Field baud = [](const DoorControl& c) { return c.baud_rate; };
const Field address = [](const DoorControl& c) { return c.port_address; };
const Field irq = [](const DoorControl& c) { return c.port_irq; };
const Field time_left = [](const DoorControl& c) { return c.time_left; };
const Field max_time = [](const DoorControl& c) { return c.max_time; };
const Field security = [](const DoorControl& c) { return c.security_level; };
const Field handle = [](const DoorControl& c) { return c.comm_handle; };
const Field handle_given = [](const DoorControl& c) { return c.handle_given; };
const Field silent = [](const DoorControl& c) { return c.silent; };
const Field fossil = [](const DoorControl& c) { return c.no_fossil; };
const Field fifo = [](const DoorControl& c) { return c.no_fifo; };
const Field telnet = [](const DoorControl& c) { return c.telnet; };
const Field charset = [](const DoorControl& c) { return c.charset; };
const Field shell = [](const DoorControl& c) { return c.allow_shell; };
const Field check = [](const DoorControl& c) { return c.check_only; };

TEST_F(CommandLineTest, Values) {
  struct Case {
    const char* args;
    const char* field_name;
    Field field;
    int64_t expected;
  } cases[] = {
      // Ports: COM names count from 1, numbers from 0.
      {"-p com2 -n 3", "port", port, 1},
      {"-p com2 -n 3", "node", node, 3},
      {"/PORT 1", "port", port, 1},
      {"-P COM1", "port", port, 0},
      {"-P 0", "port", port, 0},
      {"-P COM", "port", port, -1},
      {"-P com10", "port", port, 9},
      {"-P 2", "given", given, 2},
      {"-B 2400 -P 1", "given", given, 3},
      // Option names: either prefix, any case, whole words only.
      {"-local", "local", local, 1},
      {"/L", "local", local, 1},
      {"-Local", "local", local, 1},
      {"--LOCAL", "local", local, 0},
      {"-LOC", "local", local, 0},
      {"L", "local", local, 0},
      // A single argument is taken whatever it looks like.
      {"-N -L", "node", node, 0},
      {"-N -L", "local", local, 0},
      {"-PERSONALITY foo -L", "local", local, 1},
      // Numbers: blanks, sign, digits; anything else reads as 0.
      {"-B 38400", "baud", baud, 38400},
      {"-B 115200", "baud", baud, 115200},
      {"-B fast", "baud", baud, 0},
      {"-B 2400", "given", given, 1},
      {"-TIMELEFT 45min", "time", time_left, 45},
      {"-TIMELEFT -5", "time", time_left, -5},
      {"-TIMELEFT +7", "time", time_left, 7},
      {"-TIMELEFT 65537", "time", time_left, 1},  // low 16 bits
      {"-TIMELEFT 99999999999999999999999", "time", time_left,
       int16_t(uint64_t(1) << 60)},  // saturates, never overflows
      {"-MAXTIME 20", "max", max_time, 20},
      {"-SECURITY 255", "security", security, 255},
      {"-IRQ 4", "irq", irq, 4},
      {"-IRQ 260", "irq", irq, 4},  // low 8 bits
      {"-ADDRESS 2F8", "address", address, 0x2F8},
      {"-ADDRESS 0x3e8", "address", address, 0x3E8},
      {"-ADDRESS xyz", "address", address, 0},
      {"-HANDLE 5", "handle", handle, 5},
      {"-HANDLE 5", "handle_given", handle_given, 1},
      {"-HANDLE 65535", "handle", handle, -1},  // 16 bits widened with sign
      {"-SILENT -NOFOSSIL -NOFIFO", "silent", silent, 1},
      {"-SILENT -NOFOSSIL -NOFIFO", "fossil", fossil, 1},
      {"-SILENT -NOFOSSIL -NOFIFO", "fifo", fifo, 1},
      // Telnet protocol and the caller's character set.
      {"-telnet", "telnet", telnet, 1},
      {"", "telnet", telnet, 0},
      {"-CHARSET utf-8", "charset", charset, charset_utf8},
      {"/charset UTF8", "charset", charset, charset_utf8},
      {"-CHARSET Utf-8 -CHARSET cp437", "charset", charset, charset_cp437},
      {"-CHARSET koi8-r", "charset", charset, charset_cp437},
      {"-CHARSET us-ascii", "charset", charset, charset_ascii},
      {"-CHARSET ASCII", "charset", charset, charset_ascii},
      {"-CHARSET cbm-ascii", "charset", charset, charset_ascii},
      {"", "charset", charset, charset_cp437},
      // The sysop's shell only when asked for, matched like the others.
      {"", "shell", shell, 0},
      {"-ALLOWSHELL", "shell", shell, 1},
      {"/allowshell", "shell", shell, 1},
      {"-ALLOW", "shell", shell, 0},
      // The dry run; the log takes one argument, whatever it looks like.
      {"-check", "check", check, 1},
      {"", "check", check, 0},
      {"-LOG -CHECK", "check", check, 0},
      {"-LOG /var/log/gazette.log -L", "local", local, 1},
      // The later of two wins.
      {"-N 3 /node 7", "node", node, 7},
      // Every call starts from ANSI on and 60 minutes.
      {"", "ansi", ansi, 1},
      {"", "time", time_left, 60},
      // -G: a following 0 or N (or anything without leading digits) turns
      // ANSI off and is used up; -G -L therefore does not select local mode.
      {"-G", "ansi", ansi, 1},
      {"-G 1", "ansi", ansi, 1},
      {"-G 5", "ansi", ansi, 1},
      {"-G 0", "ansi", ansi, 0},
      {"-G n", "ansi", ansi, 0},
      {"-G N", "ansi", ansi, 0},
      {"-G Y", "ansi", ansi, 0},
      {"-G -L", "ansi", ansi, 0},
      {"-G -L", "local", local, 0},
      {"-GRAPHICS 1 -L", "local", local, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field(Parse(c.args)), c.expected)
        << "args \"" << c.args << "\" field " << c.field_name;
  }
  EXPECT_EQ(Parse("").command_line_used, 1);
  Parse("-LOG /var/log/gazette.log");
  EXPECT_STREQ(command_line_log_path(), "/var/log/gazette.log");
}

TEST_F(CommandLineTest, Words) {
  struct Case {
    const char* args;
    const char* user_name;
    const char* location;
    const char* bbs_name;
    uint8_t local;
  } cases[] = {
      {"-USERNAME John Q Public -L", "John Q Public", "", "", 1},
      {"-USERNAME -L", "", "", "", 1},
      {"-username Ann /bbsname The  Pit -location Here", "Ann", "Here",
       "The Pit", 0},
      // Words that would not fit are dropped; a word is cut at the end.
      {"-LOCATION 1234567890123456789012345678901234567890", "",
       "1234567890123456789012345", "", 0},
      {"-LOCATION Saint Jean sur Richelieu Quebec Canada", "",
       "Saint Jean sur Richelieu ", "", 0},
      // An unknown option is a word like any other.
      {"-USERNAME Bob -XYZ -L", "Bob -XYZ", "", "", 1},
  };
  for (const Case& c : cases) {
    const DoorControl& d = Parse(c.args);
    EXPECT_STREQ(d.user_name, c.user_name) << c.args;
    EXPECT_STREQ(d.user_location, c.location) << c.args;
    EXPECT_STREQ(d.bbs_name, c.bbs_name) << c.args;
    EXPECT_EQ(d.force_local, c.local) << c.args;
  }
}

TEST_F(CommandLineTest, PathsAreCutToTheirFields) {
  std::string long_path = "/" + std::string(200, 'p');
  const DoorControl& d = Parse("-D " + long_path + " -CFG " + long_path);
  EXPECT_EQ(std::string(d.drop_file_path), long_path.substr(0, 59));
  EXPECT_EQ(std::string(d.config_file_name), long_path.substr(0, 79));
  EXPECT_STREQ(Parse("/DROPFILE /bbs/node1").drop_file_path, "/bbs/node1");
}

TEST_F(CommandLineTest, NullArgumentVectorOnlySetsBadParameter) {
  door_control = DoorControl{};
  door_control.time_left = 17;
  door_parse_command_line(3, nullptr);
  EXPECT_EQ(door_control.last_error, 3);
  EXPECT_EQ(door_control.time_left, 17);
  EXPECT_EQ(door_control.command_line_used, 0);
}

TEST_F(CommandLineTest, HelpScreen) {
  const std::string help =
      "AVALIABLE COMMAND LINE OPTIONS (Some can be overriden by config/drop "
      "file)\n"
      " -C or -CONFIG    - Specfies configuration filename.\n"
      " -L or -LOCAL     - Causes door to operate in local mode, without "
      "requiring a\n"
      "                    door information (drop) file.\n"
      " -D or -DROPFILE  - Door information file directory and/or filename.\n"
      " -N x or -NODE x  - Sets the node number to use.\n"
      " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate "
      "to use.\n"
      " -P x or -PORT x  - Sets serial port to use. For COM1: use -P 0 or -P "
      "COM1, for\n"
      "                    COM2: use -P 1 or -P COM2, etc.\n"
      " -ADDRESS x       - Sets serial port address in HEXIDECIMAL (if no "
      "FOSSIL).\n"
      " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not "
      "used).\n"
      " -NOFOSSIL        - Disables use of FOSSIL driver, even if available.\n"
      " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no "
      "FOSSIL).\n"
      " -MAXTIME x       - Sets the maximum number of minutes that any user "
      "will be\n"
      "                    permitted to access the door, regardless of time "
      "left.\n"
      " -SILENT          - Operate in silent mode, with no local display.\n"
      " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display "
      "mode.\n"
      " -BBSNAME x       - Name of BBS.\n"
      " -USERNAME x      - Name of user who is currently online.\n"
      " -TIMELEFT x      - User's time remaining online.\n"
      " -SECURITY x      - User's security level.\n"
      " -LOCATION x      - Location from which user is calling.\n"
      " -?, -H or -HELP  - Displays command-line help and exits.\n";
  // The help option ends the scan: -? -B shows no missing-parameter text.
  // -? and -H show the screen alone; -HELP (the name the start-up failure's
  // hint gives) adds the Linux options after it.
  for (const char* args : {"-?", "/h", "-? -B"}) {
    int status = 0;
    EXPECT_EQ(ParseInChild(args, &status), help) << args;
    EXPECT_EQ(status, 1) << args;
  }
  for (const char* args : {"-HELP", "-B 2400 -help -L"}) {
    int status = 0;
    std::string out = ParseInChild(args, &status);
    EXPECT_EQ(out.substr(0, help.size()), help) << args;
    for (const char* option :
         {"\n -HANDLE n ", "\n -CHARSET name ", "\n -TELNET ", "\n -CHECK ",
          "\n -LOG file ", "\n -ALLOWSHELL ", "\n -MAXTIME x ",
          "\n --version "})
      EXPECT_NE(out.find(option, help.size() - 1), std::string::npos) << option;
    EXPECT_EQ(status, 1) << args;
  }
  // Options before it have been recorded when the program ends.
  int status = 0;
  std::string out = ParseInChild("-B 2400 -? -N 5", &status, true);
  EXPECT_EQ(out, help + "[baud 2400 node 0]");
  EXPECT_EQ(status, 1);
}

TEST_F(CommandLineTest, UnknownOptionsAreNamedNotActedOn) {
  // The scan skips them as before; the session names them to the sysop.
  const DoorControl& d = Parse(
      "-HANDEL 0 --LOCAL -USERNAME Jo -L /bbs/door.sys 12 -CHARSET latin1");
  EXPECT_EQ(d.comm_handle, 0);
  EXPECT_EQ(d.handle_given, 0);
  EXPECT_EQ(d.force_local, 1);
  EXPECT_STREQ(d.user_name, "Jo");
  EXPECT_EQ(command_line_unknown_options(),
            (std::vector<std::string>{"-HANDEL", "--LOCAL", "/bbs/door.sys"}));
  EXPECT_EQ(command_line_notes(),
            (std::vector<std::string>{
                "unknown options ignored: -HANDEL --LOCAL /bbs/door.sys",
                "unknown character set \"latin1\" for -CHARSET, using cp437"}));
  Parse("-D /bbs/door.sys -USERNAME -X Y -CHARSET utf-8");
  EXPECT_TRUE(command_line_notes().empty());
}

TEST_F(CommandLineTest, Version) {
  int status = 0;
  EXPECT_EQ(ParseInChild("-L --version -?", &status),
            "gazette " GAZETTE_VERSION "\n");
  EXPECT_EQ(status, 0);
}

TEST_F(CommandLineTest, MissingParameter) {
  struct Case {
    const char* args;
    const char* typed;
  } cases[] = {
      {"-P", "-P"},
      {"-L /port", "/port"},
      {"-B", "-B"},
      {"-node", "-node"},
      {"-D", "-D"},
      {"-HANDLE", "-HANDLE"},
      {"-USERNAME", "-USERNAME"},
      {"-Location", "-Location"},
      {"/BBSNAME", "/BBSNAME"},
      {"-ADDRESS", "-ADDRESS"},
      {"-CHECK -log", "-log"},
  };
  for (const Case& c : cases) {
    int status = 0;
    EXPECT_EQ(ParseInChild(c.args, &status),
              std::string("Missing parameter for option: ") + c.typed + "\n")
        << c.args;
    EXPECT_EQ(status, 1) << c.args;
  }
  // -G and the options without arguments never miss one.
  for (const char* args : {"-G", "-L", "-PERSONALITY", "-SILENT", "-CHECK"}) {
    int status = 0;
    EXPECT_EQ(ParseInChild(args, &status), "") << args;
    EXPECT_EQ(status, -1) << args;
  }
}

}  // namespace
