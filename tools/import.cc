// gazette-tool import: fetches or reads RSS and Atom feeds and writes their
// items as the door's news, newest last so that callers see it first.
#include "tools/import.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import_feed.h"
#include "tools/import_fetch.h"
#include "tools/import_extract.h"
#include "tools/import_story.h"
#include "tools/import_text.h"
#include "tools/news_files.h"
#include "tools/news_lock.h"
#include "tools/tool.h"
#include "tools/tool_files.h"
#include "tools/tool_text.h"

namespace {

// The ranges and defaults are typed out here, not taken from the code. Those of --headline-length,
// for one, also stand in Options and parse_arguments, so a change there has to be made here by
// hand.
constexpr const char* help_text =
    "Usage: gazette-tool import [--directory DIR] [--append] [--max N]\n"
    "                           [--since YYYY-MM-DD] [--keep N]\n"
    "                           [--keep-all-sources] [--timeout S]\n"
    "                           [--headline-length N] [--lock-wait S]\n"
    "                           [--full-text [--no-from-line]] FEED...\n"
    "\n"
    "Reads RSS 2.0, RSS 1.0 and Atom feeds (files, or http:// and https://\n"
    "addresses) and writes their items as the door's news (gazette.idx and\n"
    "gazette.dat), the newest first on the callers' headline list.\n"
    "\n"
    "Options:\n"
    "  --directory DIR  where the news files are (default: the current one)\n"
    "  --append         add new items to the news already there instead of\n"
    "                   replacing it; items already there are skipped\n"
    "  --max N          at most the N newest items of each feed (without\n"
    "                   it, and below 1000, the first 1000 items are read)\n"
    "  --since DATE     only items dated DATE (YYYY-MM-DD, UTC) or later;\n"
    "                   items without a date are kept\n"
    "  --keep N         keep only the N newest articles from feeds (with\n"
    "                   --append); articles packed by hand stay besides them,\n"
    "                   and what is dropped is told on standard error\n"
    "  --keep-all-sources\n"
    "                   let --keep count and drop articles packed by hand too\n"
    "  --timeout S      give up on an address after S seconds (default 30)\n"
    "  --headline-length N\n"
    "                   cut headlines to N characters (20-80, default 80)\n"
    "  --lock-wait S    wait up to S seconds for another writer of the news\n"
    "                   (default 60)\n"
    "  --full-text      fetch the page each new item links to and take its\n"
    "                   story as the article when it is clearly the whole of\n"
    "                   the item's text (else the item's text stays); the\n"
    "                   article ends with a line \"From HOST\"\n"
    "  --no-from-line   leave that line out\n"
    "\n"
    "Headlines: the index holds 80 characters, the door's headline list shows\n"
    "the first 47 and the article's page the whole headline (up to 73). New\n"
    "headlines longer than 47 are counted on standard error, unless\n"
    "--headline-length is given.\n"
    "\n"
    "Items are matched by their guid or id (else their link) to drop\n"
    "duplicates. Text is turned into code page 437 for the callers. If any\n"
    "feed cannot be fetched or read, nothing is written and the news stays\n"
    "as it was. With --append, feeds with nothing new are done (status 0).\n"
    "The news files keep their mode, owner and group (only root can keep\n"
    "another user's; a note says when that failed). The feeds are fetched\n"
    "first; then import takes the lock that writers of the news take turns\n"
    "with, reads the news and adds to it, so an article that a pack added\n"
    "meanwhile stays.\n"
    "\n"
    "Refreshing the news every hour from cron (crontab -e; cron's PATH holds\n"
    "only /usr/bin:/bin, so name the tool by its full path):\n"
    "  0 * * * *  /usr/local/bin/gazette-tool import --directory"
    " /bbs/doors/gazette --append --keep 200 https://example.org/news.rss\n";

// The most articles a news index takes (see max_articles).
constexpr std::size_t most_articles = static_cast<std::size_t>(max_articles);

// What parse_arguments fills and the rest of the run only reads. A 0 can stand for "no limit" in
// max_items and keep because parse_count refuses a 0 on the command line.
struct Options {
  std::string directory = ".";
  bool append = false;
  std::size_t max_items = 0;  // 0: all
  // A flag of its own, since a day such as 1970-01-01 is a proper value for since and no number
  // there could mean "not given".
  bool has_since = false;
  int64_t since = 0;
  std::size_t keep = 0;  // 0: all
  bool keep_all_sources = false;
  std::size_t headline_length = 80;
  // Tells an explicit --headline-length 80 from the default 80: once the sysop has chosen a
  // length, import_run leaves out its note on headlines too long for the list.
  bool headline_length_given = false;
  int lock_wait = news_lock_default_wait_seconds;
  bool full_text = false;
  bool from_line = true;  // "From HOST" under a whole story
  FetchLimits limits;
  std::vector<std::string> feeds;
};

// One item on its way to the news files.
struct Candidate {
  Article article;
  int64_t order_date = 0;  // the item's date, or that of the item above it
  std::size_t feed = 0;
  std::size_t position = 0;  // in the feed's document
  std::string link;          // the item's, UTF-8
  // Where the item had no text this is its link or title, as feed_candidates filled it in.
  // whole_stories compares a fetched story with this and the title.
  std::string text;          // its description, UTF-8
  std::string title;
};

// Takes digits only, so signs, blanks and units are refused. The limit of 9 characters keeps n at
// 999999999 or less, so the multiplication cannot overflow even a 32-bit size_t; leading zeros
// count towards the 9.
bool parse_count(std::string_view text, std::size_t* out) {
  if (text.empty() || text.size() > 9) return false;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  *out = n;
  // A 0 is refused only here, after it was stored in out, so callers must go by the return value.
  return n > 0;
}

// Usage error: message, pointer to the help, status 2 (as tool_usage_error).
int usage(FILE* err, const std::string& message) {
  fprintf(err, "gazette-tool import: %s\n", message.c_str());
  fprintf(err, "Try \"gazette-tool help import\".\n");
  return 2;
}

// Parses the arguments; -1 when fine, else the exit status.
int parse_arguments(int argc, char** argv, Options* options, FILE* out,
                    FILE* err) {
  // Set by "--": every argument after it is a feed, which is the way to name a file that begins
  // with a dash.
  bool only_feeds = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The test for an empty argument has to come before arg[0]. A lone "-" is not a feed: it falls
    // through to the unknown options.
    if (only_feeds || arg.empty() || arg[0] != '-') {
      options->feeds.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_feeds = true;
      continue;
    }
    // Help ends the parsing at once, so it works without a feed; an error in an argument before it
    // is told instead.
    if (arg == "--help" || arg == "-h") {
      fprintf(out, "%s\n%s", help_text, tool_exit_help);
      return 0;
    }
    if (arg == "--append") {
      options->append = true;
      continue;
    }
    // The conditional picks the field and the comparison gives its value: --full-text sets
    // full_text to true, --no-from-line sets from_line to false.
    if (arg == "--full-text" || arg == "--no-from-line") {
      (arg == "--full-text" ? options->full_text : options->from_line) =
          arg == "--full-text";
      continue;
    }
    if (arg == "--keep-all-sources") {
      options->keep_all_sources = true;
      continue;
    }
    std::string name(arg), value;
    bool has_value = false;
    // Split at the first "=", so "--directory=a=b" names the directory "a=b". The flags above are
    // compared whole, so "--append=x" gets here and is refused as unknown.
    if (std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    bool known = name == "--directory" || name == "--max" ||
                 name == "--since" || name == "--keep" || name == "--timeout" ||
                 name == "--headline-length" || name == "--lock-wait";
    if (!known) return usage(err, "unknown option " + std::string(arg));
    // The next argument is the value whatever it looks like: in "--max --append" the value is
    // "--append", which parse_count then refuses. Stepping i keeps the value from being read again
    // as a feed.
    if (!has_value) {
      if (i + 1 >= argc) return usage(err, name + " needs a value");
      value = argv[++i];
    }
    if (name == "--directory") {
      if (value.empty()) return usage(err, "--directory needs a directory");
      options->directory = value;
    } else if (name == "--since") {
      if (!import_parse_day(value, &options->since))
        return usage(err, "--since wants a date as YYYY-MM-DD, not \"" + value + "\"");
      options->has_since = true;
    } else if (name == "--lock-wait") {
      if (!tool_parse_seconds(value, &options->lock_wait))
        return usage(err, "--lock-wait is 0 to 3600 seconds");
    } else {
      // The options left at this point, --max, --keep, --headline-length and --timeout, all want a
      // count above 0; the last two narrow the range further below.
      std::size_t n;
      if (!parse_count(value, &n))
        return usage(err, name + " wants a whole number above 0, not \"" + value + "\"");
      if (name == "--max") options->max_items = n;
      if (name == "--keep") options->keep = n;
      if (name == "--headline-length") {
        if (n < 20 || n > 80)
          return usage(err, "--headline-length is 20 to 80 characters");
        options->headline_length = n;
        options->headline_length_given = true;
      }
      if (name == "--timeout") {
        if (n > 3600) return usage(err, "--timeout is at most 3600 seconds");
        options->limits.timeout_seconds = static_cast<int>(n);
      }
    }
  }
  if (options->feeds.empty()) return usage(err, "no feed given");
  return -1;
}

// Progress on the sysop's terminal; silent under cron.
class Progress {
 public:
  explicit Progress(FILE* err) : err_(err), on_(isatty(fileno(err)) == 1) {}
  // Wipes a line still showing on whichever return ends the run, so that the shell's prompt does
  // not land behind it.
  ~Progress() { show(""); }
  // Rewrites one terminal line in place. Blanks cover what a longer line left behind: 10
  // characters after 40 are followed by 30 blanks, then written again so that the cursor stands at
  // their end. The cut at 78 keeps the text from wrapping at 80 columns, where "\r" would go back
  // only to the start of the last row. An empty text clears the line, which callers do before they
  // print a message.
  void show(const std::string& text) {
    if (!on_) return;
    std::string line = text.substr(0, 78);
    fprintf(err_, "\r%s", line.c_str());
    for (std::size_t n = line.size(); n < shown_; ++n) fputc(' ', err_);
    if (line.size() < shown_) fprintf(err_, "\r%s", line.c_str());
    shown_ = line.size();
    fflush(err_);
  }
  bool on() const { return on_; }

