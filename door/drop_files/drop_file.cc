// STUB: replaced by the drop-file readers.
#include "door/drop_file.h"

int16_t drop_file_time_left = 0;
uint32_t drop_file_baud_rate = 0;
bool read_door_information() { return false; }
void write_back_door_information(int) {}
