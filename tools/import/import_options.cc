// gazette-tool import's command line and help, and the options each feed
// runs with.
#include "tools/import/import_options.h"

#include <algorithm>
#include <string_view>

#include "tools/cli/tool.h"
#include "tools/import/import_state.h"
#include "tools/news/tool_files.h"

namespace {

// The hourly command the README, the manual and the systemd unit give.
#define IMPORT_CRON_COMMAND                                           \
  "/usr/local/bin/gazette-tool import --directory /bbs/doors/gazette" \
  " --append --quiet --keep 200 --feeds /bbs/doors/gazette/feeds.txt" \
  " --log /bbs/doors/gazette/import.log"

// The pieces are joined into one literal when compiled, and IMPORT_CRON_COMMAND can stand among
// them only because it is a macro: a constexpr string would not join. The text is printed through
// "%s", so a percent sign in it needs no doubling. Limits and defaults are typed out by hand, so a
// change to an option in import_options or set_option means an edit here too.
constexpr const char* help_text =
    "Usage: gazette-tool import [--directory DIR] [--append|--replace]\n"
    "                           [--max N]\n"
    "                           [--since YYYY-MM-DD] [--keep N]\n"
    "                           [--keep-all-sources] [--timeout S]\n"
    "                           [--headline-length N] [--lock-wait S]\n"
    "                           [--full-text] [--no-from-line] [--feeds FILE]\n"
    "                           [--all-or-nothing] [--quiet] [--log FILE]\n"
    "                           [FEED...]\n"
    "\n"
    "Reads RSS 2.0, RSS 1.0, Atom and JSON Feed 1.0/1.1 feeds (files, or\n"
    "http:// and https:// addresses) and writes their items as the door's\n"
    "news (gazette.idx and gazette.dat), the newest first on the callers'\n"
    "headline list.\n"
    "\n"
    "Options:\n"
    "  --directory DIR  where the news files are (default: the current one)\n"
    "  --append         add new items to the news already there; items\n"
    "                   already there are skipped\n"
    "  --replace        replace the news there with the feeds' items,\n"
    "                   keeping it as gazette.idx.old and gazette.dat.old\n"
    "                   (without --append or --replace import writes only\n"
    "                   where there are no articles yet; onto news that\n"
    "                   holds some it writes nothing, status 2)\n"
    "  --max N          at most the N newest items of each feed (without\n"
    "                   it, and below 1000, the first 1000 items are read)\n"
    "  --since DATE     only items dated DATE (YYYY-MM-DD, UTC) or later;\n"
    "                   items without a date are kept\n"
    "  --keep N         keep only the N newest articles from feeds by their\n"
    "                   date (undated ones count as older than any dated),\n"
    "                   on every run; articles packed by hand stay besides\n"
    "                   them, and what is dropped is told on standard error\n"
    "  --keep-all-sources\n"
    "                   let --keep count and drop articles packed by hand too\n"
    "  --timeout S      give up on an address after S seconds (default 30)\n"
    "  --headline-length N\n"
    "                   cut headlines to N characters (20-80, default 80)\n"
    "  --lock-wait S    wait up to S seconds for another writer of the news\n"
    "                   (default 60)\n"
    "  --full-text      fetch the page each new item links to and take its\n"
    "                   story as the article when it is clearly the whole of\n"
    "                   the item's text (else the item's text stays, and a\n"
    "                   line on standard error says why); the article ends\n"
    "                   with a line \"From HOST\"\n"
    "  --no-from-line   leave out the line that opens each article with the\n"
    "                   feed's name and the item's date (\"Harbour Times, 3\n"
    "                   Jan 2027 10:00\", UTC), and the \"From HOST\" line\n"
    "  --feeds FILE     read the feeds listed in FILE (see below) besides\n"
    "                   any FEED given\n"
    "  --all-or-nothing if any feed fails, write nothing (status 1, or 3\n"
    "                   for a feed file that cannot be read)\n"
    "  --quiet          nothing on standard error while every feed is read\n"
    "                   (no summary, notes or progress); a feed's failure\n"
    "                   when it starts, once a day while it lasts, and\n"
    "                   when it ends (\"failing since ..., N runs\")\n"
    "  --log FILE       append the summary line and each failure to FILE,\n"
    "                   each after the local date and time (one that cannot\n"
    "                   be opened is said on standard error; the import\n"
    "                   goes on)\n"
    "\n"
    "A feed list has one feed a line: its address or path (a relative path\n"
    "is taken from the list's directory), then options for that feed alone:\n"
    "--keep N (its N newest), --max N, --since DATE, --headline-length N,\n"
    "--name NAME (the source named in its articles, instead of the feed's\n"
    "title; quote a name with blanks), --full-text (whole stories for its\n"
    "items). \"#\" begins a comment. An OPML file (named .opml, as feed\n"
    "readers export) gives the xmlUrl of each outline, as --feeds FILE or\n"
    "named on a line of a list (a file or an address, with the line's\n"
    "options for each of its feeds).\n"
    "  https://example.org/news.rss --keep 50 --name \"Town News\"\n"
    "\n"
    "Headlines: the index holds 80 characters, the door's headline list shows\n"
    "the first 47 and the article's page the whole headline (up to 73). New\n"
    "headlines longer than 47 are counted on standard error, unless\n"
    "--headline-length is given.\n"
    "\n"
    "Items are matched by their guid or id (else their link) to drop\n"
    "duplicates; one already in the news whose title or text its feed has\n"
    "corrected (or dated later) replaces its article. Text is turned into\n"
    "code page 437 for the callers. A feed that cannot be fetched or read is\n"
    "named on standard error with the reason (and, from its second failed run\n"
    "on, since when it fails) and keeps the articles it has in the news; the\n"
    "others are written, and the exit status is 4. Only regular files are\n"
    "read as feeds and feed lists (a FIFO is refused at once), within\n"
    "--timeout. Notes on standard error and in the log are UTF-8. Each run\n"
    "ends with one line on standard error: feeds read, not modified and\n"
    "failed; articles new, updated (when any were), dropped and in the news.\n"
    "The news files keep their mode, owner and group (only root can keep\n"
    "another user's; a note says when that failed). The feeds are fetched\n"
    "first; then import takes the lock that writers of the news take turns\n"
    "with, reads the news and adds to it, so an article that a pack added\n"
    "meanwhile stays.\n"
    "\n"
    "gazette-import.state beside the news remembers each feed's ETag and\n"
    "Last-Modified (the next request asks only for a change; 304 Not\n"
    "Modified keeps the feed's articles), which articles came from which\n"
    "feed, and what --keep dropped, so that it is not imported again; and\n"
    "what each article of the news is, so that --append need not decode\n"
    "them while the news files are as it left them. Removing it is\n"
    "harmless.\n"
    "\n"
    "Refreshing the news every hour from cron (crontab -e as the BBS's user;\n"
    "cron's PATH holds only /usr/bin:/bin, so name the tool by its full\n"
    "path), adding to the news, mailing only a feed's failure:\n"
    "  0 * * * *  " IMPORT_CRON_COMMAND
    "\n"
    "or from systemd: gazette-import.service and .timer in share/gazette/\n"
    "systemd/ of the install run the same command hourly as the BBS's\n"
    "user.\n";

// Usage error: message, pointer to the help, status 2 (as tool_usage_error).
int usage(FILE* err, const std::string& message) {
  // The message may quote what the user typed, so it goes in as an argument and never as the
  // format. The status is returned so that a caller can report and set *status in one statement.
  fprintf(err, "gazette-tool import: %s\n", message.c_str());
  fprintf(err, "Try \"gazette-tool help import\".\n");
  return tool_exit_usage;
}

// The options of the command line; the flags take no value.
constexpr ToolOption import_options[] = {
    {"--directory"},
    {"--append", true},
    {"--replace", true},
    {"--max"},
    {"--since"},
    {"--keep"},
    {"--keep-all-sources", true},
    {"--timeout"},
    {"--headline-length"},
    {"--lock-wait"},
    {"--full-text", true},
    {"--no-from-line", true},
    {"--feeds"},
    {"--all-or-nothing", true},
    {"--quiet", true},
    {"--log"},
};

// Sets the option |name| (one of import_options) given as |value|; false
// with |why| when the value is not one the option takes.
bool set_option(const std::string& name, const std::string& value,
                ImportOptions* options, std::string* why) {
  // Flags come first and ignore |value|. A name that no branch takes falls through to
  // import_set_feed_option at the end, so a new option for the whole run needs a branch here as
  // well as its row in import_options.
  if (name == "--append") {
    options->append = true;
  } else if (name == "--replace") {
    options->replace = true;
  } else if (name == "--keep-all-sources") {
    options->keep_all_sources = true;
  } else if (name == "--full-text") {
    options->full_text = true;
  } else if (name == "--no-from-line") {
    // The one flag that switches something off: the field says whether the line is written, the
    // option that it is not.
    options->from_line = false;
  } else if (name == "--all-or-nothing") {
    options->all_or_nothing = true;
  } else if (name == "--quiet") {
    options->quiet = true;
  } else if (name == "--directory") {
    if (value.empty()) {
      *why = "--directory needs a directory";
      return false;
    }
    options->directory = value;
  } else if (name == "--feeds") {
    if (value.empty()) {
      *why = "--feeds needs a file";
      return false;
    }
    // Lists add up, in the order they are set, while --directory and --log overwrite what was
    // there.
    options->lists.push_back(value);
  } else if (name == "--log") {
    if (value.empty()) {
      *why = "--log needs a file";
      return false;
    }
    options->log = value;
  } else if (name == "--lock-wait") {
    // Zero is allowed here, unlike for --timeout, so this takes tool_parse_seconds and not
    // import_parse_count, which refuses it.
    if (!tool_parse_seconds(value, &options->lock_wait)) {
      *why = "--lock-wait is 0 to 3600 seconds";
      return false;
    }
  } else if (name == "--timeout") {
    std::size_t n;
    // |n| has no value until the parse succeeds, so nothing may read it before this check.
    if (!import_parse_count(value, &n)) {
      *why = name + " wants a whole number above 0, not \"" + value + "\"";
      return false;
    }
    // 3600 passes and 3601 is refused. The bound also makes the narrowing to int below lossless.
    if (n > 3600) {
      *why = "--timeout is at most 3600 seconds";
      return false;
    }
    options->limits.timeout_seconds = static_cast<int>(n);
  } else {
    // The options a feed may also have of its own, checked alike.
    FeedOptions given;
    // The value is parsed into an empty FeedOptions, so the command line and a feed list line
    // share the same limits and error texts. At most the member that |name| stands for is then
    // set, and the tests below copy just that one. The name and full_text members are not copied:
    // --name is not in import_options, and --full-text has its own branch above.
    if (!import_set_feed_option(name, value, &given, why)) return false;
    if (given.max_items) options->max_items = *given.max_items;
    if (given.keep) options->keep = *given.keep;
    // The date is a plain number in ImportOptions with no value to spare for "not given", so
    // has_since carries that. The two must be set together.
    if (given.since) {
      options->since = *given.since;
      options->has_since = true;
    }
    // The flag tells a length the user chose from the same length by default: --headline-length 80
    // cuts like the default, but per the help it also stops the count of long headlines.
    if (given.headline_length) {
      options->headline_length = *given.headline_length;
      options->headline_length_given = true;
    }
  }
  return true;
}

}  // namespace

