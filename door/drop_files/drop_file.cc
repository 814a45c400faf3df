// Choosing the door information file the BBS left, reading it into
// door_control, and writing it back at exit.
#include "door/drop_files/drop_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/door.h"
#include "door/drop_files/drop_disk.h"
#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"
#include "door/kit/kit.h"
#include "os/fd.h"

// Picks one drop file by location and age, parses it into local copies, and publishes them to
// door_control and |state| together only on success. The write-back relies on |state| from that
// reading for the path and the format, so a successful read has to come first. Error texts are
// kept in globals: one for the latest failure of either kind, one for the write-back alone, which
// the report prints. These globals have no lock.
int16_t drop_file_time_left = 0;
// Like the time above, set here only by a successful read, so it keeps the host's figure when
// door_control changes during the call.
uint32_t drop_file_baud_rate = 0;

namespace {

// The two DORINFO rows of drop_formats below, which the search treats apart:
// DORINFO1.DEF is only the fallback for the node's own DORINFOn.DEF.
constexpr int node_dorinfo = 1;
constexpr int dorinfo1_def = 2;

// Files written within this many seconds of each other go to the one earlier
// in the table.
constexpr time_t newer_by_seconds = 10;

bool later_by_more_than(const timespec& a, const timespec& b, time_t seconds) {
  time_t whole = a.tv_sec - b.tv_sec;
  long nanos = a.tv_nsec - b.tv_nsec;
  // Nanoseconds matter only when the whole seconds equal the limit: with 10, a file 10.0 s later
  // gives false and one 10.2 s later gives true.
  return whole > seconds || (whole == seconds && nanos > 0);
}

struct Choice {
  int index;
  std::string path;
  std::string directory;
};

DropState state;  // what the last successful reading found
std::string last_error;
std::string write_back_error;  // why the last write-back failed, or ""
// Why the file read is not to be written back ("" when it is): a symbolic
// link or something other than a regular file in the drop file's place.
std::string write_back_refusal;
std::string read_note;  // for the sysop about the file read, or ""

// EXITINFO.BBS holds the binary record; the text half of the pair is
// DORINFO1.DEF beside it, always under that one name.
bool read_exitinfo_pair(const Choice& choice, std::string_view bytes,
                        DoorControl* control, DropState* out,
                        std::string* err) {
  if (!exitinfo_read(bytes, control, out, err)) return false;
  std::string names[] = {"DORINFO1.DEF"};
  std::optional<DropDiskFile> dorinfo =
      drop_find_files(choice.directory, names)[0];
  if (!dorinfo) {
    *err = "DORINFO1.DEF is missing beside " + choice.path;
    return false;
  }
  std::string text;
  if (!drop_read_file(dorinfo->path, &text, err)) return false;
  return dorinfo_read(text, control, err);
}

// The record with the session's changes over the start of the file; the
// bytes after the record stay as the BBS left them.
bool write_exitinfo_record(int elapsed_minutes, std::string* bytes,
                           std::string* err) {
  std::vector<unsigned char> record =
      exitinfo_write(door_control, state, elapsed_minutes, drop_file_time_left);
  if (!drop_read_file(state.path, bytes, err)) return false;
  if (bytes->size() < record.size()) bytes->resize(record.size());
  bytes->replace(0, record.size(), reinterpret_cast<const char*>(record.data()),
                 record.size());
  return true;
}

// What the door does with each drop file: one row a file name, in the order
// the search prefers them. |read| fills the copy of door_control and the
// state; |write_back| (null for the files no BBS reads back) makes the
// file's bytes at exit; |kind| is the info_type the row gives (info_none:
// the reader tells it by the file's layout).
struct DropFormat {
  const char* name;  // null: the node's own DORINFOn.DEF (dorinfo_name)
  bool (*read)(const Choice&, std::string_view bytes, DoorControl*, DropState*,
               std::string* err);
  bool (*write_back)(int elapsed_minutes, std::string* bytes, std::string* err);
  uint8_t kind;
};

constexpr auto read_dorinfo =
    [](const Choice&, std::string_view bytes, DoorControl* control, DropState*,
       std::string* err) { return dorinfo_read(bytes, control, err); };
constexpr auto read_chain_txt = [](const Choice&, std::string_view bytes,
                                   DoorControl* control, DropState* out,
                                   std::string* err) {
  return chain_txt_read(bytes, control, out, err);
};
constexpr auto write_chain_txt = [](int, std::string* bytes, std::string*) {
  *bytes = chain_txt_write(door_control, state);
  return true;
};
constexpr auto read_sfdoors = [](const Choice&, std::string_view bytes,
                                 DoorControl* control, DropState* out,
                                 std::string* err) {
  return sfdoors_read(bytes, control, out, err);
};
constexpr auto write_sfdoors = [](int, std::string* bytes, std::string*) {
  *bytes = sfdoors_write(door_control, state);
  return true;
};
constexpr auto read_door_sys = [](const Choice&, std::string_view bytes,
                                  DoorControl* control, DropState* out,
                                  std::string* err) {
  return door_sys_read(bytes, control, out, err);
};
constexpr auto write_door_sys = [](int, std::string* bytes, std::string*) {
  *bytes = door_sys_write(&door_control, state);
  return true;
};
constexpr auto read_callinfo =
    [](const Choice&, std::string_view bytes, DoorControl* control, DropState*,
       std::string* err) { return callinfo_read(bytes, control, err); };
constexpr auto read_door32_sys =
    [](const Choice&, std::string_view bytes, DoorControl* control, DropState*,
       std::string* err) { return door32_sys_read(bytes, control, err); };

const DropFormat drop_formats[] = {
    {"EXITINFO.BBS", read_exitinfo_pair, write_exitinfo_record, info_none},
    {nullptr, read_dorinfo, nullptr, info_dorinfo},  // DORINFOn.DEF
    {"DORINFO1.DEF", read_dorinfo, nullptr, info_dorinfo},
    {"CHAIN.TXT", read_chain_txt, write_chain_txt, info_none},
    {"SFDOORS.DAT", read_sfdoors, write_sfdoors, info_none},
    {"DOOR.SYS", read_door_sys, write_door_sys, info_none},
    {"CALLINFO.BBS", read_callinfo, nullptr, info_callinfo},
    {"SFMAIN.DAT", read_sfdoors, write_sfdoors, info_none},
    {"SFFILE.DAT", read_sfdoors, write_sfdoors, info_none},
    {"SFMESS.DAT", read_sfdoors, write_sfdoors, info_none},
    {"SFSYSOP.DAT", read_sfdoors, write_sfdoors, info_none},
    {"DOOR32.SYS", read_door32_sys, nullptr, info_door32_sys},
};
constexpr int file_index_count = int(std::size(drop_formats));

std::array<std::string, file_index_count> file_names(int node) {
  std::array<std::string, file_index_count> names;
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = drop_formats[i].name ? drop_formats[i].name : dorinfo_name(node);
  return names;
}

// The file's time line held no time: -MAXTIME gives the time, or the file
// is not used. False with |*err| naming the line and its text.
bool settle_bad_time(const std::string& path, DoorControl* control,
                     std::string* err) {
  const DropTimeLine& bad = drop_bad_time_line;
  if (bad.number == 0) return true;
  char line[160];
  std::snprintf(line, sizeof line, "line %d (\"%s\") is no time left",
                bad.number, bad.text.c_str());
  if (control->max_time >= 1 && control->max_time <= 1440) {
    control->time_left = int16_t(control->max_time);
    read_note = path + ": " + line + ": the caller has the " +
                std::to_string(control->max_time) + " minutes of -MAXTIME";
    return true;
  }
  *err = path + ": " + line +
         " (not a number, or negative); -MAXTIME n gives callers n minutes "
         "whatever the file says";
  return false;
}

int read_row = -1;  // the row of drop_formats last read, -1 none

// The refusal for |path| as read: a link (to where) or not a regular file.
std::string refusal_for(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "";
  std::string shown = path;
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    std::string to = n > 0 ? std::string(target, std::size_t(n)) : "?";
    return shown + " is a symbolic link (to " + to +
           "): read, not written back";
  }
  if (!S_ISREG(info.st_mode))
    return shown + " is not a regular file: read, not written back";
  return "";
}

