// STUB: replaced by the list container.
#include "list/list.h"

void (*list_out_of_memory_hook)() = nullptr;
bool (*list_fail_allocation)(std::size_t) = nullptr;
