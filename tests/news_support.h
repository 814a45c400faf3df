// Shared pieces of the news door's end-to-end tests: news files made with the
// real compress, a drop file as a BBS leaves it, and the door started on a
// socket or pty line with its screen read back through the terminal emulator.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "newsfile/index_record.h"
#include "tests/testlib/testlib.h"

namespace news_test {

// The .Z stream of |text| as Debian's compress writes it (block mode, 16 bits).
inline std::string compress_text(const std::string& text) {
  ScratchDir tmp;
  tmp.write("t", text);
  std::string cmd = "compress -c '" + tmp.file("t") + "' > '" + tmp.file("t.Z") + "'";
  int status = std::system(cmd.c_str());
  // compress exits 2 when the output is larger than the input; still fine.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 1) << cmd;
  return tmp.read("t.Z");
}

struct Story {
  std::string headline;
  std::string text;  // the whole article text: first part, "~", body, "~"
};

// Writes gazette.idx and gazette.dat for |stories| in file order (the door
// lists the last one first).
inline void write_news(const ScratchDir& dir, const std::vector<Story>& stories) {
  std::string index, data;
  for (const Story& s : stories) {
    std::string z = compress_text(s.text);
    index += index_record_bytes(uint32_t(z.size()), uint32_t(data.size() + 1), s.headline);
    data += z;
  }
  dir.write("gazette.idx", index);
  dir.write("gazette.dat", data);
}

// |count| stories headed "Headline 1" ... in browser order: the list shows
// the file's last record first, so the file holds them in reverse.
inline std::vector<Story> numbered_stories(int count) {
  std::vector<Story> stories;
  for (int i = count; i >= 1; --i) {
    std::string n = std::to_string(i);
    stories.push_back({"Headline " + n, "Day~Story number " + n + " body.~"});
  }
  return stories;
}

// Word |i| of body_of_lines: "Line01" and so on, then 30 dashes, 36
// characters in all.
inline std::string line_word(int i) {
  char word[16];
  std::snprintf(word, sizeof word, "Line%02d", i);
  return std::string(word) + std::string(30, '-');
}

// |count| lines' worth of text: words of 36 characters, as wide as the
// article window's text, so each word closes a line alone.
inline std::string body_of_lines(int count) {
  std::string body;
  for (int i = 1; i <= count; ++i) body += line_word(i) + " ";
  return body;
}

// A DOOR.SYS (long form, 31 lines, CR LF) for a caller on node 1 whose
// terminal is |graphics| ("GR" ANSI, "NG" plain ASCII).
inline std::string door_sys(const char* graphics = "GR") {
  const char* lines[] = {
      "COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y",
      "john caller", "Springfield", "555-1234", "555-5678", "SECRET", "100",
      "12", "01/01/24", "3600", "60", graphics, "23", "N", "1,2,3", "1",
      "12/31/99", "1", "0", "0", "0", "0", "01/01/24"};
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// A DOOR32.SYS (CR LF) for Jane Caller on node 1: line 1 the line's kind
// ("2" telnet), line 2 its handle, line 10 the emulation ("1" ANSI, "0"
// plain ASCII).
inline std::string door32_sys(const char* type, const char* handle,
                              const char* emulation = "1") {
  std::string text;
  for (const char* line :
       {type, handle, "38400", "Gazette BBS", "1", "Jane Caller", "jcaller",
        "20", "45", emulation, "1"})
    text += std::string(line) + "\r\n";
  return text;
}

// The door as a BBS starts it: DOOR.SYS in its directory, the caller's line
// a socket handed over as descriptor 3 (or a pty on standard input/output).
class Door {
 public:
  // |env|: extra environment entries ("NAME=value").
  explicit Door(const ScratchDir& dir, LineKind kind = LineKind::socket,
                std::vector<std::string> extra_args = {},
                const std::vector<std::string>& env = {})
      : process_(args(kind, std::move(extra_args)), dir.path(), kind, env) {}

  DoorProcess& process() { return process_; }
  VtScreen& screen() { return process_.screen(); }
  void send(std::string_view keys) { process_.send(keys); }

  // Reads until |done| holds for the screen (or 20 s pass).
  bool wait(const std::function<bool()>& done, int timeout_ms = 20000) {
    return process_.read_until(done, timeout_ms);
  }
  // Reads until row |row| contains |text|.
  bool wait_row(int row, std::string_view text, int timeout_ms = 20000) {
    bool ok = wait([&] { return row_has(row, text); }, timeout_ms);
    if (!ok) ADD_FAILURE() << "row " << row << " never showed \"" << text
                           << "\"; screen:\n" << screen().text();
    return ok;
  }
  bool row_has(int row, std::string_view text) {
    return screen().row_text(row).find(text) != std::string::npos;
  }
  // Reads until |text| shows anywhere on the screen.
  bool wait_text(std::string_view text, int timeout_ms = 20000) {
    bool ok = wait([&] { return screen().text().find(text) != std::string::npos; },
                   timeout_ms);
    if (!ok) ADD_FAILURE() << "never showed \"" << text << "\"; screen:\n"
                           << screen().text();
    return ok;
  }
  // Reads until the door has been quiet for a moment: for checks that a key
  // changed nothing.
  void settle() { process_.settle(150); }

  // From the title screen to the main menu.
  void to_menu() {
    ASSERT_TRUE(wait_row(23, "Hit any key"));
    send(" ");
    ASSERT_TRUE(wait_text("Select from the headlines"));
    settle();
  }
  // From a screen that "q" takes back to the menu (the browser, random
  // reading): to the menu, then out of the door with exit code 0.
  void quit() {
    send("q");
    ASSERT_TRUE(wait_text("Select from the headlines"));
    settle();
    send("q");
    EXPECT_EQ(exit_code(), 0);
  }
  int exit_code(int timeout_ms = 30000) { return process_.wait_exit(timeout_ms); }

 private:
  static std::vector<std::string> args(LineKind kind, std::vector<std::string> extra) {
    std::vector<std::string> a = {build_path("news/gazette"), "-HANDLE",
                                  kind == LineKind::socket ? "3" : "0"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  DoorProcess process_;
};

// Reads a long article on: presses a key at each " Hit any key " until
// |done| holds for the screen (its last lines shown); false (with a failure
// added) when it never did.
inline bool page_until(Door& door, const std::function<bool()>& done,
                       int timeout_ms = 20000) {
  for (int pages = 0; pages < 1000; ++pages) {
    if (!door.wait([&] { return done() || door.row_has(22, " Hit any key "); },
                   timeout_ms))
      break;
    door.settle();
    if (done()) return true;
    size_t before = door.process().output().size();
    door.send("x");
    door.wait([&] { return door.process().output().size() > before; });
  }
  ADD_FAILURE() << "the article's end never showed; screen:\n"
                << door.screen().text();
  return false;
}

inline std::string read_file(const std::string& path) {
  std::string bytes;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  std::fclose(in);
  return bytes;
}

// A scratch directory set up as a BBS door directory: the display files and
// instructions shipped with the door, a DOOR.SYS and the news of |stories|.
inline void set_up_door_dir(const ScratchDir& dir, const std::vector<Story>& stories,
                            bool with_display_files = true) {
  if (with_display_files) {
    for (const char* f : {"gazette.ANS", "gazette.AVT", "gazette.ASC", "gazmain.ANS",
                          "gazmain.AVT", "gazmain.ASC", "instruct.txt"}) {
      std::string bytes = read_file(source_path(std::string("samples/door/") + f));
      ASSERT_FALSE(bytes.empty()) << f;
      dir.write(f, bytes);
    }
  }
  dir.write("DOOR.SYS", door_sys());
  write_news(dir, stories);
}

// Reads until the caller's screen shows |text|; after 20 s adds a failure
// with the screen and returns false.
inline bool screen_shows(DoorProcess& door, std::string_view text) {
  if (door.read_until(
          [&] { return door.screen().text().find(text) != std::string::npos; }))
    return true;
  ADD_FAILURE() << "never showed \"" << text << "\"; screen:\n"
                << door.screen().text();
  return false;
}

// Sends |keys|, reads until the screen shows |text| (as screen_shows) and
// then until the door is quiet; false when |text| never showed.
inline bool press(DoorProcess& door, std::string_view keys,
                  std::string_view text) {
  door.send(keys);
  bool shown = screen_shows(door, text);
  door.settle();
  return shown;
}

// Names in |dir| that are working files of the door (none may stay behind).
inline std::vector<std::string> working_files(const ScratchDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.list())
    if (name.rfind("gazette.bin", 0) == 0 || name.rfind("story.txt", 0) == 0)
      found.push_back(name);
  return found;
}

}  // namespace news_test
