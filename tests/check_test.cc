// gazette -CHECK, the dry run a sysop runs with the host's command line: the
// report's findings and exit code for a good door directory and for the
// mistakes it is there to catch, with not one byte on the caller's line and
// nothing written.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::Story;
using news_test::set_up_door_dir;

// The order matters: the last story is the newest, which the report quotes as the newest headline
// and counts as article 1.
std::vector<Story> three_stories() {
  return {{"Oldest story", "Day~Old body.~"},
          {"Middle story", "Day~Middle body.~"},
          {"Newest story", "Day~New body.~"}};
}

// The names and contents of everything in |dir|.
std::vector<std::pair<std::string, std::string>> snapshot(const ScratchDir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : dir.list()) files.emplace_back(name, dir.read(name));
  // Sorting makes two snapshots comparable whatever order the directory is listed in. Only names
  // and contents are held, so a changed mode or time would not show up as a difference.
  std::sort(files.begin(), files.end());
  return files;
}

// The line must match from end to end. An expected line that is only the beginning of a longer
// finding does not count, so a row has to give the full wording.
bool has_line(const std::string& report, const std::string& line) {
  for (const std::string& l : text_lines(report))
    if (l == line) return true;
  return false;
}

// The door, copied where any user may run it (a checkout may lie in a private
// directory), so that a test can run it as another user.
class ProgramCopy {
 public:
  ProgramCopy() {
    // Another user must be able to enter the directory before it can run the program inside it.
    chmod(dir_.path().c_str(), 0755);
    std::filesystem::copy_file(build_path("news/gazette"), path());
  }
  std::string path() const { return dir_.file("gazette"); }

 private:
  // The copy has its own directory, apart from the door directory of each case, so it does not
  // turn up in the snapshots.
  ScratchDir dir_;
};