 private:
  FILE* err_;
  bool on_;
  std::size_t shown_ = 0;
};

// Reads the feed file |path|; |unreadable| tells a file that cannot be
// opened or read (exit status 3) from one too large (bad data).
bool read_feed_file(const std::string& path, std::string* bytes,
                    std::string* err, bool* unreadable) {
  *unreadable = true;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *err = std::string("cannot open: ") + strerror(errno);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Tested before appending, so bytes never grows past the limit; a file of exactly that size is
    // still taken.
    if (bytes->size() + got > import_largest_document) {
      fclose(file);
      *unreadable = false;
      char text[64];
      snprintf(text, sizeof text, "larger than %zu MiB",
               import_largest_document >> 20);
      *err = text;
      return false;
    }
    bytes->append(buffer, got);
  }
  // fread returns 0 at the end of the file as well as on an error, and only ferror tells them
  // apart. errno is saved before fclose, which may change it.
  bool failed = ferror(file) != 0;
  int error = errno;
  fclose(file);
  if (failed) {
    *err = std::string("cannot read: ") + strerror(error);
    return false;
  }
  *unreadable = false;
  return true;
}

// What makes two articles the same: the id line of the first part, else the
// headline and the whole first part.
std::string article_key(const Article& article) {
  // The id runs to the end of the first part, so "DATE - Source\nid: abc" gives "id:abc". Date and
  // source are left out of it: an item that was redated, or that comes from two feeds with one id,
  // counts as the same. The prefixes "id:" and "text:" keep the two kinds of key from ever
  // matching each other.
  std::size_t at = article.first_part.find("\nid: ");
  if (at != std::string::npos) return "id:" + article.first_part.substr(at + 5);
  // Without an id the date and source are part of the key, so the same headline from another feed
  // is another article.
  return "text:" + article.headline + '\n' + article.first_part;
}

