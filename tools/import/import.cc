// gazette-tool import: fetches or reads RSS, Atom and JSON feeds and writes
// their items as the door's news, newest last so that callers see it first.
// A run fetches every feed first, then merges what came into the news:
// --keep by item date, a failed feed keeping its articles, and the state
// file remembering what the next run needs.
#include "tools/import/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/import_extract.h"
#include "tools/import/import_feed.h"
#include "tools/import/import_fetch.h"
#include "tools/import/import_list.h"
#include "tools/import/import_state.h"
#include "tools/import/import_story.h"
#include "tools/import/import_text.h"
#include "tools/news/news_files.h"
#include "tools/news/news_lock.h"
#include "tools/cli/tool.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

namespace {

constexpr const char* help_text =
    "Usage: gazette-tool import [--directory DIR] [--append] [--max N]\n"
    "                           [--since YYYY-MM-DD] [--keep N]\n"
    "                           [--keep-all-sources] [--timeout S]\n"
    "                           [--headline-length N] [--lock-wait S]\n"
    "                           [--full-text [--no-from-line]] [--feeds FILE]\n"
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
    "  --append         add new items to the news already there instead of\n"
    "                   replacing it; items already there are skipped\n"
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
    "                   the item's text (else the item's text stays); the\n"
    "                   article ends with a line \"From HOST\"\n"
    "  --no-from-line   leave that line out\n"
    "  --feeds FILE     read the feeds listed in FILE (see below) besides\n"
    "                   any FEED given\n"
    "  --all-or-nothing if any feed fails, write nothing (status 1, or 3\n"
    "                   for a feed file that cannot be read)\n"
    "  --quiet          no summary line (nor progress) on standard error\n"
    "  --log FILE       append the summary line and each failure to FILE,\n"
    "                   each after the local date and time\n"
    "\n"
    "A feed list has one feed a line: its address or path (a relative path\n"
    "is taken from the list's directory), then options for that feed alone:\n"
    "--keep N (its N newest), --max N, --since DATE, --headline-length N,\n"
    "--name NAME (the source named in its articles, instead of the feed's\n"
    "title; quote a name with blanks), --full-text (whole stories for its\n"
    "items). \"#\" begins a comment. An OPML file (named .opml, as feed\n"
    "readers export) gives the xmlUrl of each outline.\n"
    "  https://example.org/news.rss --keep 50 --name \"Town News\"\n"
    "\n"
    "Headlines: the index holds 80 characters, the door's headline list shows\n"
    "the first 47 and the article's page the whole headline (up to 73). New\n"
    "headlines longer than 47 are counted on standard error, unless\n"
    "--headline-length is given.\n"
    "\n"
    "Items are matched by their guid or id (else their link) to drop\n"
    "duplicates. Text is turned into code page 437 for the callers. A feed\n"
    "that cannot be fetched or read is named on standard error with the\n"
    "reason and keeps the articles it has in the news; the others are\n"
    "written, and the exit status is 4. Each run ends with one line on\n"
    "standard error: feeds read, not modified and failed; articles new,\n"
    "dropped and in the news. The news files keep their mode, owner and\n"
    "group (only root can keep another user's; a note says when that\n"
    "failed). The feeds are fetched first; then import takes the lock that\n"
    "writers of the news take turns with, reads the news and adds to it, so\n"
    "an article that a pack added meanwhile stays.\n"
    "\n"
    "gazette-import.state beside the news remembers each feed's ETag and\n"
    "Last-Modified (the next request asks only for a change; 304 Not\n"
    "Modified keeps the feed's articles), which articles came from which\n"
    "feed, and what --keep dropped, so that it is not imported again; and\n"
    "what each article of the news is, so that --append need not decode\n"
    "them while the news files are as it left them. Removing it is\n"
    "harmless.\n"
    "\n"
    "Refreshing the news every hour from cron (crontab -e; cron's PATH holds\n"
    "only /usr/bin:/bin, so name the tool by its full path):\n"
    "  0 * * * *  /usr/local/bin/gazette-tool import --directory"
    " /bbs/doors/gazette --append --keep 200 --feeds"
    " /bbs/doors/gazette/feeds.txt\n"
    "or from systemd: gazette-import.service and .timer in share/gazette/\n"
    "systemd/ of the install run that import hourly as the BBS's user.\n";

// The most articles a news index takes (see max_articles).
constexpr std::size_t most_articles = static_cast<std::size_t>(max_articles);

struct ImportOptions {
  std::string directory = ".";
  bool append = false;
  std::size_t max_items = 0;  // 0: all
  bool has_since = false;
  int64_t since = 0;
  std::size_t keep = 0;  // 0: all
  bool keep_all_sources = false;
  std::size_t headline_length = 80;
  bool headline_length_given = false;
  bool all_or_nothing = false;
  bool quiet = false;
  int lock_wait = news_lock_default_wait_seconds;
  bool full_text = false;
  bool from_line = true;  // "From HOST" under a whole story
  std::string log;
  FetchLimits limits;
  std::vector<std::string> lists;  // --feeds
  std::vector<FeedEntry> feeds;
};

// The options in force for one feed: its own, else the run's.
struct ImportFeedSettings {
  std::size_t max_items = 0;
  bool has_since = false;
  int64_t since = 0;
  std::size_t headline_length = 80;
  bool headline_length_given = false;
  std::size_t keep = 0;  // its own --keep; 0: none
  std::string name;
  bool full_text = false;  // whole stories for its new items
};

// One item on its way to the news files.
struct ImportCandidate {
  Article article;
  std::string key;
  int64_t order_date = 0;  // the item's date, or that of the item above it
  std::size_t position = 0;  // in the feed's document
  std::string link;          // the item's, UTF-8
  std::string text;          // its description, UTF-8
  std::string title;
};

// What a feed carries, for ranking an article of it by the item's date.
struct ImportCarried {
  bool dated = false;
  int64_t minute = 0;  // the item's date in minutes, as its date line has it
  std::size_t position = 0;
};

enum class ImportOutcome { read, not_modified, failed };

// One feed in this run.
struct ImportFeedRun {
  FeedEntry entry;
  ImportFeedSettings settings;
  uint64_t options_hash = 0;  // of what shapes its articles
  ImportOutcome outcome = ImportOutcome::failed;
  std::string error;
  bool unreadable = false;  // a feed file that cannot be opened or read
  std::string etag, last_modified;
  std::vector<ImportCandidate> candidates;       // after --since and --max
  std::map<std::string, ImportCarried> carried;  // every item, by article key
};

// Usage error: message, pointer to the help, status 2 (as tool_usage_error).
int usage(FILE* err, const std::string& message) {
  fprintf(err, "gazette-tool import: %s\n", message.c_str());
  fprintf(err, "Try \"gazette-tool help import\".\n");
  return 2;
}

// Parses the arguments; -1 when fine, else the exit status.
int import_parse_options(int argc, char** argv, ImportOptions* options,
                         FILE* out, FILE* err) {
  bool only_feeds = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (only_feeds || arg.empty() || arg[0] != '-') {
      options->feeds.push_back(FeedEntry{std::string(arg), {}, ""});
      continue;
    }
    if (arg == "--") {
      only_feeds = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      fprintf(out, "%s\n%s", help_text, tool_exit_help);
      return 0;
    }
    if (arg == "--append") {
      options->append = true;
      continue;
    }
    if (arg == "--keep-all-sources") {
      options->keep_all_sources = true;
      continue;
    }
    if (arg == "--full-text" || arg == "--no-from-line") {
      (arg == "--full-text" ? options->full_text : options->from_line) =
          arg == "--full-text";
      continue;
    }
    if (arg == "--all-or-nothing") {
      options->all_or_nothing = true;
      continue;
    }
    if (arg == "--quiet") {
      options->quiet = true;
      continue;
    }
    std::string name(arg), value;
    bool has_value = false;
    if (std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    bool known = name == "--directory" || name == "--max" ||
                 name == "--since" || name == "--keep" || name == "--timeout" ||
                 name == "--headline-length" || name == "--feeds" ||
                 name == "--log" || name == "--lock-wait";
    if (!known) return usage(err, "unknown option " + std::string(arg));
    if (!has_value) {
      if (i + 1 >= argc) return usage(err, name + " needs a value");
      value = argv[++i];
    }
    if (name == "--directory") {
      if (value.empty()) return usage(err, "--directory needs a directory");
      options->directory = value;
    } else if (name == "--feeds") {
      if (value.empty()) return usage(err, "--feeds needs a file");
      options->lists.push_back(value);
    } else if (name == "--log") {
      if (value.empty()) return usage(err, "--log needs a file");
      options->log = value;
    } else if (name == "--lock-wait") {
      if (!tool_parse_seconds(value, &options->lock_wait))
        return usage(err, "--lock-wait is 0 to 3600 seconds");
    } else if (name == "--timeout") {
      std::size_t n;
      if (!import_parse_count(value, &n))
        return usage(err, name + " wants a whole number above 0, not \"" +
                              value + "\"");
      if (n > 3600) return usage(err, "--timeout is at most 3600 seconds");
      options->limits.timeout_seconds = static_cast<int>(n);
    } else {
      // The options a feed may also have of its own, checked alike.
      FeedOptions given;
      std::string why;
      if (!import_set_feed_option(name, value, &given, &why))
        return usage(err, why);
      if (given.max_items) options->max_items = *given.max_items;
      if (given.keep) options->keep = *given.keep;
      if (given.since) {
        options->since = *given.since;
        options->has_since = true;
      }
      if (given.headline_length) {
        options->headline_length = *given.headline_length;
        options->headline_length_given = true;
      }
    }
  }
  for (const std::string& list : options->lists) {
    std::vector<FeedEntry> listed;
    std::string why;
    bool unreadable = false;
    if (!import_read_feed_list(list, &listed, &why, &unreadable)) {
      if (unreadable) {
        fprintf(err, "gazette-tool import: cannot read the feed list %s\n",
                why.c_str());
        return 3;
      }
      return usage(err, why);
    }
    if (listed.empty()) return usage(err, list + " lists no feed");
    options->feeds.insert(options->feeds.end(), listed.begin(), listed.end());
  }
  if (options->feeds.empty()) return usage(err, "no feed given");
  return -1;
}

ImportFeedSettings import_feed_settings(const FeedEntry& entry,
                                        const ImportOptions& options) {
  ImportFeedSettings s;
  const FeedOptions& own = entry.options;
  s.max_items = own.max_items.value_or(options.max_items);
  s.has_since = own.since.has_value() || options.has_since;
  s.since = own.since.value_or(options.since);
  s.headline_length = own.headline_length.value_or(options.headline_length);
  s.headline_length_given =
      own.headline_length.has_value() || options.headline_length_given;
  s.keep = own.keep.value_or(0);
  s.name = own.name;
  s.full_text = own.full_text || options.full_text;
  return s;
}

// A hash of what shapes a feed's articles and what is kept of them: a
// conditional request is made only while these are as they were.
uint64_t import_options_hash(const ImportFeedSettings& s,
                             const ImportOptions& options) {
  std::string text = tool_format(
      "max %zu since %d:%lld length %zu keep %zu all-keep %zu:%d append %d "
      "name ",
      s.max_items, s.has_since ? 1 : 0, static_cast<long long>(s.since),
      s.headline_length, s.keep, options.keep,
      options.keep_all_sources ? 1 : 0, options.append ? 1 : 0);
  return import_key_hash(text + s.name);
}

// Progress on the sysop's terminal; silent under cron.
class ImportProgress {
 public:
  ImportProgress(FILE* err, bool quiet)
      : err_(err), on_(!quiet && isatty(fileno(err)) == 1) {}
  ~ImportProgress() { show(""); }
  void show(const std::string& text) {
    if (!on_) return;
    std::string line = text.substr(0, 78);
    fprintf(err_, "\r%s", line.c_str());
    for (std::size_t n = line.size(); n < shown_; ++n) fputc(' ', err_);
    if (line.size() < shown_) fprintf(err_, "\r%s", line.c_str());
    shown_ = line.size();
    fflush(err_);
  }

