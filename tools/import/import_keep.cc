// How new each article counts, and which --keep and the index's limit
// drop.
#include "tools/import/import_keep.h"

#include <algorithm>

#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

namespace {

// The most articles a news index takes (see index_max_records_written).
constexpr std::size_t most_articles =
    static_cast<std::size_t>(index_max_records_written);

}  // namespace

void import_rank_entries(std::vector<ImportEntry>* entries,
                         const std::vector<ImportFeedRun>& runs) {
  // Points at the rank of the entry one index lower, which is the one below in the file; it stays
  // valid as the loop adds or removes no entry.
  const ImportRank* below = nullptr;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    ImportEntry& e = (*entries)[i];
    if (!e.about.from_feed) {
      // Packed by hand: as new as the article below it in the file.
      if (below != nullptr) {
        // A copy of that rank with sub one higher, so each of several hand-packed articles in a
        // row gets a rank of its own: sub 0 below gives 1, 2, 3.
        e.rank = *below;
        ++e.rank.sub;
      } else {
        // Only the first entry can come here, as each turn sets |below|; tier -1 is under the
        // tiers 0 to 2 that feed articles get.
        e.rank = ImportRank{.when = static_cast<int64_t>(i), .tier = -1};
      }
      below = &e.rank;
      continue;
    }
    const ImportCarried* carried = nullptr;
    int carrier = -1;
    // The first run that was read and still carries the key decides. An entry without |article|
    // matches no run and goes by its own |about|.
    for (std::size_t r = 0; r < runs.size() && carried == nullptr && e.article;
         ++r) {
      if (runs[r].outcome != ImportOutcome::read) continue;
      auto it = runs[r].carried.find(e.article->key);
      if (it != runs[r].carried.end()) {
        carried = &it->second;
        carrier = static_cast<int>(r);
      }
    }
    // The shift frees the sign bit, so that a 64-bit unsigned key does not turn into a negative
    // tie.
    int64_t tie = static_cast<int64_t>(e.about.key >> 1);
    if (carried != nullptr && carried->dated) {
      e.rank = ImportRank{.when = carried->minute, .tie = tie, .tier = 2};
    } else if (carried != nullptr) {
      // Negated because a feed's earlier item counts as newer: position 0 gives 0 and position 3
      // gives -3. The run's number is negated too, so that of two feeds the one listed first has
      // the higher tie.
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

namespace {

// Drops all but the |keep| newest of |members|; returns those it dropped.
std::vector<ImportEntry*> keep_newest(std::vector<ImportEntry*> members,
                                      std::size_t keep) {
  // Stable, so articles of equal rank stay in the order of the entries and the later of them are
  // dropped first. |members| is a copy, which leaves the caller's list in its own order.
  std::stable_sort(members.begin(), members.end(),
                   [](const ImportEntry* a, const ImportEntry* b) {
                     return a->rank > b->rank;
                   });
  std::vector<ImportEntry*> gone;
  for (std::size_t i = keep; i < members.size(); ++i) {
    // Only marked: the entry stays in the vector, where later steps skip it, and the caller's
    // pointers stay good.
    members[i]->dropped = true;
    gone.push_back(members[i]);
  }
  return gone;
}

// The "the oldest kept is ..." part of a --keep line, in UTF-8. An old
// article's first part is read from |old| here when the merge did not need
// it.
std::string oldest_kept(const std::vector<ImportEntry*>& kept,
                        const OldNews* old) {
  const ImportEntry* oldest = nullptr;
  // Needs the marks keep_newest has just set, since |kept| still lists the dropped members as
  // well.
  for (const ImportEntry* e : kept)
    if (!e->dropped && (oldest == nullptr || e->rank < oldest->rank))
      oldest = e;
  if (oldest == nullptr) return "";
  std::string headline, first, why;
  if (oldest->article) {
    headline = oldest->article->headline;
    first = oldest->article->first_part;
  } else if (old != nullptr && oldest->kept >= 0) {
    std::size_t i = static_cast<std::size_t>(oldest->kept);
    headline = old->headline(i);
    // An unreadable part is no failure here: the note then shows empty parentheses after the
    // headline.
    if (!read_first_part(*old, i, &first, &why)) first.clear();
  }
  return tool_format(
      "the oldest kept is \"%s\" (%s)",
      tool_text_cp437_as_utf8(headline).c_str(),
      tool_text_cp437_as_utf8(first.substr(0, first.find('\n'))).c_str());
}

}  // namespace

void import_apply_keep(std::vector<ImportEntry>* entries,
                       const std::vector<ImportFeedRun>& runs,
                       const ImportOptions& options, const OldNews* old,
                       ImportReport* report, ImportMergeCounts* counts) {
  // Articles with |redrop| set are dropped like the rest but left out of the number told, so a
  // --keep that drops just those adds no note.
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
          oldest_kept(members, old).c_str()));
  }
  if (options.keep == 0) return;
  // Built after the feeds' own limits are applied, so what they dropped takes no room here.
  // Entries without |counted| neither use up the run's --keep nor fall to it.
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
  std::string line =
      tool_format("--keep %zu dropped %s; %s", options.keep, what.c_str(),
                  oldest_kept(members, old).c_str());
  if (!options.keep_all_sources && by_hand > 0)
    line +=
        tool_format("; %zu article%s packed by hand stay%s besides", by_hand,
                    by_hand == 1 ? "" : "s", by_hand == 1 ? "s" : "");
  report->note(line);
}

void import_cap_articles(std::vector<ImportEntry>* entries,
                         ImportReport* report, ImportMergeCounts* counts) {
  std::size_t live = static_cast<std::size_t>(
      std::count_if(entries->begin(), entries->end(),
                    [](const ImportEntry& e) { return !e.dropped; }));
  if (live <= most_articles) return;
  std::size_t excess = live - most_articles, left = excess;
  // Goes by position and not by rank, so the oldest must stand first in |entries|. Pass 0 takes
  // feed articles alone, pass 1 whatever is left: 3 too many with 2 from feeds drops those 2, then
  // the first one packed by hand.
  for (int pass = 0; pass < 2; ++pass)
    for (ImportEntry& e : *entries) {
      if (left == 0) break;
      if (e.dropped || (pass == 0 && !e.about.from_feed)) continue;
      e.dropped = true;
      --left;
    }
  counts->dropped += excess;
  report->note(
      tool_format("a news index takes at most %zu articles; the %zu "
                  "oldest were left out",
                  most_articles, excess));
}

void import_note_long_headlines(const std::vector<ImportEntry>& entries,
                                const std::vector<ImportFeedRun>& runs,
                                ImportReport* report) {
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // No note for a feed whose headline length was set, since the note only suggests setting it.
    if (runs[r].settings.headline_length_given) continue;
    std::size_t long_headlines = 0, longest = 0;
    for (const ImportEntry& e : entries) {
      // |article| is read unchecked below, so a fresh entry must hold one.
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