// One line of plain CP437 text, for the first part.
std::string one_line(std::string_view utf8, std::size_t longest) {
  // Converted before it is cut: in CP437 a character is one byte, so the cut cannot split one as
  // it could in UTF-8.
  std::string line = import_fold_blanks(import_to_cp437(utf8, false));
  if (line.size() > longest) line.resize(longest);
  return line;
}

// The feed's own title if it has one, else the argument: an address whole, a file without its
// directories, so "/tmp/news.rss" becomes "news.rss".
std::string feed_name(const Feed& feed, const std::string& argument) {
  std::string name = one_line(feed.title, 60);
  if (!name.empty()) return name;
  std::size_t slash = argument.find_last_of('/');
  bool url = import_is_url(argument);
  return one_line(url || slash == std::string::npos ? argument
                                                    : argument.substr(slash + 1),
                  60);
}

// The candidates of one feed, filtered by --since and --max. An item with
// neither title nor text is reported and skipped.
std::vector<Candidate> feed_candidates(const Feed& feed, std::size_t feed_index,
                                       const std::string& argument,
                                       const Options& options, int64_t now,
                                       FILE* err) {
  std::string source = feed_name(feed, argument);
  std::vector<Candidate> out;
  int64_t above = now;  // feeds list the newest item first
  for (std::size_t i = 0; i < feed.items.size(); ++i) {
    const FeedItem& item = feed.items[i];
    // An undated item takes the order date of the item above it, or the time of the run at the top
    // of the feed. Dates 500, none, 300 give 500, 500, 300. This is set before any item is
    // skipped, so a skipped item still hands its date down.
    int64_t order_date = item.has_date ? item.date : above;
    above = order_date;
    // Goes by the item's own date, not order_date, so an undated item below one that is too old
    // still stays.
    if (options.has_since && item.has_date && item.date < options.since) continue;
    Candidate c;
    c.feed = feed_index;
    c.position = i;
    c.order_date = order_date;
    std::string title = item.title;
    std::string text = item.body;
    // An item may lack either its title or its text, and stands in for the
    // other with what it has.
    auto blank = [](const std::string& s) {
      return s.find_first_not_of(" \n") == std::string::npos;
    };
    // The text has to be settled before the title, which may borrow from it: an item with nothing
    // but a link gets the link as both. When all three are blank both stay blank, and the check
    // below is there for that.
    if (blank(text)) text = blank(item.link) ? title : item.link;
    if (blank(title)) title = text;
    c.article.headline = import_headline(title, options.headline_length);
    c.article.body = import_body(text, item.link);
    if (c.article.headline.empty() || c.article.body.empty()) {
      fprintf(err, "gazette-tool import: %s: item %zu has no title and no "
              "text; skipped\n", argument.c_str(), i + 1);
      continue;
    }
    // The layout matters elsewhere: keep_newest quotes the first line as the article's date and
    // source, and article_key takes all that follows "\nid: " as the id, so nothing may be added
    // after the id.
    c.article.first_part =
        (item.has_date ? import_format_date(item.date) : std::string("undated")) +
        " - " + source;
    c.article.mark = article_mark_feed;
    c.link = item.link;
    c.text = text;
    c.title = title;
    // The id is stored converted and cut, and keys are made from this stored form for old and new
    // articles alike. With another length or conversion, ids already in the news that it affects
    // would no longer match, and their items would be added again.
    std::string id = one_line(item.id.empty() ? item.link : item.id, 300);
    if (!id.empty()) c.article.first_part += "\nid: " + id;
    out.push_back(std::move(c));
  }
  // The limit counts items before duplicates are dropped: --append --max 5 looks at the 5 newest
  // items, not at 5 that are new. The stable sort keeps the feed's order among equal dates, so an
  // undated item stays below the one it took its date from.
  if (options.max_items > 0 && out.size() > options.max_items) {
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) {
                       return a.order_date > b.order_date;
                     });
    out.resize(options.max_items);
  }
  return out;
}