// The kind of a file named directly, from the end of its name.
int index_from_name(const std::string& path,
                    const std::array<std::string, file_index_count>& names) {
  // Looks at the last 12 characters, the length of DORINFOn.DEF, so another node's file such as
  // DORINFO7.DEF is accepted when named directly. The size test keeps the subtraction from
  // wrapping.
  if (path.size() >= 12 && ends_with_ignore_case(path, ".DEF") &&
      starts_with_ignore_case(std::string_view(path).substr(path.size() - 12),
                              "DORINFO")) {
    return node_dorinfo;
  }
  for (int i = 0; i < file_index_count; ++i) {
    if (ends_with_ignore_case(path, names[std::size_t(i)])) return i;
  }
  return -1;
}

// The newest usable file in |directory|, ties within 10 seconds going to
// the earlier name.
std::optional<Choice> choose_in(
    const std::string& directory,
    const std::array<std::string, file_index_count>& names) {
  std::vector<std::optional<DropDiskFile>> found =
      drop_find_files(directory, names);
  std::optional<Choice> choice;
  timespec chosen_time{};
  for (int i = 0; i < file_index_count; ++i) {
    // DORINFO1.DEF is only the fallback for the node's own DORINFO file.
    if (i == dorinfo1_def && choice && choice->index == node_dorinfo) continue;
    const std::optional<DropDiskFile>& file = found[std::size_t(i)];
    if (!file) continue;
    // Each file is compared with the current choice, not with its neighbour. With times 0, 8 and
    // 16 in table order, the second does not displace the first, but the third does, being 16
    // seconds later.
    if (!choice ||
        later_by_more_than(file->mtime, chosen_time, newer_by_seconds)) {
      choice = Choice{i, file->path, directory};
      chosen_time = file->mtime;
    }
  }
  return choice;
}