// Returns true when the run may go on, and then leaves *status alone. Each false return sets
// *status first, and |options| may be half filled by then. False is not always an error: a request
// for help ends here too, with tool_exit_ok.
bool import_parse_options(int argc, char** argv, ImportOptions* options,
                          FILE* out, FILE* err, int* status) {
  ToolArgs args;
  std::string why;
  if (!tool_parse_args(argc, argv, import_options, &args, &why)) {
    *status = usage(err, why);
    return false;
  }
  // Looked at before the values are applied, so a value that only set_option would refuse, such as
  // --timeout 0, does not hide the help. It goes to |out|, while errors go to |err|.
  if (args.help) {
    fprintf(out, "%s\n%s", help_text, tool_exit_help);
    *status = tool_exit_ok;
    return false;
  }
  for (const auto& [name, value] : args.values)
    if (!set_option(name, value, options, &why)) {
      *status = usage(err, why);
      return false;
    }
  // Checked after the loop, when both flags are known, so the order they were given in does not
  // matter.
  if (options->append && options->replace) {
    *status = usage(err, "give --append or --replace, not both");
    return false;
  }
  // Feeds from the command line go in before those of the lists. The order matters later:
  // import_merge puts articles of equal date in order of their feed's index. list_line stays false
  // for these.
  for (const std::string& feed : args.operands)
    options->feeds.push_back(FeedEntry{feed, {}, ""});
  // Lists are read only now, with every option applied, so --timeout covers them even when it was
  // given after --feeds. |listed| starts empty for each list, which lets the check below judge
  // each list by itself.
  for (const std::string& list : options->lists) {
    std::vector<FeedEntry> listed;
    bool unreadable = false;
    if (!import_read_feed_list(list, &listed, &why, &unreadable,
                               options->limits.timeout_seconds)) {
      if (unreadable) {
        fprintf(err, "gazette-tool import: cannot read the feed list %s\n",
                why.c_str());
        *status = tool_exit_file_error;
        return false;
      }
      *status = usage(err, why);
      return false;
    }
    // A list of nothing but comments and blank lines reads without error, yet it ends the run even
    // when other feeds were given.
    if (listed.empty()) {
      *status = usage(err, list + " lists no feed");
      return false;
    }
    options->feeds.insert(options->feeds.end(), listed.begin(), listed.end());
  }
  // Reached only with neither a feed nor a list on the command line, since a list without feeds
  // has returned above.
  if (options->feeds.empty()) {
    *status = usage(err, "no feed given");
    return false;
  }
  return true;
}

