// Fuzzes the command-line parser: the input is split into arguments at NUL
// bytes. Help options and --version are replaced and a last plain word is
// added, since those paths end the program by design; everything else must
// parse without a crash and leave every string field terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/door.h"

namespace {

bool is_help(const std::string& arg) {
  if (arg == "--version") return true;
  if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return false;
  std::string name;
  for (char c : arg.substr(1)) name += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return name == "?" || name == "H" || name == "HELP";
}

template <std::size_t N>
void check_terminated(const char (&field)[N]) {
  if (strnlen(field, N) >= N) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"gazette"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  args.push_back(current);
  for (std::string& arg : args) {
    if (is_help(arg)) arg = "x";
  }
  args.push_back("x");

  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  door_control = DoorControl{};
  door_parse_command_line(int(args.size()), argv.data());

  const DoorControl& c = door_control;
  check_terminated(c.config_file_name);
  check_terminated(c.drop_file_path);
  check_terminated(c.user_name);
  check_terminated(c.user_location);
  check_terminated(c.bbs_name);
  if (c.command_line_used != 1) std::abort();
  return 0;
}