// A directory for the sysop: absolute, and "." as the directory it is.
std::string shown_directory(const std::string& directory) {
  if (!directory.empty() && directory[0] == '/') return directory;
  std::string out = os_current_directory();
  if (out == ".") return directory;
  if (directory.empty() || directory == ".") return out;
  return out + "/" + directory;
}

// Why the search found nothing: the -D path when it names nothing there,
// then every directory searched.
// Drop files of kinds the door does not read, which a host may have written
// in its place.
constexpr const char* foreign_kinds[] = {
    "PCBOARD.SYS",  "USERS.SYS",    "TRIBBS.SYS", "DOORFILE.SR",
    "USERINFO.DAT", "CURRUSER.BBS", "INFO.BBS",   "JUMPER.DAT",
};

std::string nothing_found(const std::string& given,
                          const std::vector<std::string>& directories) {
  std::string out = "no door information file found";
  // A host writing a kind the door does not read is told so by name.
  std::vector<std::string> names(std::begin(foreign_kinds),
                                 std::end(foreign_kinds));
  bool foreign = false;
  for (const std::string& directory : directories) {
    for (const std::optional<DropDiskFile>& file :
         drop_find_files(directory, names)) {
      if (!file || foreign) continue;
      foreign = true;
      out += ": " + shown_directory(file->path) +
             " is a kind the door does not read (have the host write "
             "DOOR32.SYS, DOOR.SYS, DORINFO1.DEF, CHAIN.TXT, SFDOORS.DAT, "
             "EXITINFO.BBS or CALLINFO.BBS)";
    }
  }
  struct stat info;
  if (!given.empty() && stat(given.c_str(), &info) != 0) {
    out += ": -D " + given + ": " + std::strerror(errno);
  }
  out += "; searched ";
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (i > 0) out += ", ";
    out += shown_directory(directories[i]);
  }
  return out;
}

std::optional<Choice> choose_file(std::string* err) {
  const DoorControl& c = door_control;
  std::array<std::string, file_index_count> names = file_names(c.node);
  std::string given = c.drop_file_path;
  // The whole -D path when the field holds only the start of it.
  std::string_view full = kit.drop_file_path;
  if (given.size() == sizeof c.drop_file_path - 1 &&
      full.size() > given.size() && full.starts_with(given)) {
    given = full;
  }

  if (!given.empty()) {
    if (std::optional<DropDiskFile> file = drop_find_path(given)) {
      int index = index_from_name(file->path, names);
      if (index >= 0) {
        return Choice{index, file->path, drop_directory_of(file->path)};
      }
    }
  }
  std::vector<std::string> directories;
  if (!given.empty()) directories.push_back(given);
  directories.push_back(".");
  for (const char* variable : {"RA", "QUICK", "PCB", "BBS"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') directories.push_back(value);
  }
  for (const std::string& directory : directories) {
    if (std::optional<Choice> choice = choose_in(directory, names)) {
      return choice;
    }
  }
  *err = nothing_found(given, directories);
  return {};
}

bool read_choice(const Choice& choice, DoorControl* control, DropState* out,
                 std::string* err) {
  std::string bytes;
  if (!drop_read_file(choice.path, &bytes, err)) return false;
  out->path = choice.path;
  out->directory = choice.directory;
  const DropFormat& format = drop_formats[std::size_t(choice.index)];
  if (format.kind != info_none) out->info_type = format.kind;
  return format.read(choice, bytes, control, out, err);
}

}  // namespace

