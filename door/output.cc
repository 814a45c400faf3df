// STUB: replaced by the output operations.
#include "door/kit.h"

// Placeholder output operations that send nothing and draw nothing: the void ones return at once,
// and the others give back false, null or 0 whatever their arguments.
void door_printf(const char*, ...) {}
void door_display_string(const char*) {}
void door_set_colour(int, int) {}
void door_set_attribute(int) {}
void door_clear_screen() {}
bool door_send_file(const char*) { return false; }
// Yields null for every request, so a caller has no window to use.
DoorWindow* door_window_create(int, int, int, int, const char*, uint8_t,
                               uint8_t, uint8_t, int) { return nullptr; }
int door_window_remove(DoorWindow*) { return 0; }
int door_scroll(int, int, int, int, int, unsigned) { return 0; }
void door_set_cursor(int, int) {}
void door_clear_to_end_of_line() {}
void door_repeat(char, uint8_t) {}
int door_save_screen(void*) { return 0; }
int door_restore_screen(const void*) { return 0; }
void door_set_status_line(int) {}