 private:
  FILE* err_;
  bool on_;
  std::size_t shown_ = 0;
};

// Standard error, and with --log the log file: failures and the summary go
// to both, each log line after the local date and time in one write(2) on a
// descriptor opened for appending, so that cron jobs can share a log.
class ImportReport {
 public:
  explicit ImportReport(FILE* err) : err_(err) {}
  bool open_log(const std::string& path, std::string* why) {
    log_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log_ >= 0) return true;
    *why = tool_system_reason();
    return false;
  }
  ~ImportReport() {
    if (log_ >= 0) close(log_);
  }
  ImportReport(const ImportReport&) = delete;
  ImportReport& operator=(const ImportReport&) = delete;

  // A line on standard error only.
  void note(const std::string& text) {
    fprintf(err_, "gazette-tool import: %s\n", text.c_str());
  }
  // A failure or the summary: standard error (unless |quiet|) and the log.
  void logged(const std::string& text, bool quiet = false) {
    if (!quiet) note(text);
    if (log_ < 0) return;
    char stamp[32] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr)
      strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line =
        std::string(stamp) + " gazette-tool import: " + text + "\n";
    while (write(log_, line.data(), line.size()) < 0 && errno == EINTR) {
    }
  }
  FILE* err() const { return err_; }

 private:
  FILE* err_;
  int log_ = -1;
};

