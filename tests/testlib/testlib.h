// Helpers shared by the tests: a real terminal emulator (libvterm) fed with
// what the door sends, the door's binaries run over a real pty or socketpair,
// and scratch directories on disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Path of a built binary (GAZETTE_BUILD) or a source file (GAZETTE_SOURCE).
std::string build_path(std::string_view relative);
std::string source_path(std::string_view relative);

// A fresh directory under /tmp, removed with its contents by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;  // path/name
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;  // "" when missing
  bool exists(std::string_view name) const;
  std::vector<std::string> list() const;  // names in the directory
 private:
  std::string path_;
};

// Makes |path| the current directory for its lifetime (the door looks its
// files up in the current directory).
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
 private:
  std::string old_;
};

// The lines of |text| without their line ends (carriage returns dropped).
std::vector<std::string> text_lines(std::string_view text);

// Runs |command| through the shell and gives what it wrote to standard
// output ("" when it could not be started).
std::string run_command(const std::string& command);
// |text| as one word for the shell, in single quotes.
std::string shell_quoted(const std::string& text);

// A TCP socket listening on 127.0.0.1 at a port the system chose, with
// room for |backlog| callers waiting; that port goes to |*port|. -1 when it
// cannot be had.
int listen_on_loopback(int backlog, int* port);

// Clears the drop-file directories and node the test's own environment may
// name (TASK, RA, QUICK, PCB, BBS), so that they never reach the doors
// started from now on (children inherit the rest of it).
void unset_drop_file_variables();

// The luit the tests run (luit 2, which knows -encoding CP437): the one the
// build was configured with (GAZETTE_LUIT), "luit" on PATH by default.
std::string luit_program();

// A detached 80 x 25 tmux pane on a server of its own (parallel tests never
// share one), UTF-8 whatever the caller's locale, no user configuration,
// running |command| through the shell. The pane stays after the command
// ends, so its last screen can be read; the destructor ends the server.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& command);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string text();                   // the pane as capture-pane prints it
  void keys(const std::string& names);  // tmux send-keys |names|
  bool shows(const std::string& text);
  // Waits until |done| holds for the pane's text; after |timeout_ms| adds a
  // failure saying |what| with the pane and returns false.
  bool wait(const std::function<bool(const std::string&)>& done,
            const std::string& what, int timeout_ms = 20000);
  bool wait_text(const std::string& text);  // until |text| shows
  bool wait_gone(const std::string& text);  // until |text| no longer shows
  // Waits until the pane has not changed for |quiet_ms| (10 s at most).
  void settle(int quiet_ms = 500);

 private:
  std::string tmux_;
};

// CP437 byte to Unicode code point, and back (0 when not in CP437).
char32_t cp437_to_unicode(unsigned char byte);
unsigned char unicode_to_cp437(char32_t code_point);

// An 80 x 25 (or other) VT screen. Bytes are CP437 as a BBS caller receives
// them; form feed clears the screen and homes the cursor as BBS terminals do.
// In UTF-8 mode it is a terminal program of the xterm family instead: bytes
// are UTF-8 and go to the emulator as they come (a form feed is a line feed).
class VtScreen {
 public:
  explicit VtScreen(int rows = 25, int columns = 80);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;
  // Chooses UTF-8 mode for the bytes fed from now on.
  void set_utf8(bool utf8);
  void feed(std::string_view bytes);
  // 1-based. The cell's character as a CP437 byte, its PC attribute byte
  // (foreground, bright, background, flashing).
  unsigned char character(int row, int column) const;
  unsigned char attribute(int row, int column) const;
  // Row |row| as CP437 bytes, trailing blanks kept (80 bytes).
  std::string row_text(int row) const;
  // All rows joined with '\n', trailing blanks of each row removed.
  std::string text() const;
  int cursor_row() const;     // 1-based
  int cursor_column() const;  // 1-based
 private:
  void feed_cp437(std::string_view cp437_bytes);
  struct Impl;
  Impl* impl_;
};

// How the door under test gets its line.
enum class LineKind {
  socket,  // a socketpair; the child gets its end as fd 3 (-HANDLE 3)
  pty,     // a pty as the child's stdin/stdout (-HANDLE 0), cooked + echo
};

// A door process under test. The child runs |argv| (argv[0] a path) in |cwd|
// with the extra |env| entries ("NAME=value"). A non-zero |send_buffer| sets
// SO_SNDBUF on the door's end of a socket line (a slow or distant caller).
class DoorProcess {
 public:
  DoorProcess(const std::vector<std::string>& argv, const std::string& cwd,
              LineKind kind, const std::vector<std::string>& env = {},
              int send_buffer = 0);
  ~DoorProcess();  // kills the child if still running
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  void send(std::string_view bytes);
  // From now on reads at most |bytes_per_second| (with a 16-byte burst, a
  // UART's FIFO), as a caller's modem takes them; 0 reads all there is.
  void limit_rate(int bytes_per_second);
  // Everything received so far is also fed to screen().
  std::string read_for(int ms);  // reads for |ms|, returns what came
  // Reads until |needle| has been received (in all output so far, from the
  // point of the last call) or |timeout_ms| passes; true when seen.
  bool wait_for(std::string_view needle, int timeout_ms = 20000);
  // Reads until |done| holds (checked between reads) or |timeout_ms|
  // passes; true when it held.
  bool read_until(const std::function<bool()>& done, int timeout_ms = 20000);
  // Reads until nothing more arrives for |quiet_ms|.
  void settle(int quiet_ms = 300, int timeout_ms = 20000);
  const std::string& output() const { return output_; }  // all bytes so far
  VtScreen& screen() { return screen_; }
  // Closes our end of the line (carrier lost for the door).
  void close_line();
  // Waits for the child to end; its exit status, or -1 on time-out, or
  // 128 + signal when killed by a signal.
  int wait_exit(int timeout_ms = 30000);
  void signal(int sig);
  pid_t pid() const { return pid_; }
  // Standard output/error of the child, when the line is a socket
  // (collected into a file; read after exit).
  std::string child_stdout() const;
 private:
  // Reads what is there within |timeout_ms| (as the rate limit allows);
  // false at the end of the line (the door closed it, or ours is closed).
  bool read_some(int timeout_ms);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  std::size_t mark_ = 0;
  std::string stdout_file_;
  VtScreen screen_;
  int status_ = -2;
  int rate_ = 0;                 // bytes per second; 0 unlimited
  double rate_allowance_ = 0;    // bytes the rate lets through now
  long long rate_time_ms_ = 0;   // when the allowance was reckoned
};
