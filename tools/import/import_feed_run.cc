// Fetching or reading one feed and turning its items into articles.
#include "tools/import/import_feed_run.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tools/import/import_date.h"
#include "tools/import/import_entry.h"
#include "tools/import/import_feed.h"
#include "tools/import/import_fetch.h"
#include "tools/import/import_file.h"
#include "tools/import/import_text.h"
#include "tools/news/tool_files.h"

namespace {

// Reads the feed file |path|; |unreadable| tells a file that cannot be
// opened or read (exit status 3) from one too large (bad data).
bool read_feed_file(const std::string& path, int timeout_seconds,
                    std::string* bytes, std::string* err, bool* unreadable) {
  // The flag is set on every path, failure or not. A file that is too large leaves it false, so
  // the caller can tell bad data from a file it could not get at.
  int error = 0;
  ImportFileRead read = import_read_file(path, bytes, &error, timeout_seconds);
  *unreadable =
      read != ImportFileRead::done && read != ImportFileRead::too_large;
  if (read == ImportFileRead::done) return true;
  *err = import_file_read_reason(read, error, timeout_seconds);
  return false;
}

// One line of plain CP437 text, for the first part.
std::string one_line(std::string_view utf8, std::size_t longest) {
  // Converting comes before cutting because CP437 has one byte for each character: |longest| then
  // counts characters, and the cut cannot split a UTF-8 sequence.
  std::string line = import_fold_blanks(import_to_cp437(utf8, false));
  if (line.size() > longest) line.resize(longest);
  return line;
}

// The name articles give as their source: the name from the settings, else the feed's own title,
// else the location. For a file only the last path component is used, so "lists/a.xml" gives
// "a.xml"; an address is used whole. Each is cut to 60 characters.
std::string feed_name(const Feed& feed, const ImportFeedRun& run) {
  const std::string& argument = run.entry.location;
  std::string name = one_line(run.settings.name, 60);
  if (name.empty()) name = one_line(feed.title, 60);
  if (!name.empty()) return name;
  std::size_t slash = argument.find_last_of('/');
  bool url = import_is_url(argument);
  return one_line(
      url || slash == std::string::npos ? argument : argument.substr(slash + 1),
      60);
}

// The articles of one feed: every item in |run|.carried, those that pass
// --since and --max in |run|.candidates. An item with neither title nor
// text is reported and skipped.
void feed_candidates(const Feed& feed, int64_t now, bool from_lines,
                     ImportFeedRun* run, ImportReport* report) {
  const ImportFeedSettings& settings = run->settings;
  std::string source = feed_name(feed, *run);
  // An undated item borrows the order date of the item above it, and undated items at the very top
  // get |now|. Dates 500, none, 300 thus sort as 500, 500, 300. The borrowed date serves only for
  // ordering: the article's own text still says "undated".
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
    // The text is settled before the title, since the title may then fall back on it. An item with
    // only a link gets the link as both; one with only a title gets the title as both, unless it
    // also has a link, which is then the text.
    if (blank(text)) text = blank(item.link) ? title : item.link;
    if (blank(title)) title = text;
    c.article.headline = import_headline(title, settings.headline_length);
    c.article.body = import_body(text, item.link);
    // Tested on the finished headline and body, not on the item's fields, so an item whose text
    // does not survive the conversion is skipped too. It enters neither |carried| nor
    // |candidates|.
    if (c.article.headline.empty() || c.article.body.empty()) {
      report->note(
          tool_format("%s: item %zu has no title and no text; "
                      "skipped",
                      run->entry.location.c_str(), i + 1));
      continue;
    }
    if (from_lines) {
      c.from_line = import_from_line(source, item.has_date, item.date);
      c.article.body = c.from_line + "\n\n" + c.article.body;
    }
    c.article.first_part = (item.has_date ? import_format_date(item.date)
                                          : std::string("undated")) +
                           " - " + source;
    c.article.mark = article_mark_feed;
    c.link = item.link;
    c.text = text;
    c.title = title;
    // Without an id of its own the item is identified by its link; with neither, the first part
    // has no "id: " line.
    std::string id = one_line(item.id.empty() ? item.link : item.id, 300);
    if (!id.empty()) c.article.first_part += "\nid: " + id;
    // The key is made from the article as it stands here, so whatever changes the headline, body
    // or first part belongs above this line.
    c.key = import_article_key(c.article);
    ImportCarried carried{item.has_date, item.has_date ? item.date / 60 : 0, i};
    // Recorded before the date filter, so an item too old to become a candidate still counts as
    // carried by the feed. Of two items with the same key the first in the document wins.
    if (!run->carried.emplace(c.key, carried).second) continue;  // twice
    // An undated item passes whatever the limit, as its borrowed date proves nothing. A date equal
    // to |since| passes too.
    if (settings.has_since && item.has_date && item.date < settings.since)
      continue;
    run->candidates.push_back(std::move(c));
  }
  // Zero means no limit. The sort is stable, so items with equal order dates keep document order
  // and an undated one stays behind the item it borrowed from. With a limit of 2, order dates 300,
  // 500, 500 keep the two at 500. When nothing has to go, the candidates stay in document order.
  if (settings.max_items > 0 && run->candidates.size() > settings.max_items) {
    std::stable_sort(run->candidates.begin(), run->candidates.end(),
                     [](const ImportCandidate& a, const ImportCandidate& b) {
                       return a.order_date > b.order_date;
                     });
    run->candidates.resize(settings.max_items);
  }
}

}  // namespace