// Removes the first |count| articles of |articles| (file order: the oldest)
// for which |may_drop| holds; returns how many it removed.
template <typename Predicate>
std::size_t drop_oldest(std::vector<Article>* articles, std::size_t count,
                        Predicate may_drop) {
  std::size_t dropped = 0;
  // Counts inside the predicate, by reference since the algorithm may copy it, and relies on the
  // articles being asked about from front to back. When fewer than count may be dropped, all of
  // those go and the result is smaller than count.
  std::erase_if(*articles, [&](const Article& a) {
    if (dropped == count || !may_drop(a)) return false;
    ++dropped;
    return true;
  });
  return dropped;
}

// --keep N: leaves the N newest articles from feeds (of any source with
// --keep-all-sources) and says on |err| what went, which is the oldest
// kept, and how many packed by hand stayed besides.
void keep_newest(std::vector<Article>* articles, const Options& options,
                 FILE* err) {
  // One rule for counting, dropping and finding the oldest kept; the three must agree for the
  // numbers in the message to be right.
  auto counted = [&options](const Article& a) {
    return options.keep_all_sources || article_from_feed(a);
  };
  std::size_t count = static_cast<std::size_t>(
      std::count_if(articles->begin(), articles->end(), counted));
  if (count <= options.keep) return;
  // Counted before the drop, as the articles are gone afterwards. With --keep-all-sources, 12
  // articles of which 3 packed by hand, and --keep 10, two go; if one of them was packed by hand,
  // the message gets 3 - 2 = 1.
  std::size_t by_hand_before = static_cast<std::size_t>(
      std::count_if(articles->begin(), articles->end(),
                    [](const Article& a) { return !article_from_feed(a); }));
  std::size_t dropped = drop_oldest(articles, count - options.keep, counted);
  std::size_t by_hand = static_cast<std::size_t>(
      std::count_if(articles->begin(), articles->end(),
                    [](const Article& a) { return !article_from_feed(a); }));
  // There is one to find: just options.keep counted articles are left, and import_run calls this
  // only when that is above 0. With 0 this could dereference the end iterator.
  const Article& oldest =
      *std::find_if(articles->begin(), articles->end(), counted);
  std::string dated = oldest.first_part.substr(0, oldest.first_part.find('\n'));
  std::string what =
      options.keep_all_sources
          ? tool_format("the %zu oldest article%s (%zu packed by hand)",
                        dropped, dropped == 1 ? "" : "s",
                        by_hand_before - by_hand)
          : tool_format("the %zu oldest article%s from feeds", dropped,
                        dropped == 1 ? "" : "s");
  // Printed without a newline, because the count of articles packed by hand may follow on the same
  // line.
  fprintf(err,
          "gazette-tool import: --keep %zu dropped %s; the oldest kept "
          "is \"%s\" (%s)",
          options.keep, what.c_str(),
          tool_text_for(err, oldest.headline).c_str(), dated.c_str());
  if (!options.keep_all_sources && by_hand > 0)
    fprintf(err, "; %zu article%s packed by hand stay%s besides", by_hand,
            by_hand == 1 ? "" : "s", by_hand == 1 ? "s" : "");
  fprintf(err, "\n");
}