// Reads the feed file |path|; |unreadable| tells a file that cannot be
// opened or read (exit status 3) from one too large (bad data).
bool read_feed_file(const std::string& path, std::string* bytes,
                    std::string* err, bool* unreadable) {
  int error = 0;
  ImportFileRead read = import_read_file(path, bytes, &error);
  *unreadable = read == ImportFileRead::cannot_open ||
                read == ImportFileRead::cannot_read;
  if (read == ImportFileRead::done) return true;
  if (read == ImportFileRead::too_large)
    *err = tool_format("larger than %zu MiB", import_largest_document >> 20);
  else
    *err = std::string(read == ImportFileRead::cannot_open ? "cannot open: "
                                                           : "cannot read: ") +
           strerror(error);
  return false;
}

// What makes two articles the same: the id line of the first part, else the
// headline and the whole first part.
std::string import_article_key(const Article& article) {
  std::size_t at = article.first_part.find("\nid: ");
  if (at != std::string::npos) return "id:" + article.first_part.substr(at + 5);
  return "text:" + article.headline + '\n' + article.first_part;
}

// The minute of a date line "2024-03-01 08:00 UTC - ..."; false when the
// line does not start with one.
bool date_line_minute(const std::string& first_part, int64_t* minute) {
  if (first_part.size() < 20 || first_part.compare(16, 4, " UTC") != 0)
    return false;
  int64_t day;
  if (!import_parse_day(std::string_view(first_part).substr(0, 10), &day))
    return false;
  const char* t = first_part.c_str() + 10;
  if (t[0] != ' ' || t[3] != ':') return false;
  for (int i : {1, 2, 4, 5})
    if (t[i] < '0' || t[i] > '9') return false;
  int hours = (t[1] - '0') * 10 + (t[2] - '0');
  int minutes = (t[4] - '0') * 10 + (t[5] - '0');
  if (hours > 23 || minutes > 59) return false;
  *minute = day / 60 + hours * 60 + minutes;
  return true;
}

// What |article|'s first part tells, for the state and the merge.
ImportArticle import_describe(const Article& article, const std::string& key) {
  ImportArticle about;
  about.key = import_key_hash(key);
  about.from_feed = article_from_feed(article);
  about.dated = date_line_minute(article.first_part, &about.minute);
  return about;
}

// How new an article counts for --keep; a greater rank is newer. Dated
// articles by their date (to the minute, as their date line has it), then
// undated ones a feed still carries in feed order, then other undated ones
// in file order.
struct ImportRank {
  int64_t when = 0;   // minutes; minus the feed position; the file position
  int64_t tie = 0;    // what orders equal dates and positions
  int32_t tier = 0;   // 2 dated, 1 undated in a feed, 0 undated, -1 by hand
  int32_t sub = 0;    // articles packed by hand: above the one below them
  // By tier, then when, tie and sub (laid out apart from that order to
  // keep the entries of large news small).
  auto operator<=>(const ImportRank& other) const {
    if (auto c = tier <=> other.tier; c != 0) return c;
    if (auto c = when <=> other.when; c != 0) return c;
    if (auto c = tie <=> other.tie; c != 0) return c;
    return sub <=> other.sub;
  }
  bool operator==(const ImportRank&) const = default;
};

// An article with its key.
struct ImportKeyedArticle : Article {
  std::string key;
};

std::unique_ptr<ImportKeyedArticle> import_keyed(Article article) {
  auto out = std::make_unique<ImportKeyedArticle>();
  static_cast<Article&>(*out) = std::move(article);
  out->key = import_article_key(*out);
  return out;
}

// One article of the news being made.
struct ImportEntry {
  // The article and its key: null for one of the news there whose first
  // part was not read. One there is written from its record |kept|.
  std::unique_ptr<ImportKeyedArticle> article;
  long kept = -1;
  ImportArticle about;  // what its first part tells (about.key: the key's hash)
  int feed = -1;         // the run it belongs to, -1 when not known
  bool fresh = false;    // new in this run
  bool redrop = false;   // fresh, and --keep dropped it last time too
  bool counted = false;  // counts for the run's --keep
  ImportRank rank;
  bool dropped = false;
};

// The articles of |old| for the merge, each with its record number and what
// its first part tells; the article itself (headline, first part, mark)
// and its key only where the first part was decoded. When |state|
// describes these very files, only the first parts of articles
// whose key hash is in |wanted| are decoded: an article whose key hash is
// none of them has none of those keys. Otherwise, and when a decoded one
// disagrees with the state, every first part is decoded. False with |err|
// as read_first_parts.
bool import_read_present(const OldNews& old, const ImportState& state,
                         const std::set<uint64_t>& wanted,
                         std::vector<ImportEntry>* present, std::string* err) {
  present->clear();
  ImportNewsId id;
  if (!state.articles.empty() && state.articles.size() == old.size() &&
      import_news_id(old.index_bytes(), old.data_fd(), &id) &&
      id == state.articles_of) {
    // Room for the new articles too: the merge adds them to this vector.
    present->reserve(old.size() + wanted.size());
    bool agree = true;
    for (std::size_t i = 0; i < old.size() && agree; ++i) {
      ImportEntry& p = present->emplace_back();
      p.kept = static_cast<long>(i);
      p.about = state.articles[i];
      if (wanted.count(p.about.key)) {
        Article article;
        article.headline = old.headline(i);
        article.mark = index_read_u32(
            reinterpret_cast<const unsigned char*>(old.record_bytes(i).data()));
        article.kept = p.kept;
        std::string why;
        agree = read_first_part(old, i, &article.first_part, &why);
        p.article = import_keyed(std::move(article));
        agree = agree && import_describe(*p.article, p.article->key) == p.about;
      }
    }
    if (agree) return true;
    present->clear();
  }
  std::vector<Article> articles;
  if (!read_first_parts(old, &articles, err)) return false;
  present->reserve(articles.size() + wanted.size());
  for (Article& article : articles) {
    ImportEntry p;
    p.kept = article.kept;
    p.article = import_keyed(std::move(article));
    p.about = import_describe(*p.article, p.article->key);
    present->push_back(std::move(p));
  }
  return true;
}

