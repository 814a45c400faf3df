// The drop file on disk: which file is chosen (names in any case, real
// modification times, the search order), what each kind gives, and the
// write-back, which must never leave a broken or half-written file behind.
#include "door/drop_files/drop_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/drop_files/drop_disk.h"
#include "gtest/gtest.h"
#include "tests/testlib/testlib.h"

namespace {

const char* const search_variables[] = {"RA", "QUICK", "PCB", "BBS"};

std::string Fixture(const std::string& name) {
  std::string path = source_path("tests/fixtures/drop/" + name);
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, std::size_t(n));
  }
  if (fd >= 0) close(fd);
  return bytes;
}

// The names in |path|, sorted.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the modification time of |path| to |seconds| after a fixed moment.
void SetTime(const std::string& path, int seconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 1700000000 + seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A fresh door_control in a scratch directory that is the current one, with
// no BBS variables set.
class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : search_variables) {
      const char* value = std::getenv(name);
      saved_env_.push_back(value ? std::optional<std::string>(value)
                                 : std::nullopt);
      unsetenv(name);
    }
    Reset();
  }
  void Reset() {
    door_control = DoorControl{};
    door_control.node = 1;
    door_control.screen_length = 23;
    door_control.page_pausing = 1;
    door_control.ansi = 1;
    door_control.time_left = 60;
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_env_.size(); ++i) {
      if (saved_env_[i]) {
        setenv(search_variables[i], saved_env_[i]->c_str(), 1);
      } else {
        unsetenv(search_variables[i]);
      }
    }
  }

  // Writes |bytes| as |name| (relative to the scratch directory, in
  // subdirectories made as needed) with a modification time |seconds| after
  // a fixed moment.
  void Put(const std::string& name, const std::string& bytes, int seconds = 0) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      mkdir(dir_.file(name.substr(0, slash)).c_str(), 0755);
    }
    dir_.write(name, bytes);
    SetTime(dir_.file(name), seconds);
  }

  // DORINFO text for a caller called |first| on node files.
  static std::string Dorinfo(const std::string& first) {
    std::string text = Fixture("dorinfo1.def");
    std::size_t at = text.find("JANE");
    return text.replace(at, 4, first);
  }

  std::vector<std::string> Names() const { return ListDir(dir_.path()); }

  ScratchDir dir_;
  WorkingDirectory cwd_{dir_.path()};
  std::vector<std::optional<std::string>> saved_env_;
};

