// A real caller's telnet client against the door on its raw telnet socket:
// Debian's telnet runs in tmux behind luit (code page 437 to UTF-8) and
// connects to a small host here that negotiates as a BBS does (WILL ECHO,
// WILL SGA, no BINARY), then hands the connected socket to the door with a
// DOOR32.SYS naming it and -TELNET. Outside binary mode the client sends
// Enter as CR NUL, or as CR LF after "toggle crlf"; both are one Enter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/news_support.h"

namespace {

using news_test::door32_sys;
using news_test::numbered_stories;
using news_test::set_up_door_dir;

// Reads from |fd| until |done| holds for all read so far (5 s at most).
std::string read_until(int fd,
                       const std::function<bool(const std::string&)>& done) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done(got) && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
  }
  return got;
}

bool has(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

// The BBS: listens on 127.0.0.1, takes the caller and negotiates as a BBS
// does before it starts a door, answering nothing the client asks.
class TelnetHost {
 public:
  TelnetHost() {
    listener_ = listen_on_loopback(1, &port_);
    EXPECT_GE(listener_, 0) << "cannot listen on loopback";
  }
  ~TelnetHost() {
    if (caller_ >= 0) close(caller_);
    close(listener_);
  }
  int port() const { return port_; }
  int caller() const { return caller_; }

  // Takes the caller and offers to echo and to suppress go-ahead; true once
  // the client agreed to both (it is then in character mode).
  bool answer_and_negotiate() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    caller_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller_ < 0) return false;
    const std::string offers =
        "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SGA
    if (write(caller_, offers.data(), offers.size()) != ssize_t(offers.size()))
      return false;
    std::string answers = read_until(caller_, [](const std::string& got) {
      return has(got, "\xff\xfd\x01") &&
             has(got, "\xff\xfd\x03");  // DO ECHO, DO SGA
    });
    return has(answers, "\xff\xfd\x01") && has(answers, "\xff\xfd\x03");
  }

  // Starts the door in |dir| on the caller's socket as descriptor 3, the
  // way a host does: DOOR32.SYS names it, and -TELNET.
  pid_t start_door(const ScratchDir& dir) {
    std::string gazette = build_path("news/gazette");
    std::string drop = dir.file("DOOR32.SYS");
    std::string log = dir.file("door.log");
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDONLY);
      int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (null_fd < 0 || log_fd < 0 || dup2(null_fd, 0) < 0 ||
          dup2(log_fd, 1) < 0 || dup2(log_fd, 2) < 0 || dup2(caller_, 3) < 0 ||
          chdir(dir.path().c_str()) != 0)
        _exit(127);
      execl(gazette.c_str(), gazette.c_str(), "-D", drop.c_str(), "-TELNET",
            nullptr);
      _exit(127);
    }
    // The door has the caller now; the host keeps no copy, so the call ends
    // when the door ends.
    close(caller_);
    caller_ = -1;
    return pid;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  int caller_ = -1;
};

