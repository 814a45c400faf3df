// The caller's line on a serial device: /dev/ttyS<port> set up with termios.
// Open failures map to the kit's serial start-up messages:
//   no such device (ENOENT, ENODEV)          -> unknown_address
//   no hardware behind it (ENXIO, EIO) or
//   not a terminal at all                    -> no_uart
//   permission, busy or any other refusal    -> refused
//   buffers cannot be allocated              -> no_memory
#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <csignal>

#include "door/line/line_fd.h"

namespace {

struct SpeedEntry {
  uint32_t rate;
  speed_t speed;
};

constexpr SpeedEntry speed_table[] = {
    {300, B300},         {600, B600},         {1200, B1200},
    {2400, B2400},       {4800, B4800},       {9600, B9600},
    {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

LineError open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENOTDIR:
      return LineError::unknown_address;
    case ENXIO:
    case EIO:
    case ENOTTY:
      return LineError::no_uart;
    default:
      return LineError::refused;
  }
}

void set_error(LineError* out, LineError error) {
  if (out) *out = error;
}

}  // namespace

speed_t line_nearest_speed(uint32_t baud_rate) {
  const SpeedEntry* best = &speed_table[0];
  for (const SpeedEntry& entry : speed_table) {
    auto distance = [&](const SpeedEntry& e) {
      return e.rate > baud_rate ? e.rate - baud_rate : baud_rate - e.rate;
    };
    if (distance(entry) < distance(*best)) best = &entry;
  }
  return best->speed;
}

std::unique_ptr<Line> line_open_serial_device(const char* path,
                                              uint32_t baud_rate,
                                              LineError* error) {
  set_error(error, LineError::none);
  // Non-blocking, so the open does not wait for DCD.
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    set_error(error, open_error(errno));
    return nullptr;
  }
  FdLine::SavedTerminal saved;
  saved.fd = fd;
  saved.file_flags = fcntl(fd, F_GETFL);
  if (tcgetattr(fd, &saved.settings) != 0) {
    set_error(error, open_error(errno));
    close(fd);
    return nullptr;
  }
  // Put back what was found at exit, but never with hang-up-on-close: a
  // caller returned to the BBS keeps the line.
  saved.saved = true;
  saved.settings.c_cflag &= ~HUPCL;

  termios raw = saved.settings;
  cfmakeraw(&raw);
  raw.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CLOCAL | HUPCL);
  raw.c_cflag |= CS8 | CREAD | CRTSCTS;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  speed_t speed = line_nearest_speed(baud_rate);
  cfsetispeed(&raw, speed);
  cfsetospeed(&raw, speed);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    set_error(error, errno == EIO ? LineError::no_uart : LineError::refused);
    close(fd);
    return nullptr;
  }
  signal(SIGPIPE, SIG_IGN);
  FdLineSetup setup;
  setup.input_fd = setup.output_fd = fd;
  setup.owns_fds = true;
  setup.raw_terminal = false;  // set up above
  setup.check_dcd = true;
  std::unique_ptr<Line> line = make_line(setup);
  if (!line) {
    tcsetattr(fd, TCSANOW, &saved.settings);
    close(fd);
    set_error(error, LineError::no_memory);
    return nullptr;
  }
  static_cast<FdLine*>(line.get())->adopt_saved(saved);
  return line;
}

std::unique_ptr<Line> line_open_serial(int port, uint32_t baud_rate,
                                       LineError* error) {
  if (port < 0) {
    set_error(error, LineError::unknown_address);
    return nullptr;
  }
  char path[32];
  std::snprintf(path, sizeof path, "/dev/ttyS%d", port);
  return line_open_serial_device(path, baud_rate, error);
}
