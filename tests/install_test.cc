// The install a sysop makes with cmake --install, used as the README says:
// a door directory set up from share/gazette/door, the sample news packed
// into it by the installed gazette-tool, the installed door started through
// gazette-door as a BBS starts it; the version and the manual pages. And the
// README's and the manual's synopses against gazette-tool's own help.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

namespace fs = std::filesystem;

struct Shell {
  int status = -1;
  std::string out;  // standard output and error together
};

// Runs |command| through the shell with its standard error beside its output.
Shell run_shell(const std::string& command) {
  std::string out = run_command("(" + command + ") 2>&1; echo \"[exit $?]\"");
  Shell run;
  std::size_t mark = out.rfind("[exit ");
  if (mark == std::string::npos) return run;
  run.status = std::atoi(out.c_str() + mark + 6);
  run.out = out.substr(0, mark);
  return run;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// This build installed under |prefix|, as cmake --install does it.
Shell install_into(const ScratchDir& prefix) {
  return run_shell(shell_quoted(GAZETTE_CMAKE_COMMAND) + " --install " +
                   shell_quoted(build_path("")) + " --prefix " +
                   shell_quoted(prefix.path()));
}

bool executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The feed list to start from and the systemd service and timer: the
// service runs the installed gazette-tool's import of a feed list as the
// BBS user, hourly; its command, run as it stands with the board's paths
// put in, imports and logs.
TEST(Install, SystemdUnitsRunTheInstalledImport) {
  ScratchDir prefix;
  Shell install = install_into(prefix);
  ASSERT_EQ(install.status, 0) << install.out;
  const std::string p = prefix.path() + "/";
  EXPECT_EQ(names_in(p + "share/gazette"),
            (std::vector<std::string>{"door", "feeds.txt", "logrotate", "news",
                                      "systemd"}));
  EXPECT_EQ(names_in(p + "share/gazette/systemd"),
            (std::vector<std::string>{"gazette-import.service",
                                      "gazette-import.timer"}));
  const std::string unit = p + "share/gazette/systemd/gazette-import.service";
  const std::string timer = p + "share/gazette/systemd/gazette-import.timer";
  std::string exec;
  std::set<std::string> settings;
  for (const std::string& line : text_lines(run_command("cat " + shell_quoted(unit)))) {
    if (line.rfind("ExecStart=", 0) == 0) exec = line.substr(10);
    settings.insert(line);
  }
  EXPECT_TRUE(settings.count("User=bbs"));
  EXPECT_TRUE(settings.count("Type=oneshot"));
  std::string timer_text = run_command("cat " + shell_quoted(timer));
  EXPECT_NE(timer_text.find("\nOnCalendar=hourly\n"), std::string::npos);
  EXPECT_NE(timer_text.find("\nWantedBy=timers.target\n"), std::string::npos);
  ASSERT_EQ(exec.rfind(p + "bin/gazette-tool import ", 0), 0u) << exec;
  EXPECT_NE(exec.find(" --feeds /bbs/doors/gazette/feeds.txt"), std::string::npos);
  if (executable("/usr/bin/systemd-analyze")) {
    Shell verify = run_shell("MANPATH=" + shell_quoted(p + "share/man") +
                             " /usr/bin/systemd-analyze verify " +
                             shell_quoted(unit) + " " + shell_quoted(timer));
    EXPECT_EQ(verify.status, 0) << verify.out;
  }

  // The command with the board's directory, its feed list naming a feed
  // file.
  ScratchDir board;
  board.write("feeds.txt", source_path("tests/fixtures/feeds/rss1.rdf") +
                               " --name \"Valley Notes\"\n");
  for (std::size_t at; (at = exec.find("/bbs/doors/gazette")) != std::string::npos;)
    exec.replace(at, 18, board.path());
  // Quiet while every feed is read; the summary goes to the log.
  Shell run = run_shell(exec);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(board.read("import.log")
                .find(" gazette-tool import: 1 feed: 1 read, 0 not modified, "
                      "0 failed; articles: 2 new, 0 dropped, 2 in the news"),
            std::string::npos);
  Shell list = run_shell(p + "bin/gazette-tool list --directory " +
                         shell_quoted(board.path()));
  EXPECT_NE(list.out.find("Comet seen from the water tower"), std::string::npos)
      << list.out;
}

TEST(Install, TheInstalledDoorRunsOnTheInstalledSampleNews) {
  ScratchDir prefix;
  Shell install = install_into(prefix);
  ASSERT_EQ(install.status, 0) << install.out;
  const std::string p = prefix.path() + "/";

  // The programs, the door directory as shipped, the sample news, the pages.
  for (const char* program : {"bin/gazette", "bin/gazette-tool",
                              "libexec/gazette/gazette-tool-writer",
                              "share/gazette/door/gazette-door"})
    EXPECT_TRUE(executable(p + program)) << program;
  std::vector<std::string> door_files = names_in(source_path("samples/door"));
  door_files.push_back("gazette-door");
  std::sort(door_files.begin(), door_files.end());
  EXPECT_EQ(names_in(p + "share/gazette/door"), door_files);
  EXPECT_EQ(names_in(p + "share/gazette/news"),
            names_in(source_path("samples/news")));
  EXPECT_EQ(names_in(p + "share/man/man1"),
            (std::vector<std::string>{"gazette-tool.1", "gazette.1"}));

  Shell version = run_shell(p + "bin/gazette-tool --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "gazette-tool " GAZETTE_VERSION "\n");

  // The door's directory, set up as the README says: the shipped files, a
  // link to the installed door, the sample news packed by the installed
  // tool (which finds its writer in libexec).
  ScratchDir door_dir, elsewhere;
  for (const std::string& name : door_files)
    fs::copy_file(p + "share/gazette/door/" + name, door_dir.file(name));
  ASSERT_EQ(
      symlink((p + "bin/gazette").c_str(), door_dir.file("gazette").c_str()),
      0);
  Shell pack = run_shell(p + "bin/gazette-tool pack --directory " +
                         shell_quoted(door_dir.path()) + " " +
                         shell_quoted(p + "share/gazette/news"));
  ASSERT_EQ(pack.status, 0) << pack.out;
  Shell verify = run_shell(p + "bin/gazette-tool verify --directory " +
                           shell_quoted(door_dir.path()));
  EXPECT_EQ(verify.status, 0) << verify.out;

  // The install's last step: the dry run in the new directory, at the
  // sysop's terminal.
  unset_drop_file_variables();
  {
    DoorProcess check({door_dir.file("gazette"), "-CHECK", "-L"},
                      door_dir.path(), LineKind::pty, {"TERM=xterm", "LC_ALL=C"});
    check.settle(300, 5000);
    EXPECT_EQ(check.wait_exit(), 0);
    EXPECT_NE(check.output().find("news: gazette.dat: 36 articles decoded, 0 bad"),
              std::string::npos)
        << check.output();
    EXPECT_NE(check.output().find("result: a caller could be served\r\n"),
              std::string::npos)
        << check.output();
  }

  // The host runs gazette-door from elsewhere, the caller on a socket.
  elsewhere.write("DOOR.SYS", news_test::door_sys());
  DoorProcess door({door_dir.file("gazette-door"), "-D",
                    elsewhere.file("DOOR.SYS"), "-HANDLE", "3"},
                   elsewhere.path(), LineKind::socket,
                   {"TERM=xterm", "LC_ALL=C"});
  ASSERT_TRUE(news_test::screen_shows(door, "Hit any key"));
  ASSERT_TRUE(news_test::press(door, " ", "Select from the headlines"));
  EXPECT_TRUE(news_test::press(door, "s", "Quilt Show Fills the Grange Hall"))
      << "the newest sample article heads the list";
  ASSERT_TRUE(news_test::press(door, "q", "Select from the headlines"));
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0) << door.child_stdout();

  // The pages render without a warning, with the version in their footer.
  ASSERT_EQ(std::system("command -v groff >/dev/null"), 0)
      << "groff is needed: scripts/install-deps --test installs groff-base";
  bool have_man = std::system("command -v man >/dev/null") == 0;
  for (const char* page : {"gazette.1", "gazette-tool.1"}) {
    SCOPED_TRACE(page);
    std::string path = shell_quoted(p + "share/man/man1/" + page);
    Shell groff = run_shell("groff -man -ww -z " + path);
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.out, "");
    if (!have_man) continue;
    Shell warnings =
        run_shell("MANWIDTH=80 man --warnings=all -l " + path + " >/dev/null");
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.out, "");
    Shell shown = run_shell("MANWIDTH=80 man -l " + path + " 2>/dev/null");
    EXPECT_NE(shown.out.find("Gazette " GAZETTE_VERSION), std::string::npos)
        << shown.out;
  }
}