// The door's exit status, or -1 when it has not ended within 10 s.
int wait_exit(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    int status;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (got < 0 && errno != EINTR) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

struct ClientCase {
  const char* name;
  bool toggle_crlf;  // ^] "toggle crlf" before the door starts
};

TEST(TelnetClient, SessionThroughARealTelnetClient) {
  const ClientCase cases[] = {
      {"CR NUL (not binary)", false},
      {"CR LF (toggle crlf)", true},
  };
  const std::string luit = shell_quoted(luit_program());
  ASSERT_EQ(std::system(("command -v telnet >/dev/null && " + luit +
                         " -V 2>&1 | grep -q 'luit - 2[.]'")
                            .c_str()),
            0)
      << "telnet and luit 2 are needed: scripts/install-deps --test provides "
         "them (luit 2 unpacked into build/luit/ unless it is on PATH)";
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    // What the client sends for Enter.
    const std::string enter =
        c.toggle_crlf ? std::string("\r\n") : std::string("\r\0", 2);
    ScratchDir dir;
    set_up_door_dir(dir, numbered_stories(3));
    std::remove(dir.file("DOOR.SYS").c_str());
    dir.write("DOOR32.SYS", door32_sys("2", "3"));

    TelnetHost host;
    TmuxPane pane(luit + " -encoding CP437 telnet 127.0.0.1 " +
                  std::to_string(host.port()));
    ASSERT_TRUE(host.answer_and_negotiate()) << pane.text();
    ASSERT_TRUE(pane.wait_text("Escape character is"));
    if (c.toggle_crlf) {
      pane.keys("C-]");
      ASSERT_TRUE(pane.wait_text("telnet>"));
      pane.keys("'toggle crlf' Enter");
      ASSERT_TRUE(pane.wait_text("<CR><LF>"));
    }
    // The client's Enter as the host sees it, before the door has the line.
    pane.keys("Enter");
    // (A late answer to the negotiation may come first.)
    std::string sent = read_until(host.caller(), [&](const std::string& got) {
      std::size_t cr = got.find('\r');
      return cr != std::string::npos && got.size() >= cr + enter.size();
    });
    std::size_t cr = sent.find('\r');
    ASSERT_NE(cr, std::string::npos);
    ASSERT_EQ(sent.substr(cr), enter);

    pid_t door = host.start_door(dir);
    ASSERT_GT(door, 0);
    ASSERT_TRUE(pane.wait_text("Hit any key"));
    EXPECT_TRUE(pane.shows("\u2588\u2588\u2588\u2588"))
        << pane.text();  // CP437 blocks
    pane.keys("x");
    ASSERT_TRUE(pane.wait_text("Select from the headlines"));
    pane.settle();
    pane.keys("s");
    ASSERT_TRUE(pane.wait_text("Headline 3"));
    ASSERT_TRUE(pane.wait_text("Movement Keys"));
    pane.settle();
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_text("Story number 1 body."));
    // The second byte of the Enter did not close the article: it stays
    // until a key, in its frame.
    pane.settle(800);
    std::string article = pane.text();
    EXPECT_TRUE(has(article, "Story number 1 body.")) << article;
    // Single and double frame lines, corners and shades as code page 437
    // draws them.
    for (const char* box :
         {"\u250c", "\u2510", "\u2514", "\u2518", "\u2500", "\u2502", "\u2550",
          "\u2557", "\u255d", "\u2592", "\u2580", "\u2584"})
      EXPECT_TRUE(has(article, box)) << "no " << box << " in\n" << article;
    pane.keys("x");
    ASSERT_TRUE(pane.wait_gone("Story number 1 body."));
    pane.settle();
    pane.keys("q");
    ASSERT_TRUE(pane.wait_text("Select from the headlines"));
    pane.settle();
    pane.keys("Q");
    EXPECT_EQ(wait_exit(door), 0) << dir.read("door.log");
  }
}

// A plain-ASCII caller (DOOR32.SYS emulation 0) on a terminal that takes a
// form feed as a line feed, as tmux, xterm and Debian's telnet do: the main
// screen starts in column 1 after the title and after the instructions,
// its header on one line.
TEST(TelnetClient, PlainCallersMainScreenStartsInColumnOne) {
  const std::string luit = shell_quoted(luit_program());
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(3));
  std::remove(dir.file("DOOR.SYS").c_str());
  dir.write("DOOR32.SYS", door32_sys("2", "3", "0"));
  dir.write("instruct.asc",
            news_test::read_file(source_path("samples/door/instruct.asc")));

  TelnetHost host;
  TmuxPane pane(luit + " -encoding CP437 telnet 127.0.0.1 " +
                std::to_string(host.port()));
  ASSERT_TRUE(host.answer_and_negotiate()) << pane.text();
  ASSERT_TRUE(pane.wait_text("Escape character is"));
  pid_t door = host.start_door(dir);
  ASSERT_GT(door, 0);
  // The last line holding |text| in the pane: it starts in column 1 with
  // the main screen's header whole.
  auto header_in_column_one = [&](const std::string& screen) {
    std::string last;
    for (const std::string& line : text_lines(screen))
      if (has(line, "News Door")) last = line;
    return last.rfind("GAZETTE - The News Door", 0) == 0 &&
           has(last, "Main Menu");
  };
  ASSERT_TRUE(pane.wait_text("Hit any key"));
  pane.keys("x");
  ASSERT_TRUE(pane.wait_text("Your choice:"));
  pane.settle();
  EXPECT_TRUE(header_in_column_one(pane.text())) << pane.text();
  EXPECT_FALSE(pane.shows("Hit any key")) << "the title's prompt stays";

  pane.keys("i");
  ASSERT_TRUE(pane.wait_text("returns to the BBS."));
  ASSERT_TRUE(pane.wait_text("Hit any key"));
  pane.keys("x");
  ASSERT_TRUE(pane.wait_gone("Hit any key"));
  ASSERT_TRUE(pane.wait(header_in_column_one, "the main screen again"));
  pane.settle();
  pane.keys("q");
  EXPECT_EQ(wait_exit(door), 0) << dir.read("door.log");
}

}  // namespace