// --full-text: fetches the page of each new item with a link, and makes
// its story the item's article where it is clearly the whole of it. A page
// that cannot be fetched leaves the item as it is, with a line on |err|.
void whole_stories(std::vector<std::vector<Candidate>>* feed_items,
                   const Options& options, Progress* progress, FILE* err) {
  // Items already in the news are not fetched again. The news is only
  // peeked at here (the lock is not held over the fetching); what another
  // writer adds meanwhile is caught when the news is read under the lock.
  std::set<std::string> seen;
  std::vector<Article> existing;
  std::string error;
  OldNews old;
  // A failure here is not told: seen then stays short, and more pages are fetched than needed.
  // import_run opens the news again under the lock and reports the error there.
  if (options.append && old.open(options.directory, &error) &&
      read_first_parts(old, &existing, &error))
    for (const Article& article : existing) seen.insert(article_key(article));
  std::vector<StoryPage> pages;
  // Runs parallel to pages, by index. The pointers lead into the vectors of feed_items, so none of
  // those may grow or shrink until the loop below is done.
  std::vector<Candidate*> items;
  for (std::vector<Candidate>& feed : *feed_items) {
    for (Candidate& c : feed) {
      // The link is tested first, so an item without a usable one does not mark its key as seen.
      // An item found in two feeds is thus fetched once, for the first that has such a link.
      if (!import_is_url(c.link) || !seen.insert(article_key(c.article)).second)
        continue;
      pages.emplace_back();
      pages.back().url = c.link;
      items.push_back(&c);
    }
  }
  if (pages.empty()) return;
  progress->show(tool_format("fetching %zu page%s for whole stories",
                             pages.size(), pages.size() == 1 ? "" : "s"));
  import_story_fetch_all(&pages, options.limits, 4);
  progress->show("");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    StoryPage& page = pages[i];
    Candidate& c = *items[i];
    // Only the part before ";" counts: "text/html; charset=utf-8" becomes "text/html". Any type
    // containing "html" passes, "application/xhtml+xml" too, and so does a missing type;
    // "application/pdf" becomes an error and the item keeps its text.
    std::string type = page.content_type.substr(0, page.content_type.find(';'));
    if (page.ok && !type.empty() && type.find("html") == std::string::npos) {
      page.ok = false;
      page.error = "not an HTML page (" + type + ")";
    }
    if (!page.ok) {
      fprintf(err, "gazette-tool import: %s: %s; the item keeps its own "
              "text\n", page.url.c_str(), page.error.c_str());
      continue;
    }
    std::string story = import_extract_story(page.html, page.content_type);
    if (!import_story_is_whole(story, c.text, c.title)) continue;
    std::string host;
    if (options.from_line)
      host = import_story_host(page.final_url.empty() ? page.url
                                                      : page.final_url);
    // Only the body changes. article_key reads the headline and first part, so the item has the
    // same key when import_run looks for duplicates.
    c.article.body = import_story_body(story, host);
  }
}

}  // namespace

