// A small program on the door kit alone: a titled window that lists every
// input event it receives. Used to try the kit's line, console and session
// ends without the news reader. Keys: q quits (exit 0), x hangs up (exit 7),
// f sends the display file named by --file NAME.
#include <cstdio>
#include <cstring>
#include <vector>

#include "door/door.h"

namespace {

// The window's inside, where events scroll up.
constexpr int inside_left = 6, inside_top = 5, inside_right = 74,
              inside_bottom = 19;

bool have_window = false;

void show_line(const char* text) {
  if (!have_window) {
    door_printf("%s\r\n", text);
    return;
  }
  door_scroll(inside_left, inside_top, inside_right, inside_bottom, 1, 0);
  door_set_cursor(inside_bottom, inside_left + 1);
  door_printf("`bright white on blue`%s", text);
}

}  // namespace

int main(int argc, char** argv) {
  // --file NAME is the demo's own; everything else is the kit's command line.
  const char* file_name = "kitdemo";
  std::vector<char*> kit_args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      file_name = argv[++i];
      continue;
    }
    kit_args.push_back(argv[i]);
  }
  kit_args.push_back(nullptr);

  door_parse_command_line(int(kit_args.size()) - 1, kit_args.data());
  door_set_status_line(0);
  door_clear_screen();
  DoorWindow* window = door_window_create(5, 3, 75, 20, " Kit demo ", 0x1F,
                                          0x1E, 0x17, 0);
  have_window = window != nullptr;
  if (have_window) door_set_cursor(4, inside_left + 1);
  door_printf("`bright yellow on blue`Kit demo`white on blue`: "
              "`bright green on blue`q`white on blue` quit, "
              "`bright green on blue`x`white on blue` hang up, "
              "`bright green on blue`f`white on blue` file\r\n");

  for (;;) {
    InputEvent event;
    if (!door_get_input(&event, 0xFFFFFFFFu, 0)) continue;
    char text[64];
    std::snprintf(text, sizeof text, "type=%d remote=%d code=%02X",
                  event.event_type, event.from_remote, event.key_code);
    show_line(text);
    if (event.event_type != 0) continue;
    if (event.key_code == 'q') {
      if (window) door_window_remove(window);
      door_clear_screen();
      door_exit(0, 0);
    }
    if (event.key_code == 'x') door_exit(7, 1);
    if (event.key_code == 'f') {
      bool shown = door_send_file(file_name);
      std::snprintf(text, sizeof text, "file %s: %s", file_name,
                    shown ? "shown" : "not found");
      show_line(text);
    }
  }
}