// One line of plain CP437 text, for the first part.
std::string one_line(std::string_view utf8, std::size_t longest) {
  std::string line = import_fold_blanks(import_to_cp437(utf8, false));
  if (line.size() > longest) line.resize(longest);
  return line;
}

std::string feed_name(const Feed& feed, const ImportFeedRun& run) {
  const std::string& argument = run.entry.location;
  std::string name = one_line(run.settings.name, 60);
  if (name.empty()) name = one_line(feed.title, 60);
  if (!name.empty()) return name;
  std::size_t slash = argument.find_last_of('/');
  bool url = import_is_url(argument);
  return one_line(url || slash == std::string::npos ? argument
                                                    : argument.substr(slash + 1),
                  60);
}

// The articles of one feed: every item in |run|.carried, those that pass
// --since and --max in |run|.candidates. An item with neither title nor
// text is reported and skipped.
void feed_candidates(const Feed& feed, int64_t now, ImportFeedRun* run,
                     ImportReport* report) {
  const ImportFeedSettings& settings = run->settings;
  std::string source = feed_name(feed, *run);
  int64_t above = now;  // feeds list the newest item first
  for (std::size_t i = 0; i < feed.items.size(); ++i) {
    const FeedItem& item = feed.items[i];
    int64_t order_date = item.has_date ? item.date : above;
    above = order_date;
    ImportCandidate c;
    c.position = i;
    c.order_date = order_date;
    std::string title = item.title;
    std::string text = item.body;
    // An item may lack either its title or its text, and stands in for the
    // other with what it has.
    auto blank = [](const std::string& s) {
      return s.find_first_not_of(" \n") == std::string::npos;
    };
    if (blank(text)) text = blank(item.link) ? title : item.link;
    if (blank(title)) title = text;
    c.article.headline = import_headline(title, settings.headline_length);
    c.article.body = import_body(text, item.link);
    if (c.article.headline.empty() || c.article.body.empty()) {
      report->note(tool_format("%s: item %zu has no title and no text; "
                               "skipped",
                               run->entry.location.c_str(), i + 1));
      continue;
    }
    c.article.first_part =
        (item.has_date ? import_format_date(item.date) : std::string("undated")) +
        " - " + source;
    c.article.mark = article_mark_feed;
    c.link = item.link;
    c.text = text;
    c.title = title;
    std::string id = one_line(item.id.empty() ? item.link : item.id, 300);
    if (!id.empty()) c.article.first_part += "\nid: " + id;
    c.key = import_article_key(c.article);
    ImportCarried carried{item.has_date, item.has_date ? item.date / 60 : 0, i};
    if (!run->carried.emplace(c.key, carried).second) continue;  // twice
    if (settings.has_since && item.has_date && item.date < settings.since)
      continue;
    run->candidates.push_back(std::move(c));
  }
  if (settings.max_items > 0 && run->candidates.size() > settings.max_items) {
    std::stable_sort(run->candidates.begin(), run->candidates.end(),
                     [](const ImportCandidate& a, const ImportCandidate& b) {
                       return a.order_date > b.order_date;
                     });
    run->candidates.resize(settings.max_items);
  }
}

// Fetches or reads the feed of |run| and parses it. A conditional request
// goes out when |conditions| hold validators.
void import_fetch_feed(const ImportOptions& options,
                       const FeedState* conditions, int64_t now,
                       ImportFeedRun* run, ImportReport* report) {
  const std::string& location = run->entry.location;
  std::string document;
  bool ok;
  if (import_is_url(location)) {
    FetchRequest request;
    request.accept = import_feed_accept;
    if (conditions != nullptr) {
      request.etag = conditions->etag;
      request.last_modified = conditions->last_modified;
    }
    FetchResult result;
    ok = import_fetch(location, options.limits, request, &result, &run->error);
    if (ok && result.not_modified) {
      run->outcome = ImportOutcome::not_modified;
      run->etag = result.etag.empty() ? request.etag : result.etag;
      run->last_modified = result.last_modified.empty()
                               ? request.last_modified
                               : result.last_modified;
      return;
    }
    run->etag = result.etag;
    run->last_modified = result.last_modified;
    document = std::move(result.body);
  } else {
    ok = read_feed_file(location, &document, &run->error, &run->unreadable);
  }
  Feed feed;
  if (ok)
    ok = import_parse_feed(document, &feed, &run->error,
                           run->settings.max_items);
  if (!ok) return;
  run->outcome = ImportOutcome::read;
  if (feed.ignored_items > 0)
    report->note(tool_format("%s: only the first %zu items are taken, %zu "
                             "more ignored (--max takes more)",
                             location.c_str(), feed.items.size(),
                             feed.ignored_items));
  feed_candidates(feed, now, run, report);
}

// The key hashes of every item that the feeds read carry.
std::set<uint64_t> import_carried_hashes(
    const std::vector<ImportFeedRun>& runs) {
  std::set<uint64_t> hashes;
  for (const ImportFeedRun& run : runs)
    if (run.outcome == ImportOutcome::read)
      for (const auto& [key, carried] : run.carried)
        hashes.insert(import_key_hash(key));
  return hashes;
}

