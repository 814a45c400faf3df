// An article of the news that import makes: its key (what makes two
// articles the same), what its first part tells and its rank for --keep.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/import/import_state.h"
#include "tools/news/news_files.h"

// What makes two articles the same: the id line of the first part, else the
// headline and the whole first part.
std::string import_article_key(const Article& article);

// What |article|'s first part tells, for the state and the merge.
ImportArticle import_describe(const Article& article, const std::string& key);

// How new an article counts for --keep; a greater rank is newer. Dated
// articles by their date (to the minute, as their date line has it), then
// undated ones a feed still carries in feed order, then other undated ones
// in file order.
struct ImportRank {
  int64_t when = 0;  // minutes; minus the feed position; the file position
  int64_t tie = 0;   // what orders equal dates and positions
  int32_t tier = 0;  // 2 dated, 1 undated in a feed, 0 undated, -1 by hand
  int32_t sub = 0;   // articles packed by hand: above the one below them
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

std::unique_ptr<ImportKeyedArticle> import_keyed(Article article);

// One article of the news being made.
struct ImportEntry {
  // The article and its key: null for one of the news there whose first
  // part was not read. One there is written from its record |kept|.
  std::unique_ptr<ImportKeyedArticle> article;
  long kept = -1;
  ImportArticle about;  // what its first part tells (about.key: the key's hash)
  int feed = -1;        // the run it belongs to, -1 when not known
  bool fresh = false;   // new in this run
  bool updated = false;  // its item corrected the article there
  bool redrop = false;  // fresh, and --keep dropped it last time too
  bool counted = false;  // counts for the run's --keep
  ImportRank rank;
  bool dropped = false;
};