// |argv| run as user and group |id| (no supplementary groups).
std::vector<std::string> as_user(int id, std::vector<std::string> argv) {
  // setpriv sets the ids and then becomes the program itself, so the exit code the test waits for
  // is the door's and not that of a wrapper.
  std::string n = std::to_string(id);
  std::vector<std::string> full = {"/usr/bin/setpriv", "--reuid=" + n,
                                   "--regid=" + n, "--clear-groups"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// The row for the unwritable directory has this number written out in its expected line ("as uid
// 12347"), so the two must change together.
constexpr int other_user = 12347;

// The report's line for sample display file |name| and the callers given it.
std::string display_line(const std::string& name, const std::string& callers) {
  // The size is taken from the sample itself, so editing a sample does not break the expected
  // line. It does rely on the door directory holding the same bytes as the sample.
  std::string bytes = news_test::read_file(source_path("samples/door/" + name));
  return "display: " + name + ": " + callers + " callers, " +
         std::to_string(bytes.size()) + " bytes, code page 437";
}

// A row holds the change made to a good directory, the exit code and the lines the report must
// contain; other lines are allowed. A row with a "problem" line expects 10, while rows with
// nothing worse than a warning expect 0.
TEST(Check, ReportsFindingsAndExitCodeWithoutTouchingTheLine) {
  unset_drop_file_variables();
  // Only root can switch to another user, so the row that needs this is skipped for anyone else.
  bool root = geteuid() == 0;
  ProgramCopy program;
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> set_up;  // after the good setup
    bool as_other_user;
    int exit_code;
    std::vector<std::string> lines;  // whole lines the report must hold
  };
  // The rows are built before any scratch directory exists, so they hold this marker and the loop
  // below puts the real path in.
  const std::string dir_marker = "@DIR@";  // replaced by the directory
  const Case cases[] = {
      {"a good directory",
       [](const ScratchDir&) {},
       false,
       0,
       {"drop file: @DIR@/DOOR.SYS (DOOR.SYS long form)",
        "caller: John Caller, node 1, security 100", "time: 60 minutes left",
        "dialect: ANSI, a screen of 23 lines",
        "line: socket on descriptor 3 (-HANDLE)",
        "charset: cp437 (code page 437)",
        "telnet: off: the line carries the caller's bytes as they are",
        "directory: @DIR@",
        "directory: as root (uid 0) the door can create and remove its "
        "working files here",
        "news: gazette.idx: 3 records",
        "news: gazette.dat: 3 articles decoded, 0 bad",
        "news: newest headline: \"Newest story\"",
        display_line("gazette.ANS", "RIP, ANSI"),
        display_line("gazette.AVT", "AVATAR"),
        display_line("gazette.ASC", "plain-ASCII"),
        display_line("gazmain.ANS", "RIP, ANSI"),
        "instructions: instruct.txt: " +
            std::to_string(
                news_test::read_file(source_path("samples/door/instruct.txt"))
                    .size()) +
            " bytes, CR LF line ends",
        "result: a caller could be served"}},
      {"without gazette.idx",
       [](const ScratchDir& d) { unlink(d.file("gazette.idx").c_str()); },
       false,
       10,
       {"news: problem: gazette.idx: No such file or directory (Cannot open "
        "index file Gazette.idx)",
        "result: no caller could be served: 1 problem above"}},
      {"a directory the door's user cannot write",
       [](const ScratchDir& d) { chmod(d.path().c_str(), 0755); },
       true,
       10,
       {"directory: problem: as uid 12347 the door cannot create its working "
        "files here (Permission denied): the start-up fails",
        "news: gazette.dat: 3 articles decoded, 0 bad",
        "result: no caller could be served: 1 problem above"}},
      {"gazette.ans beside gazette.ANS",
       [](const ScratchDir& d) { d.write("gazette.ans", "new title\r\n"); },
       false,
       0,
       {display_line("gazette.ANS", "RIP, ANSI"),
        "names: warning: gazette.ANS and gazette.ans differ only in case: "
        "the door shows gazette.ANS",
        "result: a caller could be served; 1 warning above"}},
      {"instruct.asc for plain-ASCII callers",
       [](const ScratchDir& d) {
         // The text is 13 characters and CR LF, which makes the 15 bytes the report must count.
         d.write("instruct.asc", "Keys: R S I Q\r\n");
       },
       false,
       0,
       {"instructions: instruct.asc: 15 bytes, the page plain-ASCII callers "
        "get",
        "result: a caller could be served"}},
      {"a title screen saved in UTF-8",
       [](const ScratchDir& d) {
         // The two box-drawing characters take three bytes each in UTF-8; with a space, "Title"
         // and CR LF that is 14 bytes. The text has no escape sequence, so the warning about
         // drawing over the old screen is expected as well.
         d.write("gazette.ANS", "\xe2\x95\x94\xe2\x95\x90 Title\r\n");
       },
       false,
       0,
       {"display: gazette.ANS: RIP, ANSI callers, 14 bytes, UTF-8",
        "display: warning: gazette.ANS neither clears the screen nor moves "
        "the cursor home before it draws: it is drawn over what the BBS left "
        "on the screen",
        "result: a caller could be served; 1 warning above"}},
      {"a title drawn over the BBS's screen, too wide and too tall",
       [](const ScratchDir& d) {
         // The picture is just large enough to earn each warning: 81 columns are one more than the
         // 80 of the terminal, and 22 line ends pass the 20 lines after which a 23-line screen
         // pauses. Having no escape sequence gives the third.
         std::string art;
         for (int i = 0; i < 22; ++i) art += std::string(81, '#') + "\r\n";
         d.write("gazette.ANS", art);
       },
       false,
       0,
       {"display: warning: gazette.ANS neither clears the screen nor moves "
        "the cursor home before it draws: it is drawn over what the BBS left "
        "on the screen",
        "display: warning: gazette.ANS is 81 columns wide: the caller's "
        "terminal wraps what passes column 80",
        "display: warning: gazette.ANS has 22 line ends: for a caller with a "
        "23-line screen the pause prompt \"Continue? [Y/n/=]\" interrupts it "
        "after 20 lines",
        "result: a caller could be served; 3 warnings above"}},
      {"two spellings of gazette.idx, neither the exact name",
       [](const ScratchDir& d) {
         // The index is read before it is removed and then written under both spellings. As the
         // contents are the same, only the file name in the report tells which one the door used.
         std::string index = d.read("gazette.idx");
         unlink(d.file("gazette.idx").c_str());
         d.write("gazette.Idx", index);
         d.write("GAZETTE.IDX", index);
       },
       false,
       0,
       {"names: warning: GAZETTE.IDX and gazette.Idx differ only in case: the "
        "door uses GAZETTE.IDX",
        "news: GAZETTE.IDX: 3 records"}},
      {"damaged articles: a caller meets them, but is served",
       [](const ScratchDir& d) {
         std::string index = d.read("gazette.idx");
         std::string data = d.read("gazette.dat");
         // The new streams are put after the good data. A position is the offset plus one, so end
         // + 1 names the first byte added.
         uint32_t end = uint32_t(data.size());
         // This text decodes well but has no "~", so it has no body to show.
         std::string bodyless = news_test::compress_text("Day only");
         index += index_record_bytes(uint32_t(bodyless.size()), end + 1, "No body");
         // This slice starts inside the file but asks for 100 bytes, so it is past the end only
         // while the two added pieces together are shorter than that.
         index += index_record_bytes(100, end + 1, "Past the end");
         // These five bytes are the word "plain" after the bodyless stream: they lie inside the
         // file, but they do not begin a compressed stream. Being the last record, this one is
         // article 1, and "No body", added first, is article 3.
         index += index_record_bytes(5, uint32_t(end + bodyless.size() + 1), "Broken");
         d.write("gazette.idx", index);
         d.write("gazette.dat", data + bodyless + "plain");
       },
       false,
       0,
       {"news: warning: article 1 (\"Broken\"): not a .Z stream (\"Error "
        "uncompressing data! Not a compressed format?\")",
        "news: warning: article 2 (\"Past the end\"): its bytes lie outside "
        "gazette.dat (\"Error reading from data file!\" ends the session)",
        "news: warning: article 3 (\"No body\"): the text has no body "
        "(nothing after its first \"~\")",
        "news: gazette.dat: 6 articles decoded, 3 bad",
        "news: newest headline: \"Broken\"",
        "result: a caller could be served; 3 warnings above"}},
  };
  for (const Case& c : cases) {
    // A failure then names the row it came from, which the line number alone could not tell.
    SCOPED_TRACE(c.name);
    if (c.as_other_user && !root) {
      std::fprintf(stderr, "skipped: running as another user needs root\n");
      continue;
    }
    // Each row starts from a new directory, so the changes of one row cannot reach the next.
    ScratchDir dir;
    set_up_door_dir(dir, three_stories());
    dir.write("DOOR.SYS", news_test::door_sys());
    if (c.as_other_user) {
      // Everything readable by the other user, the directory not writable.
      for (const std::string& name : dir.list())
        chmod(dir.file(name).c_str(), 0644);
    }
    // This comes after the modes are set, so that a row has the last word on them, and before the
    // snapshot, so that its own changes are not taken for the door's.
    c.set_up(dir);
    auto before = snapshot(dir);

    std::vector<std::string> argv = {program.path(), "-D", dir.file("DOOR.SYS"),
                                     "-HANDLE", "3", "-CHECK"};
    if (c.as_other_user) argv = as_user(other_user, argv);
    DoorProcess door(argv, dir.path(), LineKind::socket, {"TERM=xterm"});
    // The exit is awaited before the report is read, so that the report is complete.
    EXPECT_EQ(door.wait_exit(), c.exit_code);
    // On a socket the report goes to standard output and the caller's line is a separate channel,
    // so anything at all arriving here is a failure.
    EXPECT_EQ(door.read_for(100), "") << "bytes on the caller's line";
    std::string report = door.child_stdout();
    // The line is a copy, since the marker is replaced in it. Only the first marker is replaced,
    // so a row may use it once in a line.
    for (std::string line : c.lines) {
      if (std::size_t at = line.find(dir_marker); at != std::string::npos)
        line.replace(at, dir_marker.size(), dir.path());
      EXPECT_TRUE(has_line(report, line)) << "no line \"" << line
                                          << "\" in:\n" << report;
    }
    EXPECT_EQ(snapshot(dir), before) << "the directory changed";
  }
}

// A host that runs its doors on a pty and writes COM1: into DOOR.SYS, with
// the entry missing -HANDLE 0: the door would open /dev/ttyS0 and make the
// caller's pty the sysop's console. -CHECK says so and fails; the pty gets
// the report and nothing else (no screen, no mode change). Run by the host
// (the door leads the pty's session, as forkpty makes it), it leaves the
// report in gazette-check.txt too, where the sysop finds it after the host
// has wiped the screen; nothing else changes.
TEST(Check, PtyWithTheDropFilesPortAndNoHandle) {
  unset_drop_file_variables();
  ScratchDir dir;
  set_up_door_dir(dir, three_stories());
  auto before = snapshot(dir);
  // Neither -HANDLE nor -P is given, so the door has only the port in the drop file and its own
  // terminal to judge by.
  DoorProcess door({build_path("news/gazette"), "-D", dir.file("DOOR.SYS"),
                    "-CHECK"},
                   dir.path(), LineKind::pty, {"TERM=xterm"});
  door.settle(300, 5000);
  EXPECT_EQ(door.wait_exit(), 10);
  // On the pty the report and the caller's line are the same stream, so the checks below look for
  // screen codes within the report itself.
  std::string shown = door.output();
  // Colours, cursor moves and screen clearing in ANSI all begin with ESC, so its absence rules out
  // a drawn screen; the form feed tested next is the other way to clear one.
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "a screen was drawn";
  EXPECT_EQ(shown.find('\x0c'), std::string::npos) << "a screen was cleared";
  bool found = false;
  for (const std::string& line : text_lines(shown)) {
    // Every line must have the form "topic: finding", which would expose a prompt or other stray
    // text among them.
    EXPECT_NE(line.find(": "), std::string::npos) << "not a finding: " << line;
    // Only the beginning is compared, because the number after /dev/pts/ differs from run to run.
    if (line.starts_with(
            "line: problem: the drop file names the serial port COM1 "
            "(/dev/ttyS0), but standard input/output is a terminal: not "
            "opened. A host that runs the door on a pty needs -HANDLE 0; for "
            "a real serial line give -P 0 (standard input is a pty "
            "(/dev/pts/"))
      found = true;
  }
  EXPECT_TRUE(found) << shown;
  EXPECT_NE(shown.find("result: no caller could be served: 1 problem above"),
            std::string::npos)
      << shown;
  std::string kept = dir.read("gazette-check.txt");
  // The comparison is by lines and not by bytes, since a terminal may change the line ends on
  // their way out.
  EXPECT_EQ(text_lines(kept), text_lines(shown));
  // The report is removed before the comparison, so that any other new file would show. It also
  // has to be gone before the second run, whose last check is that no such file is made.
  unlink(dir.file("gazette-check.txt").c_str());
  EXPECT_EQ(snapshot(dir), before) << "the drop file or the directory changed";

  // With -LOG the report goes there instead, one "check:" event a line.
  ScratchDir logs;
  // The log is put in a directory of its own, so that it does not count as a change to the door
  // directory.
  DoorProcess logged({build_path("news/gazette"), "-D", dir.file("DOOR.SYS"),
                      "-CHECK", "-LOG", logs.file("gazette.log")},
                     dir.path(), LineKind::pty, {"TERM=xterm"});
  logged.settle(300, 5000);
  EXPECT_EQ(logged.wait_exit(), 10);
  std::vector<std::string> events;
  // What stands before the event text is cut off together with the nine characters of ": check: ",
  // so "...: check: line: problem" leaves "line: problem". The rest must equal what the terminal
  // showed, line for line and in the same order.
  for (const std::string& line : text_lines(logs.read("gazette.log")))
    events.push_back(line.substr(line.find(": check: ") + 9));
  EXPECT_EQ(events, text_lines(logged.output()));
  EXPECT_EQ(snapshot(dir), before) << "no gazette-check.txt beside a log";
}

}  // namespace