// The outcome starts as failed, and each early return that does not set it leaves it so, with
// |run|->error filled by the step that failed.
void import_fetch_feed(const ImportOptions& options,
                       const FeedState* conditions, int64_t now,
                       ImportFeedRun* run, ImportReport* report) {
  const std::string& location = run->entry.location;
  std::string document, content_type;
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
    // A 304 may leave out the validators, so those sent are kept for the next request. Nothing is
    // parsed, and |carried| stays empty.
    if (ok && result.not_modified) {
      run->outcome = ImportOutcome::not_modified;
      run->etag = result.etag.empty() ? request.etag : result.etag;
      run->last_modified = result.last_modified.empty() ? request.last_modified
                                                        : result.last_modified;
      return;
    }
    // Set before parsing, so they are filled in even when the document turns out not to be a feed;
    // the outcome tells the two cases apart.
    run->etag = result.etag;
    run->last_modified = result.last_modified;
    content_type = result.content_type;
    document = std::move(result.body);
  } else {
    ok = read_feed_file(location, options.limits.timeout_seconds, &document,
                        &run->error, &run->unreadable);
  }
  // Only an entry from a feed list line may expand into further feeds. |list| is set before the
  // entries are read, so a malformed list is still known as a list.
  if (ok && run->entry.list_line && import_names_opml(location, document)) {
    run->list = true;
    if (import_opml_entries(location, document, run->entry, &run->listed,
                            &run->error))
      run->outcome = ImportOutcome::read;
    return;
  }
  Feed feed;
  // The parser takes at least import_most_items whatever the setting, so a maximum of 5 still lets
  // feed_candidates choose the newest 5 from up to 1000 items, after the date filter.
  if (ok)
    ok = import_parse_feed(document, &feed, &run->error,
                           run->settings.max_items, content_type);
  if (!ok) return;
  run->outcome = ImportOutcome::read;
  if (!feed.repaired.empty())
    report->note(tool_format("%s: %s; repaired as feed readers do, %zu %s read",
                             location.c_str(), feed.repaired.c_str(),
                             feed.items.size(),
                             feed.items.size() == 1 ? "item" : "items"));
  if (feed.ignored_items > 0)
    report->note(
        tool_format("%s: only the first %zu items are taken, %zu "
                    "more ignored (--max takes more)",
                    location.c_str(), feed.items.size(), feed.ignored_items));
  feed_candidates(feed, now, options.from_line, run, report);
}

std::set<uint64_t> import_carried_hashes(
    const std::vector<ImportFeedRun>& runs) {
  // Feeds that failed or were not modified have nothing in |carried| to go by and add no hashes,
  // so absence from this set does not show that such a feed dropped an article.
  std::set<uint64_t> hashes;
  for (const ImportFeedRun& run : runs)
    if (run.outcome == ImportOutcome::read)
      for (const auto& [key, carried] : run.carried)
        hashes.insert(import_key_hash(key));
  return hashes;
}