// --full-text (the run's, or a feed's in a list): for the feeds that ask
// for it, fetches the page of each new item with a link and makes its story
// the item's article where it is clearly the whole of it. A page that
// cannot be fetched leaves the item as it is, with a note.
void import_whole_stories(std::vector<ImportFeedRun>* runs,
                          const ImportOptions& options,
                          const ImportState& state, ImportProgress* progress,
                          ImportReport* report) {
  if (std::none_of(runs->begin(), runs->end(), [](const ImportFeedRun& run) {
        return run.settings.full_text;
      }))
    return;
  // Items already in the news are not fetched again. The news is only
  // peeked at here (the lock is not held over the fetching); what another
  // writer adds meanwhile is caught when the news is read under the lock.
  std::set<std::string> seen;
  std::vector<ImportEntry> existing;
  std::string error;
  OldNews old;
  if (options.append && old.open(options.directory, &error) &&
      import_read_present(old, state, import_carried_hashes(*runs), &existing,
                          &error))
    for (const ImportEntry& e : existing)
      if (e.article) seen.insert(e.article->key);
  std::vector<StoryPage> pages;
  std::vector<ImportCandidate*> items;
  for (ImportFeedRun& run : *runs) {
    if (!run.settings.full_text) continue;
    // Nor are those --keep dropped, which stay out.
    const FeedState* before = nullptr;
    if (auto it = state.feeds.find(run.entry.location); it != state.feeds.end())
      before = &it->second;
    for (ImportCandidate& c : run.candidates) {
      if (!import_is_url(c.link) || !seen.insert(c.key).second) continue;
      if (before != nullptr && before->dropped.count(import_key_hash(c.key)))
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
    ImportCandidate& c = *items[i];
    std::string type = page.content_type.substr(0, page.content_type.find(';'));
    if (page.ok && !type.empty() && type.find("html") == std::string::npos) {
      page.ok = false;
      page.error = "not an HTML page (" + type + ")";
    }
    if (!page.ok) {
      report->note(page.url + ": " + page.error +
                   "; the item keeps its own text");
      continue;
    }
    std::string story = import_extract_story(page.html, page.content_type);
    if (!import_story_is_whole(story, c.text, c.title)) continue;
    std::string host;
    if (options.from_line)
      host = import_story_host(page.final_url.empty() ? page.url
                                                      : page.final_url);
    c.article.body = import_story_body(story, host);
  }
}

// ---------------------------------------------------------------------------
// Merging into the news

// What the merge did, for the messages and the summary.
struct ImportMergeCounts {
  std::size_t fresh = 0;    // new articles written
  std::size_t dropped = 0;  // articles dropped, that the news had or that
                            // were new and not dropped before
  std::size_t total = 0;
  bool changed = false;
  // Feeds answered 304 whose articles are not all in the news (another
  // writer replaced it meanwhile): their next request is unconditional.
  std::set<std::string> stale;
};

void import_rank_entries(std::vector<ImportEntry>* entries,
                         const std::vector<ImportFeedRun>& runs) {
  const ImportRank* below = nullptr;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    ImportEntry& e = (*entries)[i];
    if (!e.about.from_feed) {
      // Packed by hand: as new as the article below it in the file.
      if (below != nullptr) {
        e.rank = *below;
        ++e.rank.sub;
      } else {
        e.rank = ImportRank{.when = static_cast<int64_t>(i), .tier = -1};
      }
      below = &e.rank;
      continue;
    }
    const ImportCarried* carried = nullptr;
    int carrier = -1;
    for (std::size_t r = 0;
         r < runs.size() && carried == nullptr && e.article; ++r) {
      if (runs[r].outcome != ImportOutcome::read) continue;
      auto it = runs[r].carried.find(e.article->key);
      if (it != runs[r].carried.end()) {
        carried = &it->second;
        carrier = static_cast<int>(r);
      }
    }
    int64_t tie = static_cast<int64_t>(e.about.key >> 1);
    if (carried != nullptr && carried->dated) {
      e.rank = ImportRank{.when = carried->minute, .tie = tie, .tier = 2};
    } else if (carried != nullptr) {
      e.rank = ImportRank{.when = -static_cast<int64_t>(carried->position),
                          .tie = -carrier,
                          .tier = 1};
    } else if (e.about.dated) {
      e.rank = ImportRank{.when = e.about.minute, .tie = tie, .tier = 2};
    } else {
      e.rank = ImportRank{.when = static_cast<int64_t>(i), .tier = 0};
    }
    below = &e.rank;
  }
}

// Drops all but the |keep| newest of |members|; returns those it dropped.
std::vector<ImportEntry*> keep_newest(std::vector<ImportEntry*> members,
                                      std::size_t keep) {
  std::stable_sort(members.begin(), members.end(),
                   [](const ImportEntry* a, const ImportEntry* b) {
                     return a->rank > b->rank;
                   });
  std::vector<ImportEntry*> gone;
  for (std::size_t i = keep; i < members.size(); ++i) {
    members[i]->dropped = true;
    gone.push_back(members[i]);
  }
  return gone;
}

// The "the oldest kept is ..." part of a --keep line. An old article's
// first part is read from |old| here when the merge did not need it.
std::string oldest_kept(const std::vector<ImportEntry*>& kept,
                        const OldNews* old, FILE* err) {
  const ImportEntry* oldest = nullptr;
  for (const ImportEntry* e : kept)
    if (!e->dropped && (oldest == nullptr || e->rank < oldest->rank)) oldest = e;
  if (oldest == nullptr) return "";
  std::string headline, first, why;
  if (oldest->article) {
    headline = oldest->article->headline;
    first = oldest->article->first_part;
  } else if (old != nullptr && oldest->kept >= 0) {
    std::size_t i = static_cast<std::size_t>(oldest->kept);
    headline = old->headline(i);
    if (!read_first_part(*old, i, &first, &why)) first.clear();
  }
  return tool_format("the oldest kept is \"%s\" (%s)",
                     tool_text_for(err, headline).c_str(),
                     first.substr(0, first.find('\n')).c_str());
}