TEST_F(DropFileTest, EachKindFromWhatHostsWrite) {
  struct Case {
    const char* fixture;
    const char* name;  // as the host names it
    uint8_t info_type;
    const char* user_name;
    uint32_t baud_rate;
    int16_t time_left;
    int16_t port;
  } cases[] = {
      {"dorinfo1.def", "dorinfo1.def", info_dorinfo, "Jane Doe", 38400, 45, 0},
      {"chain.txt", "chain.txt", info_chain_txt, "Jane Doe", 0, 45, -1},
      {"door.sys", "door.sys", info_door_sys_long, "Jane Doe", 38400, 45, 0},
      {"door_short.sys", "DOOR.SYS", info_door_sys_short, "Jane Doe", 19200, 30,
       1},
      {"sfdoors.dat", "sfmess.dat", info_sfdoors, "Jane Doe", 38400, 45, 0},
      {"callinfo.bbs", "CallInfo.BBS", info_callinfo, "Jane Doe", 14400, 45, 1},
      {"door32.sys", "door32.sys", info_door32_sys, "JaneD", 38400, 45, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    std::string bytes = Fixture(c.fixture);
    Put(c.name, bytes);
    ASSERT_TRUE(read_door_information()) << drop_file_error();
    const DoorControl& d = door_control;
    EXPECT_EQ(d.info_type, c.info_type);
    EXPECT_STREQ(d.user_name, c.user_name);
    EXPECT_EQ(d.baud_rate, c.baud_rate);
    EXPECT_EQ(d.time_left, c.time_left);
    EXPECT_EQ(d.port, c.port);
    EXPECT_EQ(drop_file_time_left, c.time_left);
    EXPECT_EQ(drop_file_baud_rate, c.baud_rate);

    // Back under the very name the host used, nothing beside it.
    write_back_door_information(0);
    EXPECT_EQ(Names(), std::vector<std::string>{c.name});
    if (c.info_type == info_dorinfo || c.info_type == info_callinfo ||
        c.info_type == info_door32_sys) {
      EXPECT_EQ(dir_.read(c.name), bytes);  // never written back
    }
    ASSERT_EQ(unlink(dir_.file(c.name).c_str()), 0);
  }
}

TEST_F(DropFileTest, FixtureWriteBack) {
  // What a host finds after a session of 5 minutes, line by line.
  Put("chain.txt", Fixture("chain.txt"));
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  door_control.time_left = 40;
  write_back_door_information(5);
  std::string expected = Fixture("chain.txt");
  for (auto [from, to] : {std::pair{"THE ALIAS", "The Alias"},
                          {"JANE DOE", "Jane Doe"},
                          {"    2700.00", "    2400.00"}}) {
    expected.replace(expected.find(from), std::strlen(from), to);
  }
  EXPECT_EQ(dir_.read("chain.txt"), expected);

  Put("DOOR.SYS", Fixture("door_short.sys"));
  ASSERT_EQ(unlink("chain.txt"), 0);
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  door_control.time_left = 25;
  write_back_door_information(5);
  EXPECT_EQ(dir_.read("DOOR.SYS"), "Jane Doe\r\n2\r\n19200\r\n25\r\nG\r\n");
}

// DOOR.SYS as hosts write it: what the session reads, and the file after a
// session of 5 minutes that leaves the caller 40 of them, line by line. The
// write-back keeps every line it does not speak for, the host's line 1 and
// the number of lines included.
TEST_F(DropFileTest, DoorSysFromHostsReadAndWrittenBackLineByLine) {
  struct Case {
    const char* fixture;
    uint8_t info_type;
    uint32_t baud_rate;
    int16_t port;
    int16_t time_left;
    uint8_t ansi;
    const char* user_name;
    // The lines the write-back changes: number and new text.
    std::vector<std::pair<int, std::string>> changed;
  };
  const Case cases[] = {
      // WWIV: 52 lines, "COM1" without the colon, LF.
      {"door_wwiv.sys", info_door_sys_52, 38400, 0, 45, 1, "Jane Doe",
       {{18, "2400"}, {19, "40"}, {36, "JANE"}}},
      // ENiGMA and Synchronet: 52 lines, "COM1:", CR LF.
      {"door_52.sys", info_door_sys_52, 38400, 0, 45, 1, "Jane Doe",
       {{18, "2400"}, {19, "40"}, {36, "JANE"}}},
      {"door.sys", info_door_sys_long, 38400, 0, 45, 1, "Jane Doe",
       {{18, "2400"}, {19, "40"}}},
      // The short form: its five lines; what follows them stays whole.
      {"door_short.sys", info_door_sys_short, 19200, 1, 30, 1, "Jane Doe",
       {{1, "Jane Doe"}, {4, "40"}}},
      {"door_short_extra.sys", info_door_sys_short, 19200, 1, 30, 1, "Jane Doe",
       {{1, "Jane Doe"}, {4, "40"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fixture);
    Reset();
    std::string before = Fixture(test.fixture);
    Put("DOOR.SYS", before);
    ASSERT_TRUE(read_door_information()) << drop_file_error();
    EXPECT_EQ(door_control.info_type, test.info_type);
    EXPECT_EQ(door_control.baud_rate, test.baud_rate);
    EXPECT_EQ(door_control.port, test.port);
    EXPECT_EQ(door_control.time_left, test.time_left);
    EXPECT_EQ(door_control.ansi, test.ansi);
    EXPECT_STREQ(door_control.user_name, test.user_name);
    if (test.info_type == info_door_sys_52) {
      EXPECT_STREQ(door_control.sysop_name, "The Sysop");
      EXPECT_EQ(door_control.screen_length, 25);
    }

    door_control.time_left = 40;
    write_back_door_information(5);
    std::string after = dir_.read("DOOR.SYS");
    std::string eol = before.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> expected = text_lines(before);
    for (const auto& [number, text] : test.changed)
      expected[std::size_t(number - 1)] = text;
    std::vector<std::string> lines = text_lines(after);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    std::string joined;
    for (const std::string& line : expected) joined += line + eol;
    EXPECT_EQ(after, joined) << "line ends";
    ASSERT_EQ(unlink("DOOR.SYS"), 0);
  }
}

TEST_F(DropFileTest, NewestFileWinsByMoreThanTenSeconds) {
  // DOOR32.SYS comes last of all the names: beside another file written at
  // the same time it loses.
  struct Case {
    const char* other;  // fixture, put under its own name
    int other_later_by;
    uint8_t info_type;
  } cases[] = {{"door.sys", 5, info_dorinfo},
               {"door.sys", 10, info_dorinfo},
               {"door.sys", 11, info_door_sys_long},
               {"door.sys", 30, info_door_sys_long},
               {"door.sys", -30, info_dorinfo},
               {"door32.sys", 0, info_dorinfo},
               {"door32.sys", 10, info_dorinfo},
               {"door32.sys", 11, info_door32_sys}};
  for (const Case& c : cases) {
    Reset();
    Put("DORINFO1.DEF", Fixture("dorinfo1.def"), 100);
    Put(c.other, Fixture(c.other), 100 + c.other_later_by);
    ASSERT_TRUE(read_door_information()) << drop_file_error();
    EXPECT_EQ(door_control.info_type, c.info_type)
        << c.other << " " << c.other_later_by;
    ASSERT_EQ(unlink(c.other), 0);
  }
}

TEST_F(DropFileTest, NodeDorinfo) {
  // The node's own file is taken, and DORINFO1.DEF is then not even
  // considered, however new it is.
  door_control.node = 3;
  Put("dorinfo3.def", Dorinfo("NODE3"), 0);
  Put("dorinfo1.def", Dorinfo("NODE1"), 60);
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  EXPECT_STREQ(door_control.user_name, "Node3 Doe");

  // Without it DORINFO1.DEF serves; node 12 looks for DORINFOC.DEF.
  door_control.node = 4;
  ASSERT_TRUE(read_door_information());
  EXPECT_STREQ(door_control.user_name, "Node1 Doe");
  door_control.node = 12;
  Put("DORINFOC.DEF", Dorinfo("NODE12"), 0);
  ASSERT_TRUE(read_door_information());
  EXPECT_STREQ(door_control.user_name, "Node12 Doe");
}

TEST_F(DropFileTest, SearchOrder) {
  Put("ra/DOOR.SYS", Fixture("door_short.sys"), 500);
  Put("dropdir/dorinfo1.def", Dorinfo("GIVEN"), 0);
  Put("dorinfo1.def", Dorinfo("CURRENT"), 0);
  setenv("RA", dir_.file("ra").c_str(), 1);

  // The current directory beats a newer file under RA.
  ASSERT_TRUE(read_door_information());
  EXPECT_STREQ(door_control.user_name, "Current Doe");
  // A directory given with -D is searched first.
  std::strcpy(door_control.drop_file_path, "dropdir");
  ASSERT_TRUE(read_door_information());
  EXPECT_STREQ(door_control.user_name, "Given Doe");
  // A file given with -D is read whatever its directory, and its name in
  // another case is found.
  std::strcpy(door_control.drop_file_path, "ra/door.sys");
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  EXPECT_EQ(door_control.info_type, info_door_sys_short);
  // A -D path that names no drop file is tried as a directory, then the
  // search goes on.
  Put("notes.txt", "x\n");
  std::strcpy(door_control.drop_file_path, "notes.txt");
  ASSERT_TRUE(read_door_information());
  EXPECT_STREQ(door_control.user_name, "Current Doe");
  // With nothing here, RA's directory serves, then QUICK, PCB, BBS.
  ASSERT_EQ(unlink("dorinfo1.def"), 0);
  door_control.drop_file_path[0] = '\0';
  ASSERT_TRUE(read_door_information());
  EXPECT_EQ(door_control.info_type, info_door_sys_short);
  unsetenv("RA");
  setenv("BBS", dir_.file("dropdir").c_str(), 1);
  ASSERT_TRUE(read_door_information());
  EXPECT_STREQ(door_control.user_name, "Given Doe");
}

TEST_F(DropFileTest, LongDropFilePathFromTheCommandLine) {
  // The field keeps 59 characters; the search still uses the whole path
  // rather than a cut one that names some other place.
  std::string deep = "node-directories/" + std::string(60, 'n') + "/node7";
  Put(deep + "/DORINFO1.DEF", Dorinfo("DEEP"));
  Put("DORINFO1.DEF", Dorinfo("WRONG"));
  std::string path = dir_.file(deep);
  std::string args[] = {"gazette", "-D", path};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
  door_parse_command_line(3, argv);
  ASSERT_EQ(std::strlen(door_control.drop_file_path), 59u);
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  EXPECT_STREQ(door_control.user_name, "Deep Doe");
}

TEST_F(DropFileTest, WhatIsNotADropFile) {
  // A directory and a FIFO under drop-file names are passed over (opening
  // the FIFO would hang the door), and so is a file nobody may read.
  ASSERT_EQ(mkdir("DOOR.SYS", 0755), 0);
  ASSERT_EQ(mkfifo("chain.txt", 0644), 0);
  EXPECT_FALSE(read_door_information());
  EXPECT_EQ(door_control.info_type, info_none);
  EXPECT_STRNE(drop_file_error(), "");

  // An unusable file leaves door_control as it was.
  std::string text = Fixture("chain.txt");
  ASSERT_EQ(unlink("chain.txt"), 0);
  Put("CHAIN.TXT", text.substr(0, text.rfind("8N1")));  // 29 lines
  std::strcpy(door_control.user_name, "Before");
  EXPECT_FALSE(read_door_information());
  EXPECT_STREQ(door_control.user_name, "Before");
  EXPECT_EQ(door_control.time_left, 60);
  EXPECT_EQ(door_control.info_type, info_none);
  EXPECT_NE(std::string(drop_file_error()).find("line 30"), std::string::npos)
      << drop_file_error();
  // The file is named, with its directory.
  EXPECT_EQ(std::string(drop_file_error()).rfind(dir_.file("CHAIN.TXT") + ": ", 0),
            0u)
      << drop_file_error();
}

// EXITINFO.BBS of |size| bytes: the rate 2400 at its start, 45 minutes at
// 1293 in the large layout, and a count in every byte after the record.
std::string Exitinfo(std::size_t size) {
  std::string record(size, '\0');
  if (size >= 2) record[0] = char(2400 & 0xFF), record[1] = char(2400 >> 8);
  if (size > 1294) record[1293] = 45;
  for (std::size_t i = 2363; i < size; ++i) record[i] = char(i * 7);
  return record;
}

TEST_F(DropFileTest, ExitinfoWithDorinfo) {
  Put("EXITINFO.BBS", Exitinfo(2400));
  // Without DORINFO1.DEF beside it the pair is unusable.
  EXPECT_FALSE(read_door_information());
  Put("DORINFO1.DEF", Fixture("dorinfo1.def"));
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  EXPECT_EQ(door_control.info_type, info_exitinfo_2363);
  EXPECT_STREQ(door_control.user_name, "Jane Doe");  // DORINFO's values win
  EXPECT_EQ(door_control.baud_rate, 38400u);

  door_control.time_left = 21;
  write_back_door_information(20);
  std::string after = dir_.read("EXITINFO.BBS");
  std::string before = Exitinfo(2400);
  ASSERT_EQ(after.size(), 2400u);
  EXPECT_EQ(uint8_t(after[1293]), 21);
  EXPECT_EQ(after.substr(2363), before.substr(2363));  // beyond the record
  EXPECT_EQ(after.substr(0, 1293), before.substr(0, 1293));
  EXPECT_EQ(dir_.read("DORINFO1.DEF"), Fixture("dorinfo1.def"));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"DORINFO1.DEF", "EXITINFO.BBS"}));

  // 451 bytes are too few. Named with -D in another directory, DORINFO1.DEF
  // is taken from beside it.
  Put("EXITINFO.BBS", Exitinfo(451));
  EXPECT_FALSE(read_door_information());
  Put("node2/exitinfo.bbs", Exitinfo(1000));
  Put("node2/dorinfo1.def", Dorinfo("NODE2"));
  std::strcpy(door_control.drop_file_path, "node2/exitinfo.bbs");
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  EXPECT_EQ(door_control.info_type, info_exitinfo_902);
  EXPECT_STREQ(door_control.user_name, "Node2 Doe");
}