// The options of a synopsis ("--name" words), --help left out.
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> found;
  static const std::regex option("--[a-z][a-z0-9-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    if (it->str() != "--help") found.insert(it->str());
  return found;
}

// The usage lines at the top of a help page, and the options it lists
// ("  --name ..." lines).
void read_help(const std::string& help, std::string* usage,
               std::set<std::string>* listed) {
  std::vector<std::string> lines = text_lines(help);
  std::size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) *usage += lines[i] + "\n";
  for (; i < lines.size(); ++i)
    if (lines[i].rfind("  --", 0) == 0) {
      std::set<std::string> here = options_in(lines[i].substr(0, 20));
      listed->insert(here.begin(), here.end());
    }
}

// The README's synopsis of |command|: its line (and continuation lines) in
// the indented block that holds "gazette-tool help".
std::string readme_synopsis(const std::string& readme,
                            const std::string& command) {
  std::vector<std::string> lines = text_lines(readme);
  auto help =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("    gazette-tool help", 0) == 0;
      });
  if (help == lines.end()) return "";
  auto first = help, last = help;
  while (first != lines.begin() && (first - 1)->rfind("    ", 0) == 0) --first;
  while (last + 1 != lines.end() && (last + 1)->rfind("    ", 0) == 0) ++last;
  std::string synopsis;
  bool in = false;
  for (auto it = first; it <= last; ++it) {
    bool starts = it->rfind("    gazette-tool ", 0) == 0;
    if (starts)
      in = it->rfind("    gazette-tool " + command + " ", 0) == 0 ||
           *it == "    gazette-tool " + command;
    if (in) synopsis += *it + "\n";
  }
  return synopsis;
}