// Applies each feed's own --keep, then the run's.
void import_apply_keep(std::vector<ImportEntry>* entries,
                       const std::vector<ImportFeedRun>& runs,
                       const ImportOptions& options, const OldNews* old,
                       ImportReport* report, ImportMergeCounts* counts) {
  auto reported = [](const std::vector<ImportEntry*>& gone) {
    return static_cast<std::size_t>(
        std::count_if(gone.begin(), gone.end(),
                      [](const ImportEntry* e) { return !e->redrop; }));
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::size_t keep = runs[r].settings.keep;
    if (keep == 0) continue;
    std::vector<ImportEntry*> members;
    for (ImportEntry& e : *entries)
      if (!e.dropped && e.feed == static_cast<int>(r)) members.push_back(&e);
    if (members.size() <= keep) continue;
    std::vector<ImportEntry*> gone = keep_newest(members, keep);
    std::size_t told = reported(gone);
    counts->dropped += told;
    if (told > 0)
      report->note(tool_format(
          "%s: --keep %zu dropped the %zu oldest article%s of this feed; %s",
          runs[r].entry.location.c_str(), keep, told, told == 1 ? "" : "s",
          oldest_kept(members, old, report->err()).c_str()));
  }
  if (options.keep == 0) return;
  std::vector<ImportEntry*> members;
  for (ImportEntry& e : *entries)
    if (!e.dropped && e.counted) members.push_back(&e);
  if (members.size() <= options.keep) return;
  std::vector<ImportEntry*> gone = keep_newest(members, options.keep);
  std::size_t told = reported(gone);
  counts->dropped += told;
  if (told == 0) return;
  std::size_t by_hand_dropped = static_cast<std::size_t>(
      std::count_if(gone.begin(), gone.end(),
                    [](const ImportEntry* e) { return !e->about.from_feed; }));
  std::size_t by_hand = static_cast<std::size_t>(std::count_if(
      entries->begin(), entries->end(),
      [](const ImportEntry& e) { return !e.dropped && !e.about.from_feed; }));
  std::string what =
      options.keep_all_sources
          ? tool_format("the %zu oldest article%s (%zu packed by hand)", told,
                        told == 1 ? "" : "s", by_hand_dropped)
          : tool_format("the %zu oldest article%s from feeds", told,
                        told == 1 ? "" : "s");
  std::string line = tool_format("--keep %zu dropped %s; %s", options.keep,
                                 what.c_str(), oldest_kept(members, old, report->err()).c_str());
  if (!options.keep_all_sources && by_hand > 0)
    line += tool_format("; %zu article%s packed by hand stay%s besides",
                        by_hand, by_hand == 1 ? "" : "s",
                        by_hand == 1 ? "s" : "");
  report->note(line);
}

// Removes the oldest beyond what an index takes, feed articles first.
void import_cap_articles(std::vector<ImportEntry>* entries,
                         ImportReport* report, ImportMergeCounts* counts) {
  std::size_t live = static_cast<std::size_t>(
      std::count_if(entries->begin(), entries->end(),
                    [](const ImportEntry& e) { return !e.dropped; }));
  if (live <= most_articles) return;
  std::size_t excess = live - most_articles, left = excess;
  for (int pass = 0; pass < 2; ++pass)
    for (ImportEntry& e : *entries) {
      if (left == 0) break;
      if (e.dropped || (pass == 0 && !e.about.from_feed)) continue;
      e.dropped = true;
      --left;
    }
  counts->dropped += excess;
  report->note(tool_format("a news index takes at most %zu articles; the %zu "
                           "oldest were left out",
                           most_articles, excess));
}

// Headlines of new articles longer than the door's list shows, per feed.
void import_note_long_headlines(const std::vector<ImportEntry>& entries,
                                const std::vector<ImportFeedRun>& runs,
                                ImportReport* report) {
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].settings.headline_length_given) continue;
    std::size_t long_headlines = 0, longest = 0;
    for (const ImportEntry& e : entries) {
      if (!e.fresh || e.dropped || e.feed != static_cast<int>(r)) continue;
      if (e.article->headline.size() > listed_headline_length) {
        ++long_headlines;
        longest = std::max(longest, e.article->headline.size());
      }
    }
    if (long_headlines > 0)
      report->note(
          runs[r].entry.location + ": " +
          tool_format("%zu new headline%s longer than the %zu characters "
                      "the door's headline list shows (the longest has %zu; "
                      "--headline-length %zu cuts at a word)",
                      long_headlines, long_headlines == 1 ? " is" : "s are",
                      listed_headline_length, longest, listed_headline_length));
  }
}

// The feeds that answered 304 although some of their articles (by the
// state's record) are not in |existing|: another writer replaced the news
// after the fetch. Their next request is made whole.
std::set<std::string> import_stale_feeds(
    const std::vector<ImportEntry>& existing,
    const std::vector<ImportFeedRun>& runs, const ImportState& state) {
  // Those of the state's hashes that are in the news.
  std::set<uint64_t> recorded, present;
  for (const ImportFeedRun& run : runs)
    if (auto it = state.feeds.find(run.entry.location);
        run.outcome == ImportOutcome::not_modified && it != state.feeds.end())
      recorded.insert(it->second.has.begin(), it->second.has.end());
  if (!recorded.empty())
    for (const ImportEntry& e : existing)
      if (recorded.count(e.about.key)) present.insert(e.about.key);
  std::set<std::string> stale;
  for (const ImportFeedRun& run : runs) {
    auto it = state.feeds.find(run.entry.location);
    if (run.outcome != ImportOutcome::not_modified || it == state.feeds.end())
      continue;
    for (uint64_t h : it->second.has)
      if (!present.count(h)) stale.insert(run.entry.location);
  }
  return stale;
}

