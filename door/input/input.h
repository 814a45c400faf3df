// The input room's services, which the rooms below reach through the kit's
// hooks (kit_service, kit_flush_input, kit_discard_output, kit_queue_byte in
// door/kit/kit.h say what each does).
#pragma once

// Sets the kit's hooks to the four services below and door_get_key; the session
// calls it as it starts.
void input_hooks_install();

void input_service(int wait_ms);
void input_flush();
void input_discard_output();
void input_queue_byte(unsigned char byte, bool from_remote);
