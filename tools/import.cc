// STUB: replaced by the feed importer.
#include "tools/import.h"

#include <cstdio>

int import_main(int, char**) {
  std::fprintf(stderr, "gazette-tool import: not built yet\n");
  return 2;
}
