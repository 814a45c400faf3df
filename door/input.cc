// STUB: replaced by the input and line service.
#include "door/kit.h"

// No key ever arrives here and output goes nowhere; a menu gets its first allowed answer at once,
// or 0 without a list.
void kit_send(std::span<const unsigned char>) {}
void kit_send(const char*) {}
void kit_service(int) {}
void kit_flush_input() {}
void kit_discard_output() {}
void kit_queue_byte(unsigned char, bool) {}
char door_get_key(int) { return 0; }
char door_get_answer(const char* allowed) { return allowed ? allowed[0] : 0; }
int door_get_input(InputEvent*, uint32_t, unsigned) { return 0; }
