// The session log: an append-mode descriptor opened once per session, and one
// write(2) per event line, so that the lines of nodes sharing one log stay
// whole (the system appends each write at the end as one piece).
#include "door/session/session_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cp437/cp437.h"
#include "door/door.h"
#include "door/session/sysop_lines.h"

namespace {

int log_fd = -1;
bool write_failed = false;  // said once on standard error
// The caller's name as the session began: the drop file's write-back at the
// end changes the case of door_control's copy for some hosts.
std::string caller_name;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void session_log_open() {
  const char* path = command_line_log_path();
  if (path[0] == '\0' || log_fd >= 0) return;
  caller_name = door_control.user_name;
  log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY,
                0644);
  if (log_fd < 0)
    sysop_say(std::string("cannot open the log ") + path + ": " +
                  std::strerror(errno) + "; the session goes on without it",
              SysopLog::broken);
}

bool session_log_active() { return log_fd >= 0; }

std::string session_log_text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    auto byte = static_cast<unsigned char>(c);
    if (is_control(byte))
      out += ' ';
    else
      cp437_append_utf8(byte, out);
  }
  return out;
}

std::string session_log_line(std::time_t when, int node, std::string_view name,
                             std::string_view event) {
  char stamp[32] = "";
  std::tm local{};
  if (localtime_r(&when, &local))
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char head[64];
  std::snprintf(head, sizeof head, "%s node %d ", stamp, node);
  std::string line = head;
  line += name.empty() ? "-" : session_log_text(name);
  line += ": ";
  for (char c : event) line += is_control(static_cast<unsigned char>(c)) ? ' ' : c;
  line += '\n';
  return line;
}

void session_log_event(std::string_view event) {
  if (log_fd < 0) return;
  std::string line = session_log_line(std::time(nullptr), door_control.node,
                                      caller_name, event);
  ssize_t written;
  do {
    written = write(log_fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written == ssize_t(line.size()) || write_failed) return;
  write_failed = true;
  sysop_say(std::string("cannot write the log ") + command_line_log_path() +
                ": " +
                (written < 0 ? std::strerror(errno)
                             : "the disk took part of a line") +
                "; the session goes on",
            SysopLog::broken);
}

void door_log(const char* format, ...) {
  if (log_fd < 0 || !format) return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  session_log_event(session_log_text(text));
}