// The manual's synopsis of |command| (its .SY block, roff escapes removed)
// and the options its subsection lists (".TP" items).
std::string man_synopsis(const std::string& page, const std::string& command,
                         std::set<std::string>* listed) {
  std::string text = std::regex_replace(page, std::regex("\\\\-"), "-");
  std::string synopsis;
  std::size_t sy = text.find(".SY \"gazette-tool " + command + "\"\n");
  if (sy != std::string::npos)
    synopsis = text.substr(sy, text.find(".YS", sy) - sy);
  std::size_t ss = text.find("\n.SS " + command + "\n");
  if (ss != std::string::npos) {
    std::size_t end =
        std::min(text.find("\n.SS ", ss + 1), text.find("\n.SH ", ss + 1));
    std::vector<std::string> lines = text_lines(text.substr(ss, end - ss));
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == ".TP") {
        std::set<std::string> here = options_in(lines[i + 1]);
        listed->insert(here.begin(), here.end());
      }
  }
  return synopsis;
}

// Every command's options, as its help gives them, are the ones its
// README synopsis and its manual synopsis name; the options a help page or
// a manual subsection describes are in the synopsis; the README tells the
// exit statuses in the help's own words.
TEST(Docs, SynopsesAgreeWithTheHelpTexts) {
  const std::string tool = build_path("tools/gazette-tool");
  const std::string readme = news_test::read_file(source_path("README.md"));
  const std::string page =
      news_test::read_file(source_path("man/gazette-tool.1.in"));
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(page.empty());
  for (const char* command :
       {"pack", "import", "list", "cat", "verify", "unz", "help"}) {
    SCOPED_TRACE(command);
    Shell help = run_shell(shell_quoted(tool) + " help " + command);
    ASSERT_EQ(help.status, 0) << help.out;
    // Its prose fits an 80-column terminal; only a command line to copy
    // whole (a crontab line, say) may run longer.
    for (const std::string& line : text_lines(help.out)) {
      const bool command = line.rfind("  ", 0) == 0 &&
                           line.find("gazette-tool ") != std::string::npos;
      EXPECT_TRUE(command || line.size() <= 79) << line.size() << ": " << line;
    }
    std::string usage;
    std::set<std::string> help_listed, man_listed;
    read_help(help.out, &usage, &help_listed);
    ASSERT_EQ(usage.rfind(std::string("Usage: gazette-tool ") + command, 0), 0u)
        << help.out;
    std::set<std::string> options = options_in(usage);
    for (const std::string& option : help_listed)
      EXPECT_TRUE(options.count(option)) << option << " is missing from:\n"
                                         << usage;
    std::string in_readme = readme_synopsis(readme, command);
    EXPECT_FALSE(in_readme.empty()) << "README has no synopsis of " << command;
    EXPECT_EQ(options_in(in_readme), options) << "README:\n" << in_readme;
    std::string in_man = man_synopsis(page, command, &man_listed);
    EXPECT_FALSE(in_man.empty())
        << "man/gazette-tool.1.in has no .SY for " << command;
    EXPECT_EQ(options_in(in_man), options) << "man/gazette-tool.1.in:\n"
                                           << in_man;
    for (const std::string& option : man_listed)
      EXPECT_TRUE(options.count(option))
          << option << " described in the manual";
  }
  for (const std::string& text : {readme, page})
    EXPECT_NE(std::regex_replace(text, std::regex("\\\\-"), "-")
                  .find("gazette-tool --version"),
              std::string::npos);

  Shell overview = run_shell(shell_quoted(tool) + " help");
  for (const std::string& line : text_lines(overview.out))
    EXPECT_LE(line.size(), 79u) << line;
  std::size_t exit = overview.out.find("Exit status:");
  ASSERT_NE(exit, std::string::npos) << overview.out;
  auto one_line = [](std::string text) {
    text = std::regex_replace(text, std::regex("[ \n]+"), " ");
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_NE(one_line(readme).find(one_line(overview.out.substr(exit))),
            std::string::npos)
      << "README should give the exit statuses as the help does:\n"
      << overview.out.substr(exit);
}

}  // namespace

