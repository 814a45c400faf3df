// STUB: replaced by the test helpers.
#include "tests/testlib/testlib.h"