// The news after this run: the articles there (all of them with --append,
// else those of feeds that failed or were not modified), the new ones on
// top, --keep applied. |state| is brought up to date, its articles aside.
// |old| holds the articles there (for a first part not yet read).
std::vector<ImportEntry> import_merge(std::vector<ImportEntry> existing,
                                      const std::vector<ImportFeedRun>& runs,
                                      const ImportOptions& options,
                                      const OldNews* old, ImportState* state,
                                      ImportReport* report,
                                      ImportMergeCounts* counts) {
  std::set<std::string> seen;
  // Which feed an article of the news belongs to, by the state's record.
  std::map<uint64_t, int> owner;
  for (std::size_t r = runs.size(); r-- > 0;) {
    auto it = state->feeds.find(runs[r].entry.location);
    if (it == state->feeds.end()) continue;
    for (uint64_t h : it->second.has) owner[h] = static_cast<int>(r);
  }
  counts->stale = import_stale_feeds(existing, runs, *state);
  for (ImportEntry& e : existing) {
    for (std::size_t r = 0; r < runs.size() && e.feed < 0 && e.article; ++r)
      if (runs[r].outcome == ImportOutcome::read &&
          runs[r].carried.count(e.article->key))
        e.feed = static_cast<int>(r);
    if (e.feed < 0 && !owner.empty())
      if (auto it = owner.find(e.about.key); it != owner.end()) e.feed = it->second;
    if (!options.append &&
        (e.feed < 0 ||
         runs[static_cast<std::size_t>(e.feed)].outcome == ImportOutcome::read))
      e.dropped = true;  // rebuilt from the feeds
    else if (e.article)
      seen.insert(e.article->key);
  }
  std::erase_if(existing, [](const ImportEntry& e) { return e.dropped; });
  std::vector<ImportEntry> entries = std::move(existing);
  entries.reserve(entries.size() +
                  std::accumulate(runs.begin(), runs.end(), std::size_t(0),
                                  [](std::size_t n, const ImportFeedRun& run) {
                                    return n + run.candidates.size();
                                  }));
  const std::size_t kept_before = entries.size();

  // The new ones, with where each goes among them.
  struct Fresh {
    ImportEntry entry;
    int64_t order_date = 0;
    std::size_t position = 0;  // in its feed
  };
  std::vector<Fresh> fresh;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const ImportFeedRun& run = runs[r];
    if (run.outcome != ImportOutcome::read) continue;
    const FeedState* before = nullptr;
    if (auto it = state->feeds.find(run.entry.location); it != state->feeds.end())
      before = &it->second;
    for (const ImportCandidate& c : run.candidates) {
      if (!seen.insert(c.key).second) continue;
      ImportEntry e;
      e.article = import_keyed(c.article);
      e.about = import_describe(c.article, c.key);
      e.feed = static_cast<int>(r);
      e.fresh = true;
      e.redrop = before != nullptr && before->dropped.count(e.about.key) > 0;
      fresh.push_back(Fresh{std::move(e), c.order_date, c.position});
    }
  }
  // Oldest first in the file: the door shows the last record at the top.
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const Fresh& a, const Fresh& b) {
                     if (a.order_date != b.order_date)
                       return a.order_date < b.order_date;
                     if (a.entry.feed != b.entry.feed)
                       return a.entry.feed < b.entry.feed;
                     return a.position > b.position;
                   });
  for (Fresh& f : fresh) entries.push_back(std::move(f.entry));

  for (ImportEntry& e : entries)
    e.counted = options.keep_all_sources || e.about.from_feed;
  import_rank_entries(&entries, runs);
  import_apply_keep(&entries, runs, options, old, report, counts);
  import_cap_articles(&entries, report, counts);
  import_note_long_headlines(entries, runs, report);

  // What the next run needs to know.
  std::set<uint64_t> known_before;
  for (const auto& [location, feed] : state->feeds)
    known_before.insert(feed.has.begin(), feed.has.end());
  std::set<uint64_t> written;  // those of them still in the news
  if (!known_before.empty())
    for (const ImportEntry& e : entries)
      if (!e.dropped && known_before.count(e.about.key)) written.insert(e.about.key);
  for (auto& [location, feed] : state->feeds)
    std::erase_if(feed.has, [&](uint64_t h) { return !written.count(h); });
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const ImportFeedRun& run = runs[r];
    FeedState& feed = state->feeds[run.entry.location];
    if (run.outcome == ImportOutcome::read) feed.dropped.clear();
    for (const ImportEntry& e : entries) {
      if (e.feed != static_cast<int>(r)) continue;
      if (!e.dropped) feed.has.insert(e.about.key);
      else if (run.outcome != ImportOutcome::read ||
               (e.article && run.carried.count(e.article->key)))
        feed.dropped.insert(e.about.key);
    }
  }

  // New: not in the news before. A rebuild writes every article anew; those
  // the state knew were there already.
  counts->fresh = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const ImportEntry& e) {
        return e.fresh && !e.dropped &&
               (options.append || !known_before.count(e.about.key));
      }));
  bool lost = std::any_of(entries.begin(), entries.begin() + kept_before,
                          [](const ImportEntry& e) { return e.dropped; });
  counts->changed = counts->fresh > 0 || lost || !options.append;
  std::erase_if(entries, [](const ImportEntry& e) { return e.dropped; });
  counts->total = entries.size();
  return entries;
}

// Whether some feed asks for whole stories (and so the news is looked at
// before the fetching).
bool import_any_full_text(const ImportOptions& options) {
  return options.full_text ||
         std::any_of(options.feeds.begin(), options.feeds.end(),
                     [](const FeedEntry& f) { return f.options.full_text; });
}

}  // namespace

