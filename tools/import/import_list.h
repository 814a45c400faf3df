// The feeds an import reads and the options that apply to one feed alone:
// from the command line, from a feed list (one feed a line, with its own
// options) or from an OPML file as feed readers export it. [import_list.cc]
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Options a feed list line may give one feed; unset ones take the run's.
struct FeedOptions {
  std::optional<std::size_t> keep;             // --keep N: its N newest
  std::optional<std::size_t> max_items;        // --max N
  std::optional<int64_t> since;                // --since YYYY-MM-DD (UTC)
  std::optional<std::size_t> headline_length;  // --headline-length N
  std::string name;  // --name NAME: replaces the feed's title as source
  bool full_text = false;  // --full-text: its items' linked stories
};

// One feed to read: an http or https address or a file's path.
struct FeedEntry {
  std::string location;
  FeedOptions options;
  std::string origin;  // where it was given ("feeds.txt:3"), "" for argv
  // A line of a feed list, which may name an OPML file or address in
  // place of a feed (import_names_opml).
  bool list_line = false;
};

// Whether |name| is an option a single feed takes; |*flag| (may be null)
// tells one given alone from one taking a value.
bool import_is_feed_option(std::string_view name, bool* flag);

// Applies the feed option |name| with |value| to |options|. False with
// |err| ("--keep wants a whole number above 0, not \"x\"") when the value
// does not do.
bool import_set_feed_option(std::string_view name, const std::string& value,
                            FeedOptions* options, std::string* err);

// Parses a whole number of 1 to 999,999,999 digits; false for anything else.
bool import_parse_count(std::string_view text, std::size_t* out);

// Reads the feed list |path|: an OPML file when its name ends in ".opml" or
// it starts with "<" (every outline's xmlUrl, nested outlines too), else
// one feed a line (or an OPML file or address, whose feeds are read when
// the feeds are: FeedEntry.list_line), each an address or a path followed
// by feed options
// ("--keep 20", "--name=Town News", quotes keep blanks in a word); "#"
// begins a comment at the start of a word; blank lines are skipped.
// Relative paths are taken from the list's own directory. False with |err|
// ("feeds.txt:3: unknown option --bogus") on a mistake in the list, and
// with |*unreadable| set as well when the file cannot be read (also when it
// is not a regular file, or not read within |timeout_seconds|).
bool import_read_feed_list(const std::string& path,
                           std::vector<FeedEntry>* feeds, std::string* err,
                           bool* unreadable, int timeout_seconds = 30);

// Whether the feed list line's |location|, read as |document|, names a
// list of feeds rather than a feed: by its name (".opml", any case) or by
// its root element (<opml>, after any XML declaration, comments and
// DOCTYPE).
bool import_names_opml(std::string_view location, std::string_view document);

// The feeds of the OPML |document| read from |location| (a file's path or
// an address), as |line| (the feed list line that named it) would give
// them: each with the line's options and an origin naming both. Relative
// paths in an OPML file are taken from its directory; an OPML address gives
// only addresses (a list on the web names no file here). False with |err|
// when |document| is not OPML (import_parse_opml).
bool import_opml_entries(const std::string& location, std::string_view document,
                         const FeedEntry& line, std::vector<FeedEntry>* feeds,
                         std::string* err);

// Splits one feed list line into words as described above; false with |err|
// on an unclosed quote.
bool import_split_words(std::string_view line, std::vector<std::string>* words,
                        std::string* err);