// Gathers all feeds into candidates, fetches whole stories if asked, then under the lock reads the
// old news, drops duplicates, sorts, trims and writes. The news files are written only by
// write_news_files near the end, so each earlier return leaves them alone. Status 0 is done, 1 a
// feed that failed or feeds with no articles, 2 wrong usage, 3 trouble with the directory, the
// lock, the news files or reading a feed file. The streams are parameters, so a caller can collect
// the output.
int import_run(int argc, char** argv, FILE* out, FILE* err) {
  Options options;
  if (int status = parse_arguments(argc, argv, &options, out, err); status >= 0)
    return status;
  // Checked before the feeds, so that a mistyped directory is told at once and not after all the
  // fetching.
  struct stat st;
  if (stat(options.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(err, "gazette-tool import: %s is not a directory\n",
            options.directory.c_str());
    return 3;
  }

  std::string error;
  Progress progress(err);
  // Taken once for the whole run, so undated items at the top of several feeds get equal dates and
  // the order of the feeds decides between them.
  int64_t now = time(nullptr);
  std::size_t total = options.feeds.size();
  std::vector<std::vector<Candidate>> feed_items(total);
  for (std::size_t f = 0; f < total; ++f) {
    const std::string& argument = options.feeds[f];
    char count[48];
    snprintf(count, sizeof count, "[%zu/%zu] ", f + 1, total);
    std::string document;
    bool ok;
    bool unreadable = false;
    if (import_is_url(argument)) {
      progress.show(count + std::string("fetching ") + argument);
      FetchRequest request;
      request.accept = import_feed_accept;
      FetchResult result;
      ok = import_fetch(argument, options.limits, request, &result, &error);
      document = std::move(result.body);
    } else {
      progress.show(count + std::string("reading ") + argument);
      ok = read_feed_file(argument, &document, &error, &unreadable);
    }
    Feed feed;
    if (ok) ok = import_parse_feed(document, &feed, &error, options.max_items);
    if (!ok) {
      progress.show("");
      fprintf(err, "gazette-tool import: %s: %s; the news was left as it "
              "was\n", argument.c_str(), error.c_str());
      // 3 only for a file that could not be opened or read. unreadable stays false for addresses
      // and is reset by a successful read, so failed fetches, oversized files and documents that
      // do not parse give 1.
      return unreadable ? 3 : 1;
    }
    if (feed.ignored_items > 0)
      fprintf(err, "gazette-tool import: %s: only the first %zu items are "
              "taken, %zu more ignored (--max takes more)\n", argument.c_str(),
              feed.items.size(), feed.ignored_items);
    feed_items[f] = feed_candidates(feed, f, argument, options, now, err);
  }
  progress.show("");
  if (options.full_text) whole_stories(&feed_items, options, &progress, err);

  // Fetching took its time; only now is the news read, under the lock that
  // writers of it take turns with, and added to.
  NewsLock lock;
  if (!lock.take(options.directory, options.lock_wait, "import", err,
                 &error)) {
    fprintf(err, "gazette-tool import: %s; the news was left as it was\n",
            error.c_str());
    return 3;
  }
  // Also handed to write_news_files below, so it has to live until the news is written. Without
  // --append it is passed there unopened.
  OldNews old;
  std::vector<Article> existing;
  if (options.append && (!old.open(options.directory, &error) ||
                         !read_first_parts(old, &existing, &error))) {
    fprintf(err, "gazette-tool import: the news in %s: %s; nothing was "
            "changed (import without --append to rebuild it)\n",
            options.directory.c_str(), error.c_str());
    return 3;
  }
  std::set<std::string> seen;
  for (const Article& article : existing) seen.insert(article_key(article));
  std::vector<Candidate> fresh;
  std::vector<std::string> headline_notes;
  for (std::size_t f = 0; f < total; ++f) {
    const std::string& argument = options.feeds[f];
    std::size_t long_headlines = 0;
    std::size_t longest = 0;
    for (Candidate& c : feed_items[f]) {
      // Old articles were entered first, so they win over new ones; among new ones the first wins,
      // in the order the feeds were named. Skipping here also keeps duplicates out of the headline
      // counts.
      if (!seen.insert(article_key(c.article)).second) continue;
      if (c.article.headline.size() > listed_headline_length) {
        ++long_headlines;
        longest = std::max(longest, c.article.headline.size());
      }
      fresh.push_back(std::move(c));
    }
    if (long_headlines > 0 && !options.headline_length_given)
      headline_notes.push_back(
          argument + ": " +
          tool_format("%zu new headline%s longer than the %zu characters "
                      "the door's headline list shows (the longest has %zu; "
                      "--headline-length %zu cuts at a word)",
                      long_headlines, long_headlines == 1 ? " is" : "s are",
                      listed_headline_length, longest, listed_headline_length));
  }
  for (const std::string& note : headline_notes)
    fprintf(err, "gazette-tool import: %s\n", note.c_str());

  // With --append this is an ordinary outcome under cron: status 0, no output unless on a
  // terminal, and no writing, so --keep does not trim either. Without --append an empty result
  // would replace the news with nothing, so it is refused with status 1.
  if (fresh.empty()) {
    if (options.append) {
      if (progress.on()) fprintf(err, "nothing new in the feeds\n");
      return 0;
    }
    fprintf(err, "gazette-tool import: the feeds hold no articles%s; the news "
            "was left as it was\n", options.has_since ? " that new" : "");
    return 1;
  }

  // Oldest first in the file: the door shows the last record at the top.
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.order_date != b.order_date)
                       return a.order_date < b.order_date;
                     if (a.feed != b.feed) return a.feed < b.feed;
                     // Higher positions first, as a feed has its newest item on top: positions 0,
                     // 1, 2 of one date are written 2, 1, 0, and the door lists 0 first.
                     return a.position > b.position;
                   });
  // New articles go behind all the old ones, whatever their dates. "Oldest" in --keep and in the
  // limit below therefore means first in the file: last month's item from a newly added feed
  // outlasts yesterday's article already there.
  std::vector<Article> articles = std::move(existing);
  for (Candidate& c : fresh) articles.push_back(std::move(c.article));
  if (options.keep > 0) keep_newest(&articles, options, err);
  if (articles.size() > most_articles) {
    // Feed articles go first, as with --keep.
    std::size_t excess = articles.size() - most_articles;
    // If fewer than excess were dropped, no feed articles are left, and the second call takes the
    // rest from those packed by hand: 5 too many with 3 from feeds means 2 by hand. When the first
    // call was enough, the second gets a count of 0 and removes nothing.
    std::size_t dropped = drop_oldest(&articles, excess, article_from_feed);
    drop_oldest(&articles, excess - dropped,
                [](const Article&) { return true; });
    fprintf(err,
            "gazette-tool import: a news index takes at most %zu articles; "
            "the %zu oldest were left out\n",
            most_articles, excess);
  }
  std::vector<std::string> notes;
  bool bad_input = false;
  bool written =
      write_news_files(options.directory, articles, &error, &bad_input, &notes,
                       &old);
  // Printed before the result is looked at, so the notes come out for a failed write too.
  for (const std::string& note : notes)
    fprintf(err, "gazette-tool import: %s\n", note.c_str());
  if (!written) {
    fprintf(err, "gazette-tool import: cannot write the news in %s: %s; the "
            "news was left as it was\n", options.directory.c_str(),
            error.c_str());
    return 3;
  }
  // fresh still has its full size, since only the articles inside were moved out. It counts what
  // was new before any trimming, while articles counts what was written.
  if (progress.on())
    fprintf(err, "%zu new articles, %zu in %s\n", fresh.size(), articles.size(),
            options.directory.c_str());
  return 0;
}

int import_main(int argc, char** argv) {
  return import_run(argc, argv, stdout, stderr);
}
