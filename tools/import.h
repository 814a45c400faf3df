// gazette-tool import: news from RSS and Atom feeds. [import.cc]
#pragma once

// Runs "gazette-tool import" with its own arguments (argv[0] is "import");
// returns the exit status.
int import_main(int argc, char** argv);
