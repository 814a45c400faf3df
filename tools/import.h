// gazette-tool import: news from RSS and Atom feeds. [import.cc]
#pragma once

#include <cstdio>

// Runs "gazette-tool import" with its own arguments (argv[0] is "import");
// returns the exit status.
int import_main(int argc, char** argv);

// The same, writing help to |out| and messages to |err| (a progress line
// only when |err| is a terminal). Exit status 0 when the news files were
// written (or, with --append, nothing was new), 1 when a feed could not be
// fetched or read or gave no articles, 2 for a usage error, 3 when the news
// files could not be read or written. On any failure the news files stay as
// they were.
int import_run(int argc, char** argv, FILE* out, FILE* err);