namespace {

// What -CHECK finds in the traps a host's entry can set, one case each: the
// line it must print and the exit code (10 when a caller could not be
// served safely, 0 when the finding is a warning).
TEST(Check, TrapsAHostsEntryCanSet) {
  unset_drop_file_variables();
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> set_up;  // after the good setup
    LineKind kind;
    std::string shell;  // the door's command line, run by /bin/sh; @DOOR@
                        // is the program, @DIR@ the directory
    int exit_code;
    std::string line;  // the report holds this whole line
  };
  // Makes a set-up step that leaves DOOR32.SYS as the drop file in place of DOOR.SYS. Rows that
  // pass "3" as the handle name the caller's descriptor this way and so need no -HANDLE.
  auto door32 = [](const char* type, const char* handle, const char* time,
                   const char* emulation = "1") {
    // The arguments are captured by value because the step runs in the loop, long after this call
    // has returned. They are pointers to string literals, which last as long as the program.
    return [=](const ScratchDir& d) {
      unlink(d.file("DOOR.SYS").c_str());
      std::string text;
      for (const char* line :
           {type, handle, "38400", "Gazette BBS", "1", "Jane Caller", "jcaller",
            "20", time, emulation, "1"})
        text += std::string(line) + "\r\n";
      d.write("DOOR32.SYS", text);
    };
  };
  auto no_time = [](const ScratchDir& d) {
    std::string text = d.read("DOOR.SYS");
    text.replace(text.find("\r\n60\r\n"), 6, "\r\nabc\r\n");
    d.write("DOOR.SYS", text);
  };
  // Some rows come in pairs that differ in one option, such as the local drop file with and
  // without -ALLOWSHELL, or the bad time with and without -MAXTIME: the option alone turns a
  // warning into a problem or back. With exec the door takes the shell's place, so its exit code
  // is the one seen. The 15060 minutes are far above a day's 1440; read as seconds they are 251
  // minutes.
  const Case cases[] = {
      {"a local drop file on a pty, with -ALLOWSHELL", door32("0", "0", "45"),
       LineKind::pty, "exec @DOOR@ -CHECK -ALLOWSHELL", 10,
       "line: problem: a host that runs doors on a pty writes a local drop "
       "file for a caller on that pty, and with -ALLOWSHELL the caller's ESC "
       "j would start a shell as this user: give -HANDLE 0 and leave out "
       "-ALLOWSHELL"},
      {"a local drop file on a pty", door32("0", "0", "45"), LineKind::pty,
       "exec @DOOR@ -CHECK", 0,
       "line: warning: a host that runs doors on a pty writes a local drop "
       "file for a caller on that pty, who would then hold the sysop's keys "
       "(more or less time, the keyboard, hang-up): give -HANDLE 0 there"},
      {"an unknown option", [](const ScratchDir&) {}, LineKind::socket,
       "exec @DOOR@ -HANDLE 3 -HANDEL 0 -CHECK", 0,
       "options: warning: -HANDEL is no option the door knows: it is "
       "ignored"},
      {"a -D path that does not exist", [](const ScratchDir&) {},
       LineKind::socket, "exec @DOOR@ -HANDLE 3 -D /no/node7/door.sys -CHECK",
       10,
       "drop file: problem: -D /no/node7/door.sys does not exist, so the "
       "session reads @DIR@/DOOR.SYS instead (another caller's, or an old "
       "one): give the path the host writes"},
      {"seconds where minutes belong", door32("2", "3", "15060"),
       LineKind::socket, "exec @DOOR@ -CHECK", 0,
       "time: warning: 15060 minutes is more than a day: hosts such as WWIV "
       "write seconds there; give -MAXTIME with the minutes (WWIV's %T)"},
      {"an unknown -CHARSET", [](const ScratchDir&) {}, LineKind::socket,
       "exec @DOOR@ -HANDLE 3 -CHARSET latin1 -CHECK", 0,
       "charset: warning: -CHARSET latin1 is no character set the door "
       "knows: callers get code page 437 (give cp437, utf-8 or "
       "us-ascii)"},
      {"-CHARSET us-ascii as Synchronet's %> gives it",
       [](const ScratchDir&) {}, LineKind::socket,
       "exec @DOOR@ -HANDLE 3 -CHARSET us-ascii -CHECK", 0,
       "charset: us-ascii (-CHARSET: 7-bit, every character beyond ASCII as "
       "its ASCII stand-in)"},
      {"-CHARSET us-ascii for an AVATAR caller", door32("2", "3", "45", "2"),
       LineKind::socket, "exec @DOOR@ -CHARSET us-ascii -CHECK", 0,
       "charset: warning: -CHARSET us-ascii, but this caller's AVATAR "
       "terminal keeps code page 437"},
      {"-HANDLE n on /dev/null", [](const ScratchDir&) {}, LineKind::socket,
       "exec 5</dev/null; exec @DOOR@ -HANDLE 5 -CHECK", 10,
       "line: problem: descriptor 5 is /dev/null: no caller is there, and the "
       "session ends at once (carrier lost); name the caller's socket or "
       "pty"},
      {"a drop file of a kind the door does not read",
       [](const ScratchDir& d) {
         // DOOR.SYS has to go, or the door would find a file it can read. The new file holds
         // nothing but blanks, so it is its name that the report goes by.
         unlink(d.file("DOOR.SYS").c_str());
         d.write("PCBOARD.SYS", std::string(128, ' '));
       },
       LineKind::socket, "exec @DOOR@ -HANDLE 3 -CHECK", 10,
       "drop file: problem: Unable to read door information (drop) file. (no "
       "door information file found: @DIR@/PCBOARD.SYS is a kind the door "
       "does not read (have the host write DOOR32.SYS, DOOR.SYS, "
       "DORINFO1.DEF, CHAIN.TXT, SFDOORS.DAT, EXITINFO.BBS or CALLINFO.BBS); "
       "searched @DIR@)"},
      {"a time left that is no time", no_time, LineKind::socket,
       "exec @DOOR@ -HANDLE 3 -CHECK", 10,
       "drop file: problem: Unable to read door information (drop) file. "
       "(@DIR@/DOOR.SYS: line 19 (\"abc\") is no time left (not a number, "
       "or negative); -MAXTIME n gives callers n minutes whatever the file "
       "says)"},
      {"a time left that is no time, with -MAXTIME", no_time, LineKind::socket,
       "exec @DOOR@ -HANDLE 3 -MAXTIME 20 -CHECK", 0,
       "time: warning: @DIR@/DOOR.SYS: line 19 (\"abc\") is no time left: the "
       "caller has the 20 minutes of -MAXTIME"},
      {"a drop file that is a link",
       [](const ScratchDir& d) {
         // The contents move to another name before the link takes their place, so the door still
         // reads a good drop file and the link is the only finding. The target is relative, and
         // the report must quote it just as the link holds it.
         d.write("node1.sys", d.read("DOOR.SYS"));
         unlink(d.file("DOOR.SYS").c_str());
         // An assertion failing in here ends this step only; the rest of the row still runs.
         ASSERT_EQ(symlink("node1.sys", d.file("DOOR.SYS").c_str()), 0);
       },
       LineKind::socket, "exec @DOOR@ -HANDLE 3 -CHECK", 0,
       "drop file: warning: @DIR@/DOOR.SYS is a symbolic link (to "
       "node1.sys): read, not written back"},
      {"-CHECK -L into a pipe", [](const ScratchDir&) {}, LineKind::pty,
       "@DOOR@ -CHECK -L | cat; exit 0", 0,
       "line: standard output is a pipe here, not the terminal: checked as "
       "the session would run, on the terminal of standard input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // This must leave a DOOR.SYS behind, as several of the steps read, change or remove it.
    set_up_door_dir(dir, three_stories());
    c.set_up(dir);
    // Serves both the command line and the expected line, so that they name the same paths. It
    // replaces a mark until none is left, which ends only because no value contains its own mark.
    auto fill = [&](std::string text) {
      for (auto [mark, value] : {std::pair<std::string, std::string>{
                                     "@DOOR@", build_path("news/gazette")},
                                 {"@DIR@", dir.path()}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
          text.replace(at, mark.size(), value);
      return text;
    };
    DoorProcess door({"/bin/sh", "-c", fill(c.shell)}, dir.path(), c.kind,
                     {"TERM=xterm"});
    if (c.kind == LineKind::pty) door.settle(300, 5000);
    int status = door.wait_exit();
    // On a pty standard output is the terminal, so the report is in its output; on a socket it is
    // kept apart from the line.
    std::string report =
        c.kind == LineKind::pty ? door.output() : door.child_stdout();
    // In the row with the pipe the shell ends with its own "exit 0", which says nothing of the
    // door. There the result line in the report stands in for the exit code.
    if (c.shell.find("| cat") == std::string::npos)
      EXPECT_EQ(status, c.exit_code) << report;
    else
      EXPECT_NE(report.find(c.exit_code == 0 ? "result: a caller could be "
                                               "served"
                                             : "result: no caller"),
                std::string::npos)
          << report;
    // The whole line is required even in the row with the pipe, where the report reaches the
    // terminal by way of cat.
    EXPECT_TRUE(has_line(report, fill(c.line)))
        << "no line \"" << fill(c.line) << "\" in:\n"
        << report;
  }
}

}  // namespace
