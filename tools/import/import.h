// gazette-tool import: news from RSS, Atom and JSON feeds. [import.cc; its
// phases in import_options, import_feed_run, import_full_text,
// import_present, import_keep and import_merge]
#pragma once

#include <cstdio>

// Runs "gazette-tool import" with its own arguments (argv[0] is "import");
// returns the exit status.
int import_main(int argc, char** argv);

// The same, writing help to |out| and messages to |err| (a progress line
// only when |err| is a terminal). Exit status 0 when every feed was read or
// not modified (the news files written, or left alone when nothing
// changed), 4 when some feeds failed (they keep their articles; the news
// is written from the others), 1 when a feed failed under --all-or-nothing
// or the feeds gave no articles, 2 for a usage error, 3 when the news files
// or the log could not be read or written (or, under --all-or-nothing, a
// feed file). When nothing could be written the news files stay as they
// were.
int import_run(int argc, char** argv, FILE* out, FILE* err);