bool read_door_information() {
  DoorControl control = door_control;
  DropState read;
  std::string err;
  drop_bad_time_line = DropTimeLine{};
  read_note.clear();
  std::optional<Choice> choice = choose_file(&err);
  bool ok = false;
  if (choice) {
    ok = read_choice(*choice, &control, &read, &err) &&
         settle_bad_time(shown_directory(choice->path), &control, &err);
    // The sysop hears which file it was, where the reason does not say.
    std::string path = shown_directory(choice->path);
    if (!ok && err.find(path) == std::string::npos)
      err = path + ": " + err;
  }
  if (!ok) {
    last_error = err;
    state = DropState{};
    read_row = -1;
    write_back_refusal.clear();
    door_control.info_type = info_none;
    return false;
  }
  control.info_type = read.info_type;
  read_row = choice->index;
  write_back_refusal = drop_formats[std::size_t(read_row)].write_back
                           ? refusal_for(shown_directory(read.path))
                           : std::string();
  read.as_read = control;
  door_control = control;
  state = std::move(read);
  drop_file_time_left = control.time_left;
  drop_file_baud_rate = control.baud_rate;
  last_error.clear();
  return true;
}

void write_back_door_information(int elapsed_minutes) {
  write_back_error.clear();
  if (!write_back_refusal.empty()) {
    write_back_error = write_back_refusal;
    return;
  }
  // DORINFO, CALLINFO and DOOR32.SYS stay as the BBS wrote them.
  if (read_row < 0 || !drop_formats[std::size_t(read_row)].write_back) return;
  std::string bytes, err;
  if (!drop_formats[std::size_t(read_row)].write_back(elapsed_minutes, &bytes,
                                                      &err) ||
      !drop_replace_file(state.path, bytes, &err))
    last_error = write_back_error = err;
}

// The pointer refers to last_error's own buffer, so copy the text if it must outlast the next read
// or write-back.
const char* drop_file_error() { return last_error.c_str(); }

const char* drop_file_read_path() { return state.path.c_str(); }

const char* drop_file_kind(uint8_t info_type) {
  switch (info_type) {
    case info_dorinfo: return "DORINFO";
    case info_exitinfo_476: return "EXITINFO.BBS (476-byte record), DORINFO1.DEF";
    case info_exitinfo_902: return "EXITINFO.BBS (902-byte record), DORINFO1.DEF";
    case info_exitinfo_1493:
      return "EXITINFO.BBS (1493-byte record), DORINFO1.DEF";
    case info_exitinfo_2363:
      return "EXITINFO.BBS (2363-byte record), DORINFO1.DEF";
    case info_chain_txt: return "CHAIN.TXT";
    case info_sfdoors: return "SFDOORS.DAT";
    case info_callinfo: return "CALLINFO.BBS";
    case info_door_sys_long: return "DOOR.SYS long form";
    case info_door_sys_52: return "DOOR.SYS long form, 52 lines";
    case info_door_sys_short: return "DOOR.SYS short form";
    case info_door32_sys: return "DOOR32.SYS";
    case info_none: return "none";
  }
  return "unknown";
}

std::string drop_file_write_back_note() {
  if (write_back_error.empty()) return "";
  return write_back_error +
         "; the BBS's accounting of this call is not updated";
}

const char* drop_file_read_note() { return read_note.c_str(); }

const char* drop_file_write_back_refusal() {
  return write_back_refusal.c_str();
}

void drop_file_report_write_back() {
  std::string note = drop_file_write_back_note();
  if (note.empty()) return;
  std::fprintf(stderr, "%s: %s\n", door_control.program_name, note.c_str());
  std::fflush(stderr);
}
