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

#include "news/index_record.h"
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
#include "tools/news/tool_files.h"

int import_run(int argc, char** argv, FILE* out, FILE* err) {
  ImportOptions options;
  if (int status;
      !import_parse_options(argc, argv, &options, out, err, &status))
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
