// The news after an import run, and the state brought up to date.
#include "tools/import/import_merge.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "tools/import/import_correct.h"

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
  // A feed list line that failed may have named a list of feeds (OPML),
  // which may have given any article whose feed is not known: those stay.
  // (One that failed after it was read as a list surely did; one that owns
  // articles by the state's record is a feed.)
  const bool list_failed =
      std::any_of(runs.begin(), runs.end(), [&](const ImportFeedRun& run) {
        if (run.outcome != ImportOutcome::failed || !run.entry.list_line)
          return false;
        auto it = state->feeds.find(run.entry.location);
        return run.list || it == state->feeds.end() || it->second.has.empty();
      });
  for (ImportEntry& e : existing) {
    for (std::size_t r = 0; r < runs.size() && e.feed < 0 && e.article; ++r)
      if (runs[r].outcome == ImportOutcome::read &&
          runs[r].carried.count(e.article->key))
        e.feed = static_cast<int>(r);
    if (e.feed < 0 && !owner.empty())
      if (auto it = owner.find(e.about.key); it != owner.end())
        e.feed = it->second;
    if (!options.append &&
        (e.feed < 0 ? !list_failed
                    : runs[static_cast<std::size_t>(e.feed)].outcome ==
                          ImportOutcome::read))
      e.dropped = true;  // rebuilt from the feeds
    else if (e.article)
      seen.insert(e.article->key);
  }
  // Those rebuilt, by key: what their items are compared with, to count
  // the corrected ones.
  std::map<std::string, ImportEntry> rebuilt;
  for (ImportEntry& e : existing)
    if (e.dropped && e.article && e.kept >= 0)
      rebuilt.emplace(e.article->key, std::move(e));
  std::erase_if(existing, [](const ImportEntry& e) { return e.dropped; });
  std::vector<ImportEntry> entries = std::move(existing);
  // Those that stay, by key: an item of theirs may correct them.
  std::map<std::string, std::size_t> staying;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].article && entries[i].kept >= 0)
      staying.emplace(entries[i].article->key, i);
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
    if (auto it = state->feeds.find(run.entry.location);
        it != state->feeds.end())
      before = &it->second;
    const bool from_page = run.settings.full_text && options.append;
    for (const ImportCandidate& c : run.candidates) {
      Article corrected;
      if (!seen.insert(c.key).second) {
        // In the news already: replaced in place when corrected.
        auto it = staying.find(c.key);
        if (it == staying.end() || old == nullptr ||
            !import_corrects(c, entries[it->second], *old, from_page,
                             &corrected))
          continue;
        ImportEntry& e = entries[it->second];
        e.article = import_keyed(std::move(corrected));
        e.kept = -1;
        e.about = import_describe(*e.article, c.key);
        e.feed = static_cast<int>(r);
        e.updated = true;
        staying.erase(it);
        continue;
      }
      ImportEntry e;
      if (auto it = rebuilt.find(c.key);
          it != rebuilt.end() && old != nullptr &&
          import_corrects(c, it->second, *old, false, &corrected)) {
        e.article = import_keyed(std::move(corrected));
        e.updated = true;
      } else {
        e.article = import_keyed(c.article);
      }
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
      if (!e.dropped && known_before.count(e.about.key))
        written.insert(e.about.key);
  for (auto& [location, feed] : state->feeds)
    std::erase_if(feed.has, [&](uint64_t h) { return !written.count(h); });
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const ImportFeedRun& run = runs[r];
    FeedState& feed = state->feeds[run.entry.location];
    if (run.outcome == ImportOutcome::read) feed.dropped.clear();
    for (const ImportEntry& e : entries) {
      if (e.feed != static_cast<int>(r)) continue;
      if (!e.dropped)
        feed.has.insert(e.about.key);
      else if (run.outcome != ImportOutcome::read ||
               (e.article && run.carried.count(e.article->key)))
        feed.dropped.insert(e.about.key);
    }
  }

  // New: not in the news before. A rebuild writes every article anew; those
  // the state knew were there already.
  counts->fresh = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const ImportEntry& e) {
        return e.fresh && !e.dropped && !e.updated &&
               (options.append || !known_before.count(e.about.key));
      }));
  // Corrected: an article there replaced by its item's new version.
  counts->updated = static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(),
      [](const ImportEntry& e) { return e.updated && !e.dropped; }));
  bool lost = std::any_of(entries.begin(), entries.begin() + kept_before,
                          [](const ImportEntry& e) { return e.dropped; });
  counts->changed =
      counts->fresh > 0 || counts->updated > 0 || lost || !options.append;
  std::erase_if(entries, [](const ImportEntry& e) { return e.dropped; });
  counts->total = entries.size();
  return entries;
}