TEST_F(DropFileTest, WriteBackReplacesTheFileWhole) {
  // Mode and the host's spelling of the name survive; no temporary file is
  // left.
  Put("real/Door.Sys", Fixture("door.sys"));
  ASSERT_EQ(chmod(dir_.file("real/Door.Sys").c_str(), 0640), 0);
  std::strcpy(door_control.drop_file_path, "real");
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  door_control.time_left = 44;
  write_back_door_information(1);

  struct stat st;
  ASSERT_EQ(lstat("real/Door.Sys", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"real"});
  EXPECT_EQ(ListDir(dir_.file("real")), std::vector<std::string>{"Door.Sys"});
  std::string text = dir_.read("real/Door.Sys");
  EXPECT_NE(text.find("\n2640\n44\nGR\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 31);
}

TEST_F(DropFileTest, NoWriteBackThroughALink) {
  // A drop file that is a symbolic link is read, but neither it nor the file
  // it names is written: the link could name any file the door's user may
  // write. The exit says why, once.
  std::strcpy(door_control.program_name, "Gazette");
  for (const char* fixture : {"door.sys", "chain.txt", "door_short.sys"}) {
    SCOPED_TRACE(fixture);
    Reset();
    std::strcpy(door_control.program_name, "Gazette");
    std::string name =
        std::string(fixture) == "chain.txt" ? "CHAIN.TXT" : "DOOR.SYS";
    Put("elsewhere/target", Fixture(fixture));
    ASSERT_EQ(symlink("elsewhere/target", name.c_str()), 0);
    ASSERT_TRUE(read_door_information()) << drop_file_error();
    std::string refusal = drop_file_write_back_refusal();
    EXPECT_EQ(refusal, dir_.path() + "/" + name +
                           " is a symbolic link (to elsewhere/target): read, "
                           "not written back");
    door_control.time_left = 1;
    write_back_door_information(44);
    EXPECT_EQ(dir_.read("elsewhere/target"), Fixture(fixture));
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(drop_file_write_back_note(),
              refusal + "; the BBS's accounting of this call is not updated");
    EXPECT_EQ(Names(), (std::vector<std::string>{name, "elsewhere"}));
    unlink(name.c_str());
  }
  // A link put in place after the reading is not written through either.
  Reset();
  Put("DOOR.SYS", Fixture("door.sys"));
  Put("victim", "not a drop file\n");
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  EXPECT_STREQ(drop_file_write_back_refusal(), "");
  ASSERT_EQ(unlink("DOOR.SYS"), 0);
  ASSERT_EQ(symlink("victim", "DOOR.SYS"), 0);
  write_back_door_information(1);
  EXPECT_EQ(dir_.read("victim"), "not a drop file\n");
  EXPECT_NE(std::string(drop_file_error()).find("is a symbolic link"),
            std::string::npos)
      << drop_file_error();
}

TEST_F(DropFileTest, TimeLeftThatIsNoTime) {
  // Without -MAXTIME the file is not used, and the reason names the line
  // and its text; with it the caller gets -MAXTIME's minutes.
  std::string text = Fixture("door.sys");
  std::size_t at = text.find("\n45\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 4, "\nabc\n");
  Put("DOOR.SYS", text);
  EXPECT_FALSE(read_door_information());
  EXPECT_EQ(std::string(drop_file_error()),
            dir_.path() +
                "/DOOR.SYS: line 19 (\"abc\") is no time left (not a "
                "number, or negative); -MAXTIME n gives callers n minutes "
                "whatever the file says");
  Reset();
  door_control.max_time = 20;
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  EXPECT_EQ(door_control.time_left, 20);
  EXPECT_EQ(std::string(drop_file_read_note()),
            dir_.path() +
                "/DOOR.SYS: line 19 (\"abc\") is no time left: the "
                "caller has the 20 minutes of -MAXTIME");
}

// A session killed during its write-back leaves its hidden new file beside
// the drop file. A later write-back removes such leftovers of its own naming
// once they are a few minutes old, never a young one (another node's
// write-back under way), a link, another user's or another name's.
TEST_F(DropFileTest, WriteBackRemovesOldLeftoversOfItsOwnNaming) {
  Put("DOOR.SYS", Fixture("door.sys"));
  const int old_time = int(time(nullptr)) - 1700000000 - 600;  // 10 min ago
  const int young_time = int(time(nullptr)) - 1700000000 - 5;
  Put(".DOOR.SYS.a1B2c3", "killed mid write-back", old_time);
  Put(".DOOR.SYS.Zz9Yy8", "another node's, under way", young_time);
  Put(".DOOR.SYS.short", "not the naming", old_time);
  Put(".CHAIN.TXT.a1B2c3", "another name's", old_time);
  Put(".DOOR.SYS.nobody", "another user's", old_time);
  ASSERT_EQ(chown(dir_.file(".DOOR.SYS.nobody").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink("DOOR.SYS", ".DOOR.SYS.link01"), 0);
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  write_back_door_information(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{
                         ".CHAIN.TXT.a1B2c3", ".DOOR.SYS.Zz9Yy8",
                         ".DOOR.SYS.link01", ".DOOR.SYS.nobody",
                         ".DOOR.SYS.short", "DOOR.SYS"}));

  for (const char* name : {".DOOR.SYS.a1B2c3", ".DOOR.SYS.000000"})
    EXPECT_TRUE(drop_is_leftover_name(name, "DOOR.SYS")) << name;
  for (const char* name : {".DOOR.SYS.a1B2c", ".DOOR.SYS.a1B2c34",
                           ".DOOR.SYS.a1-2c3", "DOOR.SYS.a1B2c3.",
                           ".door.sys.a1B2c3", ".DOOR.SYSXa1B2c3"})
    EXPECT_FALSE(drop_is_leftover_name(name, "DOOR.SYS")) << name;
}

TEST_F(DropFileTest, WriteBackIntoAReadOnlyDirectoryChangesNothing) {
  // Run as an ordinary user: root may write anywhere.
  Put("ro/door.sys", Fixture("door.sys"));
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.file("ro").c_str(), 0555), 0);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(2);
    }
    if (chdir(dir_.file("ro").c_str()) != 0) _exit(3);
    if (!read_door_information()) _exit(4);
    door_control.time_left = 1;
    write_back_door_information(44);
    _exit(std::strlen(drop_file_error()) > 0 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir_.read("ro/door.sys"), Fixture("door.sys"));
  EXPECT_EQ(ListDir(dir_.file("ro")), std::vector<std::string>{"door.sys"});
  ASSERT_EQ(chmod(dir_.file("ro").c_str(), 0755), 0);
}