// Works out what one feed runs with: its own option where its line gave one, else the run's. With
// --max 100 for the run and --max 20 on the line, max_items is 20; a line without --max gets 100.
ImportFeedSettings import_feed_settings(const FeedEntry& entry,
                                        const ImportOptions& options) {
  ImportFeedSettings s;
  const FeedOptions& own = entry.options;
  s.max_items = own.max_items.value_or(options.max_items);
  // has_since and since must come from the same place. Both test own.since, so a feed's own date
  // brings its own true, and without one the run's pair is taken whole.
  s.has_since = own.since.has_value() || options.has_since;
  s.since = own.since.value_or(options.since);
  s.headline_length = own.headline_length.value_or(options.headline_length);
  s.headline_length_given =
      own.headline_length.has_value() || options.headline_length_given;
  // The run's --keep is deliberately not the fallback, because it counts the articles of the feeds
  // together and not per feed. With --keep 200 for the run, a line with --keep 20 gives 20 here
  // and a line without gives 0, no limit of its own; --keep refuses 0, so the two cannot be
  // confused.
  s.keep = own.keep.value_or(0);
  s.name = own.name;
  // A line can turn this on for its feed but cannot turn it off when the run has it.
  s.full_text = own.full_text || options.full_text;
  return s;
}

// Equal settings give equal text and so an equal hash; a change to any value written below gives
// another text. Rewording or reordering the format does so too, and a hash kept from an earlier
// run would then no longer match.
uint64_t import_options_hash(const ImportFeedSettings& s,
                             const ImportOptions& options) {
  // The words between the numbers keep neighbouring values apart. A feed's own --keep 20 in a run
  // with --append and --keep 200 reads "keep 20 all-keep 200:0 append 1". The cast is there
  // because int64_t is not long long on every platform, and %lld needs exactly that.
  std::string text = tool_format(
      "max %zu since %d:%lld length %zu keep %zu all-keep %zu:%d append %d "
      "name ",
      s.max_items, s.has_since ? 1 : 0, static_cast<long long>(s.since),
      s.headline_length, s.keep, options.keep, options.keep_all_sources ? 1 : 0,
      options.append ? 1 : 0);
  // The name is free text, so it comes last, where nothing in it can pass for a later field.
  return import_key_hash(text + s.name);
}

// True when at least one feed will have full_text set by import_feed_settings. A list line naming
// an OPML file counts by its own flag before that file is read, as its feeds take the line's
// options.
bool import_any_full_text(const ImportOptions& options) {
  return options.full_text ||
         std::any_of(options.feeds.begin(), options.feeds.end(),
                     [](const FeedEntry& f) { return f.options.full_text; });
}
