// Gazette, a news door: the caller browses headlines, reads articles and the
// instructions, and goes back to the BBS.
#include "door/door.h"
#include "news/check.h"
#include "news/menu.h"

int main(int argc, char** argv) {
  door_control.before_chat_hook = save_screen_hook;
  door_control.after_chat_hook = restore_screen_hook;
  door_control.before_shell_hook = save_screen_hook;
  door_control.after_shell_hook = restore_screen_hook;
  door_control.disable_flags = 0x0100;  // a local session asks no name
  door_parse_command_line(argc, argv);
  if (door_control.check_only) check_door();  // reports and exits
  door_set_status_line(8);  // starts the kit; no status line yet
  show_title_screens();
  main_menu();
  shut_down();
  return 0;
}