int import_run(int argc, char** argv, FILE* out, FILE* err) {
  ImportOptions options;
  if (int status = import_parse_options(argc, argv, &options, out, err);
      status >= 0)
    return status;
  ImportReport report(err);
  struct stat st;
  if (stat(options.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report.note(options.directory + " is not a directory");
    return 3;
  }
  std::string error;
  if (!options.log.empty() && !report.open_log(options.log, &error)) {
    report.note("cannot open the log " + options.log + ": " + error);
    return 3;
  }

  // The state of the last run; conditional requests only while the news
  // is as that run left it.
  ImportState state;
  if (!import_read_state(options.directory, &state, &error,
                         import_any_full_text(options)))
    report.note(error + "; every feed is fetched whole");
  // Looked at when the first conditional request could be made. (A state
  // written before the articles were recorded holds the older kind of
  // fingerprint.)
  int news_left = -1;  // not yet known
  auto news_as_left = [&] {
    if (news_left < 0) {
      uint64_t fingerprint =
          state.news == 0 ? 0 : import_news_fingerprint(options.directory);
      news_left =
          fingerprint != 0 &&
          (state.news == fingerprint ||
           (state.legacy &&
            state.news == import_legacy_news_fingerprint(options.directory)));
    }
    return news_left == 1;
  };

  // Fetch everything first.
  ImportProgress progress(err, options.quiet);
  int64_t now = time(nullptr);
  std::vector<ImportFeedRun> runs;
  std::set<std::string> given;
  for (const FeedEntry& entry : options.feeds) {
    if (!given.insert(entry.location).second) {
      report.note(entry.location + ": given more than once; read once");
      continue;
    }
    ImportFeedRun run;
    run.entry = entry;
    run.settings = import_feed_settings(entry, options);
    run.options_hash = import_options_hash(run.settings, options);
    runs.push_back(std::move(run));
  }
  std::size_t failed = 0, not_modified = 0;
  for (std::size_t f = 0; f < runs.size(); ++f) {
    ImportFeedRun& run = runs[f];
    const std::string& location = run.entry.location;
    char count[48];
    snprintf(count, sizeof count, "[%zu/%zu] ", f + 1, runs.size());
    bool url = import_is_url(location);
    progress.show(count + std::string(url ? "fetching " : "reading ") + location);
    // A conditional request only while the news is as the last run left
    // it and the feed's options are as they were.
    const FeedState* conditions = nullptr;
    if (auto it = state.feeds.find(location);
        url && it != state.feeds.end() &&
        it->second.options == run.options_hash &&
        (!it->second.etag.empty() || !it->second.last_modified.empty()) &&
        news_as_left())
      conditions = &it->second;
    import_fetch_feed(options, conditions, now, &run, &report);
    if (run.outcome == ImportOutcome::failed) {
      progress.show("");
      ++failed;
      if (options.all_or_nothing) {
        report.logged(location + ": " + run.error +
                      "; the news was left as it was");
        return run.unreadable ? 3 : 1;
      }
      report.logged(location + ": " + run.error +
                    "; its articles stay as they were");
    } else if (run.outcome == ImportOutcome::not_modified) {
      ++not_modified;
    }
  }
  progress.show("");
  import_whole_stories(&runs, options, state, &progress, &report);
  const std::size_t read = runs.size() - failed - not_modified;
  const int status = failed > 0 ? tool_exit_feed_failed : tool_exit_ok;
  auto summary = [&](const ImportMergeCounts& counts) {
    report.logged(tool_format(
        "%zu feed%s: %zu read, %zu not modified, %zu failed; articles: %zu "
        "new, %zu dropped, %zu in the news",
        runs.size(), runs.size() == 1 ? "" : "s", read, not_modified, failed,
        counts.fresh, counts.dropped, counts.total), options.quiet);
  };

  // Fetching took its time; only now is the news read, under the lock that
  // writers of it take turns with, and merged into. The state is read
  // again too: another import may have written both meanwhile.
  NewsLock lock;
  if (!lock.take(options.directory, options.lock_wait, "import", err,
                 &error)) {
    report.logged(error + "; the news was left as it was");
    return 3;
  }
  if (!import_read_state(options.directory, &state, &error)) state = ImportState{};
  std::vector<ImportEntry> existing;
  bool need_news = options.append || read < runs.size();
  if (!options.append && read == 0) {
    // Nothing to rebuild from: the news stays.
    ImportMergeCounts counts;
    OldNews there;
    if (there.open(options.directory, &error) &&
        import_read_present(there, state, {}, &existing, &error)) {
      counts.total = existing.size();
      std::set<std::string> stale = import_stale_feeds(existing, runs, state);
      for (const std::string& location : stale) {
        state.feeds[location].etag.clear();
        state.feeds[location].last_modified.clear();
      }
      if (!stale.empty() &&
          !import_write_state(options.directory, state, &error))
        report.note(error);
    }
    summary(counts);
    return status;
  }
  // The articles there are read as far as their first parts; those that
  // stay are copied from the old files as they lie.
  OldNews old;
  if (need_news &&
      (!old.open(options.directory, &error) ||
       !import_read_present(old, state, import_carried_hashes(runs), &existing,
                            &error))) {
    if (options.append) {
      report.logged("the news in " + options.directory + ": " + error +
                    "; nothing was changed (import without --append to "
                    "rebuild it)");
      return 3;
    }
    existing.clear();  // rebuilt from what the feeds give
  }
  std::size_t had = existing.size();
  ImportMergeCounts counts;
  std::vector<ImportEntry> entries = import_merge(
      std::move(existing), runs, options, &old, &state, &report, &counts);
  for (ImportFeedRun& run : runs) {
    FeedState& feed = state.feeds[run.entry.location];
    if (run.outcome != ImportOutcome::failed) feed.options = run.options_hash;
    if (run.outcome == ImportOutcome::read) {
      feed.etag = run.etag;
      feed.last_modified = run.last_modified;
    } else if (counts.stale.count(run.entry.location)) {
      feed.etag.clear();
      feed.last_modified.clear();
    } else if (run.outcome == ImportOutcome::not_modified) {
      if (!run.etag.empty()) feed.etag = run.etag;
      if (!run.last_modified.empty()) feed.last_modified = run.last_modified;
    }
  }

  if (entries.empty() && !options.append) {
    report.logged(std::string("the feeds hold no articles") +
                  (options.has_since ? " that new" : "") +
                  "; the news was left as it was");
    return failed > 0 ? tool_exit_feed_failed : tool_exit_bad_data;
  }
  ImportIndexHash new_index;  // of the index written, as it was written
  if (counts.changed) {
    // Those there are copied from the old files by their record number.
    std::vector<NewsEntry> news;
    news.reserve(entries.size());
    for (const ImportEntry& e : entries)
      news.push_back(e.kept >= 0 ? NewsEntry{e.kept, nullptr}
                                 : NewsEntry{-1, e.article.get()});
    std::vector<std::string> notes;
    bool bad_input = false;
    bool written = write_news_entries(
        options.directory, news, &old, &error, &bad_input, &notes,
        [&](std::string_view piece) { new_index.add(piece); });
    for (const std::string& note : notes) report.note(note);
    if (!written) {
      report.logged("cannot write the news in " + options.directory + ": " +
                    error + "; the news was left as it was");
      return 3;
    }
  } else {
    counts.total = had;
  }
  // What the next run needs of the news as it is now: its articles in
  // index order, so that it need not decode them.
  state.articles.clear();
  state.articles_of = ImportNewsId{};
  struct stat index_st;
  bool described =
      counts.changed
          ? import_data_file_id(options.directory, &state.articles_of) &&
                new_index.length() == entries.size() * index_record_size
          : import_news_id_of(options.directory, &state.articles_of) &&
                stat(news_file_path(options.directory, "gazette.idx").c_str(),
                     &index_st) == 0 &&
                static_cast<uint64_t>(index_st.st_size) ==
                    entries.size() * index_record_size;
  if (counts.changed) state.articles_of.index = new_index.finish();
  if (described) {
    state.news = state.articles_of.index;
    state.articles.reserve(entries.size());
    for (const ImportEntry& e : entries) state.articles.push_back(e.about);
  } else {
    state.news = import_news_fingerprint(options.directory);
    state.articles_of = ImportNewsId{};
  }
  if (!import_write_state(options.directory, state, &error))
    report.note(error + "; the next run fetches every feed whole");
  summary(counts);
  return status;
}

int import_main(int argc, char** argv) {
  return import_run(argc, argv, stdout, stderr);
}