// The hourly import is one command wherever it is given: the README's cron
// lines, the manual's, "gazette-tool help import" and the systemd unit's
// ExecStart; it adds to the news and is quiet. The README's logrotate
// snippet is the installed one, and covers import.log.
TEST(Docs, OneCronLineAndTheLogrotateSnippet) {
  const std::string readme = news_test::read_file(source_path("README.md"));
  const std::string page = std::regex_replace(
      news_test::read_file(source_path("man/gazette-tool.1.in")),
      std::regex("\\\\-"), "-");
  Shell help = run_shell(shell_quoted(build_path("tools/gazette-tool")) +
                         " help import");
  std::string unit = news_test::read_file(
      source_path("samples/systemd/gazette-import.service.in"));
  std::set<std::string> commands;
  std::size_t found = 0;
  for (const std::string& text : {readme, page, help.out}) {
    std::smatch m;
    for (auto it = text.cbegin(); std::regex_search(
             it, text.cend(), m, std::regex("0 \\* \\* \\* \\*  (.*)"));
         it = m[0].second) {
      commands.insert(m[1]);
      ++found;
    }
  }
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(
      unit, exec, std::regex("ExecStart=@CMAKE_INSTALL_PREFIX@(.*)")));
  commands.insert("/usr/local" + exec[1].str());
  EXPECT_GE(found, 5u);
  ASSERT_EQ(commands.size(), 1u) << [&] {
    std::string all;
    for (const std::string& c : commands) all += c + "\n";
    return all;
  }();
  const std::string command = *commands.begin();
  EXPECT_NE(command.find(" --append "), std::string::npos) << command;
  EXPECT_NE(command.find(" --quiet "), std::string::npos) << command;

  std::string snippet =
      news_test::read_file(source_path("samples/logrotate/gazette"));
  snippet = snippet.substr(snippet.find("\n/") + 1);
  std::string indented;
  for (std::size_t at = 0; at < snippet.size();) {
    std::size_t end = snippet.find('\n', at);
    indented += "    " + snippet.substr(at, end - at + 1);
    at = end + 1;
  }
  EXPECT_NE(readme.find(indented), std::string::npos) << indented;
  EXPECT_NE(snippet.find("/import.log"), std::string::npos);
}