TEST_F(DropFileTest, WriteBackThatFailsIsSaid) {
  // Each failure leaves what is on disk as it was and no new file, and is
  // said with the file's name and the reason. (A directory made read-only
  // does not stop root; these stop every user.)
  std::strcpy(door_control.program_name, "Gazette");
  struct Case {
    const char* name;
    std::string fixture;
    const char* reason;
  } cases[] = {
      {"DOOR.SYS", Fixture("door.sys"), "Is a directory"},
      {"EXITINFO.BBS", Exitinfo(902), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.name, c.fixture);
    if (std::string(c.name) == "EXITINFO.BBS")
      Put("DORINFO1.DEF", Dorinfo("JO"));
    ASSERT_TRUE(read_door_information()) << drop_file_error();
    // The BBS (or a sysop) put a directory where the file was.
    ASSERT_EQ(unlink(c.name), 0);
    ASSERT_EQ(mkdir(c.name, 0755), 0);
    ::testing::internal::CaptureStderr();
    write_back_door_information(3);
    drop_file_report_write_back();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("Gazette: cannot ", 0), 0u) << said;
    EXPECT_NE(said.find(std::string(c.name) + ": " + c.reason),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("; the BBS's accounting of this call is not updated\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(ListDir(dir_.file(c.name)).empty());
    ASSERT_EQ(rmdir(c.name), 0);
    // No new file stays behind; DORINFO1.DEF is never written back.
    bool exitinfo = std::string(c.name) == "EXITINFO.BBS";
    EXPECT_EQ(Names(), exitinfo ? std::vector<std::string>{"DORINFO1.DEF"}
                                : std::vector<std::string>{});
    unlink("DORINFO1.DEF");
  }

  // A write that runs out of room (a full disk; here a file size limit, which
  // binds root too).
  Put("DOOR.SYS", Fixture("door.sys"));
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    if (!read_door_information()) _exit(3);
    door_control.time_left = 1;
    write_back_door_information(44);
    std::string error = drop_file_error();
    if (error.find("DOOR.SYS: File too large") == std::string::npos) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir_.read("DOOR.SYS"), Fixture("door.sys"));
  EXPECT_EQ(Names(), std::vector<std::string>{"DOOR.SYS"});

  // A write-back that works says nothing.
  ASSERT_TRUE(read_door_information()) << drop_file_error();
  ::testing::internal::CaptureStderr();
  write_back_door_information(1);
  drop_file_report_write_back();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
