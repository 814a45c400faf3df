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

int16_t drop_file_time_left = 0;
uint32_t drop_file_baud_rate = 0;

namespace {

// The file-name table; a file's index is its place here.
enum FileIndex {
  exitinfo_bbs,  // 0
  node_dorinfo,  // 1 the node's DORINFOn.DEF
  dorinfo1_def,  // 2
  chain_txt,     // 3
  sfdoors_dat,   // 4
  door_sys,      // 5
  callinfo_bbs,  // 6
  sfmain_dat,    // 7
  sffile_dat,    // 8
  sfmess_dat,    // 9
  sfsysop_dat,   // 10
  door32_sys,    // 11
  file_index_count,
};

std::array<std::string, file_index_count> file_names(int node) {
  return {"EXITINFO.BBS", dorinfo_name(node), "DORINFO1.DEF", "CHAIN.TXT",
          "SFDOORS.DAT",  "DOOR.SYS",         "CALLINFO.BBS", "SFMAIN.DAT",
          "SFFILE.DAT",   "SFMESS.DAT",       "SFSYSOP.DAT",  "DOOR32.SYS"};
}

// Files written within this many seconds of each other go to the one earlier
// in the table.
constexpr time_t newer_by_seconds = 10;

bool later_by_more_than(const timespec& a, const timespec& b, time_t seconds) {
  time_t whole = a.tv_sec - b.tv_sec;
  long nanos = a.tv_nsec - b.tv_nsec;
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

// Whether the kind read is one the exit writes back.
bool written_back(uint8_t info_type);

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
  switch (choice.index) {
    case exitinfo_bbs: {
      if (!exitinfo_read(bytes, control, out, err)) return false;
      // The text half of the pair, always under this one name.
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
    case node_dorinfo:
    case dorinfo1_def:
      out->info_type = info_dorinfo;
      return dorinfo_read(bytes, control, err);
    case chain_txt:
      return chain_txt_read(bytes, control, out, err);
    case sfdoors_dat:
    case sfmain_dat:
    case sffile_dat:
    case sfmess_dat:
    case sfsysop_dat:
      return sfdoors_read(bytes, control, out, err);
    case door_sys:
      return door_sys_read(bytes, control, out, err);
    case callinfo_bbs:
      out->info_type = info_callinfo;
      return callinfo_read(bytes, control, err);
    case door32_sys:
      out->info_type = info_door32_sys;
      return door32_sys_read(bytes, control, err);
  }
  return false;
}

bool is_exitinfo(uint8_t info_type) {
  return info_type == info_exitinfo_476 || info_type == info_exitinfo_902 ||
         info_type == info_exitinfo_1493 || info_type == info_exitinfo_2363;
}

void write_exitinfo(int elapsed_minutes) {
  std::vector<unsigned char> record =
      exitinfo_write(door_control, state, elapsed_minutes, drop_file_time_left);
  std::string bytes;
  std::string err;
  // The bytes after the record stay as the BBS left them.
  if (!drop_read_file(state.path, &bytes, &err)) {
    last_error = write_back_error = err;
    return;
  }
  if (bytes.size() < record.size()) bytes.resize(record.size());
  bytes.replace(0, record.size(), reinterpret_cast<const char*>(record.data()),
                record.size());
  if (!drop_replace_file(state.path, bytes, &err))
    last_error = write_back_error = err;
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
    write_back_refusal.clear();
    door_control.info_type = info_none;
    return false;
  }
  control.info_type = read.info_type;
  write_back_refusal = written_back(read.info_type)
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

namespace {

bool written_back(uint8_t info_type) {
  switch (info_type) {
    case info_chain_txt:
    case info_sfdoors:
    case info_door_sys_long:
    case info_door_sys_52:
    case info_door_sys_short:
      return true;
    default:
      return is_exitinfo(info_type);
  }
}

}  // namespace

void write_back_door_information(int elapsed_minutes) {
  write_back_error.clear();
  if (!write_back_refusal.empty()) {
    write_back_error = write_back_refusal;
    return;
  }
  std::string bytes;
  switch (state.info_type) {
    case info_chain_txt:
      bytes = chain_txt_write(door_control, state);
      break;
    case info_sfdoors:
      bytes = sfdoors_write(door_control, state);
      break;
    case info_door_sys_long:
    case info_door_sys_52:
    case info_door_sys_short:
      bytes = door_sys_write(&door_control, state);
      break;
    default:
      if (is_exitinfo(state.info_type)) write_exitinfo(elapsed_minutes);
      return;  // DORINFO, CALLINFO and DOOR32.SYS stay as the BBS wrote them
  }
  std::string err;
  if (!drop_replace_file(state.path, bytes, &err))
    last_error = write_back_error = err;
}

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
