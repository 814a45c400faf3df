// gazette-tool import: fetches or reads RSS, Atom and JSON feeds and writes
// their items as the door's news, newest last so that callers see it first.
// A run fetches every feed first, then merges what came into the news:
// --keep by item date, a failed feed keeping its articles, and the state
// file remembering what the next run needs.
#include "tools/import/import.h"

#include <sys/stat.h>
#include <time.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "newsfile/index_record.h"
#include "tools/cli/tool.h"
#include "tools/import/import_entry.h"
#include "tools/import/import_feed_run.h"
#include "tools/import/import_full_text.h"
#include "tools/import/import_keep.h"
#include "tools/import/import_merge.h"
#include "tools/import/import_options.h"
#include "tools/import/import_present.h"
#include "tools/import/import_report.h"
#include "tools/import/import_state.h"
#include "tools/news/news_files.h"
#include "tools/news/news_lock.h"
#include "tools/news/news_replace.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

namespace {

// How the feeds of a run fared, for the summary and the exit status.
struct FeedTally {
  std::size_t feeds = 0;
  std::size_t failed = 0;
  std::size_t not_modified = 0;
  std::size_t read() const { return feeds - failed - not_modified; }
};

// Checks the news directory and opens the --log file; false (told on
// standard error) when the directory is not one. A log that cannot be
// opened is told and done without: the news matters more than its log.
bool open_outputs(const ImportOptions& options, ImportReport* report) {
  struct stat st;
  if (stat(options.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report->problem(options.directory + " is not a directory");
    return false;
  }
  std::string error;
  if (!options.log.empty() && !report->open_log(options.log, &error))
    report->problem("cannot open the log " + options.log + ": " + error +
                    "; going on without it");
  return true;
}

// Without --append or --replace, news that holds articles is not replaced.
// False, told, with the exit status in |status| when it holds some (or
// cannot be looked at).
bool may_write_over(const ImportOptions& options, ImportReport* report,
                    int* status) {
  if (options.append || options.replace) return true;
  std::size_t there = 0;
  std::string error;
  if (!news_articles_there(options.directory, &there, &error)) {
    report->logged(error + "; nothing written");
    *status = tool_exit_file_error;
    return false;
  }
  if (there == 0) return true;
  report->logged(news_refusal(options.directory, there));
  *status = tool_exit_usage;
  return false;
}

// "2027-01-03 09:00", the local time of |when|.
std::string local_minute(int64_t when) {
  char text[32] = "";
  time_t t = static_cast<time_t>(when);
  struct tm local;
  if (localtime_r(&t, &local) != nullptr)
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// " (failing since 2027-01-03 09:00, 12 runs)" of |feed|.
std::string failing_since(const FeedState& feed) {
  return tool_format(" (failing since %s, %llu run%s)",
                     local_minute(feed.failing_since).c_str(),
                     static_cast<unsigned long long>(feed.failing_runs),
                     feed.failing_runs == 1 ? "" : "s");
}

constexpr int64_t seconds_a_day = 24 * 60 * 60;

// Tells of each feed that failed in this run, and of each that was read
// again after failing, and keeps count in |state| (so that the next run
// knows since when a feed fails). Every failure goes to the log; under
// --quiet standard error hears of a failure when it starts, once a day
// while it lasts, and when it ends. True when |state| changed.
bool report_failures(const ImportOptions& options,
                     const std::vector<ImportFeedRun>& runs, int64_t now,
                     ImportState* state, ImportReport* report) {
  bool changed = false;
  for (const ImportFeedRun& run : runs) {
    const std::string& location = run.entry.location;
    if (run.outcome != ImportOutcome::failed) {
      auto it = state->feeds.find(location);
      if (it == state->feeds.end() || it->second.failing_since == 0) continue;
      FeedState& feed = it->second;
      report->logged(location + ": read again" + failing_since(feed));
      feed.failing_since = 0;
      feed.failing_runs = 0;
      feed.failing_told = 0;
      changed = true;
      continue;
    }
    FeedState& feed = state->feeds[location];
    bool tell = !options.quiet;
    if (feed.failing_since == 0) {
      feed.failing_since = now;
      feed.failing_runs = 1;
      tell = true;
    } else {
      ++feed.failing_runs;
      if (now - feed.failing_told >= seconds_a_day) tell = true;
    }
    if (tell) feed.failing_told = now;
    changed = true;
    std::string text = location + ": " + run.error;
    if (feed.failing_runs > 1) text += failing_since(feed);
    report->logged(text + "; its articles stay as they were", !tell);
  }
  return changed;
}

// Adds a run for |entry| to |runs| unless its feed is among |given|.
void plan_feed(const FeedEntry& entry, const ImportOptions& options,
               std::set<std::string>* given, std::vector<ImportFeedRun>* runs,
               ImportReport* report) {
  if (!given->insert(entry.location).second) {
    report->note(entry.location + ": given more than once; read once");
    return;
  }
  ImportFeedRun run;
  run.entry = entry;
  run.settings = import_feed_settings(entry, options);
  run.options_hash = import_options_hash(run.settings, options);
  runs->push_back(std::move(run));
}

// One run for each feed given, the same feed once.
std::vector<ImportFeedRun> plan_feeds(const ImportOptions& options,
                                      ImportReport* report) {
  std::vector<ImportFeedRun> runs;
  std::set<std::string> given;
  for (const FeedEntry& entry : options.feeds)
    plan_feed(entry, options, &given, &runs, report);
  return runs;
}

// Fetches or reads every feed of |runs|, asking an address only for a
// change where |state| allows. False with the exit status in |status| when
// a feed failed under --all-or-nothing (told); other failures are told by
// report_failures.
bool fetch_feeds(const ImportOptions& options, const ImportState& state,
                 std::vector<ImportFeedRun>* runs, ImportProgress* progress,
                 ImportReport* report, FeedTally* tally, int* status) {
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
  int64_t now = time(nullptr);
  std::set<std::string> given;
  for (const ImportFeedRun& run : *runs) given.insert(run.entry.location);
  for (std::size_t f = 0; f < runs->size(); ++f) {
    ImportFeedRun& run = (*runs)[f];
    const std::string& location = run.entry.location;
    char count[48];
    snprintf(count, sizeof count, "[%zu/%zu] ", f + 1, runs->size());
    bool url = import_is_url(location);
    progress->show(count + std::string(url ? "fetching " : "reading ") +
                   location);
    // A conditional request only while the news is as the last run left
    // it and the feed's options are as they were.
    const FeedState* conditions = nullptr;
    if (auto it = state.feeds.find(location);
        url && it != state.feeds.end() &&
        it->second.options == run.options_hash &&
        (!it->second.etag.empty() || !it->second.last_modified.empty()) &&
        news_as_left())
      conditions = &it->second;
    import_fetch_feed(options, conditions, now, &run, report);
    if (run.list && run.outcome == ImportOutcome::read) {
      // A list of feeds: its feeds take its place, read after the others.
      std::vector<FeedEntry> listed = std::move(run.listed);
      const std::string list = location;
      runs->erase(runs->begin() + static_cast<std::ptrdiff_t>(f--));
      if (listed.empty()) report->note(list + " lists no feed");
      for (const FeedEntry& entry : listed)
        plan_feed(entry, options, &given, runs, report);
      continue;
    }
    if (run.outcome == ImportOutcome::failed) {
      progress->show("");
      ++tally->failed;
      if (options.all_or_nothing) {
        report->logged(location + ": " + run.error +
                       "; the news was left as it was");
        *status = run.unreadable ? tool_exit_file_error : tool_exit_bad_data;
        return false;
      }
    } else if (run.outcome == ImportOutcome::not_modified) {
      ++tally->not_modified;
    }
  }
  progress->show("");
  tally->feeds = runs->size();
  return true;
}

// The line that ends every run, on standard error and in the log; |kept|
// the .old files --replace kept.
void log_summary(const ImportOptions& options, const FeedTally& tally,
                 const ImportMergeCounts& counts, ImportReport* report,
                 const NewsKeepOld* kept = nullptr) {
  // Corrected articles are counted when there are any.
  std::string updated =
      counts.updated > 0 ? tool_format(", %zu updated", counts.updated) : "";
  std::string line = tool_format(
      "%zu feed%s: %zu read, %zu not modified, %zu failed; articles: %zu "
      "new%s, %zu dropped, %zu in the news",
      tally.feeds, tally.feeds == 1 ? "" : "s", tally.read(),
      tally.not_modified, tally.failed, counts.fresh, updated.c_str(),
      counts.dropped, counts.total);
  if (kept != nullptr && !kept->kept().empty()) {
    line += "; the news replaced is kept as ";
    for (std::size_t i = 0; i < kept->kept().size(); ++i)
      line += (i == 0 ? "" : " and ") + kept->kept()[i];
  }
  report->logged(line, options.quiet);
}

// No feed was read and nothing is appended, so there is nothing to rebuild
// from: the news stays. Feeds that answered 304 while another writer
// replaced the news lose their validators.
ImportMergeCounts leave_news(const ImportOptions& options,
                             const std::vector<ImportFeedRun>& runs,
                             bool failures_changed, ImportState* state,
                             ImportReport* report) {
  ImportMergeCounts counts;
  OldNews there;
  std::vector<ImportEntry> existing;
  std::string error;
  if (there.open(options.directory, &error) &&
      import_read_present(there, *state, {}, &existing, &error)) {
    counts.total = existing.size();
    std::set<std::string> stale = import_stale_feeds(existing, runs, *state);
    for (const std::string& location : stale) {
      state->feeds[location].etag.clear();
      state->feeds[location].last_modified.clear();
    }
    if ((!stale.empty() || failures_changed) &&
        !import_write_state(options.directory, *state, &error))
      report->problem(error);
  } else if (failures_changed &&
             !import_write_state(options.directory, *state, &error)) {
    report->problem(error);
  }
  return counts;
}

// Opens the news there as |old| and reads its articles into |existing|, as
// far as their first parts: the merge keeps some (all with --append, else
// those of feeds not read) and compares the rest with their items, to tell
// the corrected ones. False, told, when --append cannot read it; without
// --append the news is then rebuilt from the feeds alone.
bool read_news_there(const ImportOptions& options, const ImportState& state,
                     const std::vector<ImportFeedRun>& runs, OldNews* old,
                     std::vector<ImportEntry>* existing, ImportReport* report) {
  std::string error;
  if (old->open(options.directory, &error) &&
      import_read_present(*old, state, import_carried_hashes(runs), existing,
                          &error))
    return true;
  if (options.append) {
    report->logged("the news in " + options.directory + ": " + error +
                   "; nothing was changed (import --replace rebuilds it)");
    return false;
  }
  existing->clear();  // rebuilt from what the feeds give
  return true;
}

// Each feed's validators and options for its next request.
void record_validators(const std::vector<ImportFeedRun>& runs,
                       const ImportMergeCounts& counts, ImportState* state) {
  for (const ImportFeedRun& run : runs) {
    FeedState& feed = state->feeds[run.entry.location];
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
}

// Writes |entries| as the news, those there copied from |old| by their
// record number, hashing the index into |new_index| as it is written. With
// --replace the news replaced is kept in |kept| (the .old files). False,
// told, when the news could not be written (it is then as it was).
bool write_news(const ImportOptions& options,
                const std::vector<ImportEntry>& entries, OldNews* old,
                ImportIndexHash* new_index, NewsKeepOld* kept,
                ImportReport* report) {
  std::vector<NewsEntry> news;
  news.reserve(entries.size());
  for (const ImportEntry& e : entries)
    news.push_back(e.kept >= 0 ? NewsEntry{e.kept, nullptr}
                               : NewsEntry{-1, e.article.get()});
  std::vector<std::string> notes;
  bool bad_input = false;
  std::string error;
  if (options.replace && !kept->hold(options.directory, &notes, &error)) {
    report->logged(error + "; the news was left as it was");
    return false;
  }
  bool written = write_news_entries(
      options.directory, news, old, &error, &bad_input, &notes,
      [&](std::string_view piece) { new_index->add(piece); });
  std::string kept_error;
  if (written && !kept->keep(&kept_error))
    notes.push_back("the news is replaced, but " + kept_error);
  for (const std::string& note : notes) report->problem(note);
  if (!written)
    report->logged("cannot write the news in " + options.directory + ": " +
                   error + "; the news was left as it was");
  return written;
}

// What the next run needs of the news as it is now: its articles in index
// order, so that it need not decode them, when the files on disk are the
// ones |entries| describe; else only the news's fingerprint.
void record_articles(const ImportOptions& options,
                     const std::vector<ImportEntry>& entries, bool changed,
                     ImportIndexHash* new_index, ImportState* state) {
  state->articles.clear();
  state->articles_of = ImportNewsId{};
  struct stat index_st;
  bool described =
      changed
          ? import_data_file_id(options.directory, &state->articles_of) &&
                new_index->length() == entries.size() * index_record_size
          : import_news_id_of(options.directory, &state->articles_of) &&
                stat(news_file_path(options.directory, "gazette.idx").c_str(),
                     &index_st) == 0 &&
                static_cast<uint64_t>(index_st.st_size) ==
                    entries.size() * index_record_size;
  if (changed) state->articles_of.index = new_index->finish();
  if (described) {
    state->news = state->articles_of.index;
    state->articles.reserve(entries.size());
    for (const ImportEntry& e : entries) state->articles.push_back(e.about);
  } else {
    state->news = import_news_fingerprint(options.directory);
    state->articles_of = ImportNewsId{};
  }
}

}  // namespace

namespace {

// The state the last run left; an empty one (every feed fetched whole)
// when it cannot be read, said as a problem.
ImportState read_last_state(const ImportOptions& options,
                            ImportReport* report) {
  ImportState state;
  std::string error;
  if (!import_read_state(options.directory, &state, &error,
                         import_any_full_text(options)))
    report->problem(error + "; every feed is fetched whole");
  return state;
}

// Writes the merged news when it changed (counting |had| articles when it
// did not) and records in |state| what the next run needs of it, then
// writes the state. False after reporting that the news could not be
// written.
bool write_and_record(const ImportOptions& options,
                      const std::vector<ImportEntry>& entries, std::size_t had,
                      ImportMergeCounts* counts, OldNews* old,
                      ImportState* state, NewsKeepOld* kept,
                      ImportReport* report) {
  ImportIndexHash new_index;  // of the index written, as it was written
  if (counts->changed) {
    if (!write_news(options, entries, old, &new_index, kept, report))
      return false;
  } else {
    counts->total = had;
  }
  record_articles(options, entries, counts->changed, &new_index, state);
  std::string error;
  if (!import_write_state(options.directory, *state, &error))
    report->problem(error + "; the next run fetches every feed whole");
  return true;
}

}  // namespace

int import_run(int argc, char** argv, FILE* out, FILE* err) {
  ImportOptions options;
  if (int status;
      !import_parse_options(argc, argv, &options, out, err, &status))
    return status;
  tool_text_notes_in_utf8();
  ImportReport report(err, options.quiet);
  if (!open_outputs(options, &report)) return tool_exit_file_error;
  // Refused before any feed is fetched, and again under the lock.
  if (int status; !may_write_over(options, &report, &status)) return status;

  // The state of the last run; conditional requests only while the news
  // is as that run left it.
  ImportState state = read_last_state(options, &report);
  std::string error;

  // Fetch everything first.
  ImportProgress progress(err, options.quiet);
  std::vector<ImportFeedRun> runs = plan_feeds(options, &report);
  FeedTally tally;
  if (int status;
      !fetch_feeds(options, state, &runs, &progress, &report, &tally, &status))
    return status;
  import_whole_stories(&runs, options, state, &progress, &report);
  const int status = tally.failed > 0 ? tool_exit_feed_failed : tool_exit_ok;

  // Fetching took its time; only now is the news read, under the lock that
  // writers of it take turns with, and merged into. The state is read
  // again too: another import may have written both meanwhile.
  NewsLock lock;
  if (!lock.take(options.directory, options.lock_wait, "import", err,
                 &error)) {
    report.logged(error + "; the news was left as it was");
    return tool_exit_file_error;
  }
  if (!import_read_state(options.directory, &state, &error)) state = ImportState{};
  const bool failures_changed =
      report_failures(options, runs, time(nullptr), &state, &report);
  if (!options.append && tally.read() == 0) {
    log_summary(options, tally,
                leave_news(options, runs, failures_changed, &state, &report),
                &report);
    return status;
  }
  if (int refused; !may_write_over(options, &report, &refused)) return refused;
  // The articles there are read as far as their first parts; those that
  // stay are copied from the old files as they lie.
  OldNews old;
  std::vector<ImportEntry> existing;
  if (!read_news_there(options, state, runs, &old, &existing, &report))
    return tool_exit_file_error;
  std::size_t had = existing.size();
  ImportMergeCounts counts;
  std::vector<ImportEntry> entries = import_merge(
      std::move(existing), runs, options, &old, &state, &report, &counts);
  record_validators(runs, counts, &state);
  if (entries.empty() && !options.append) {
    report.logged(std::string("the feeds hold no articles") +
                  (options.has_since ? " that new" : "") +
                  "; the news was left as it was");
    return tally.failed > 0 ? tool_exit_feed_failed : tool_exit_bad_data;
  }
  NewsKeepOld kept;
  if (!write_and_record(options, entries, had, &counts, &old, &state, &kept,
                        &report))
    return tool_exit_file_error;
  log_summary(options, tally, counts, &report, &kept);
  return status;
}

int import_main(int argc, char** argv) {
  return import_run(argc, argv, stdout, stderr);
}
