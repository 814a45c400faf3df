// Figures for adding to large news: one article appended by
// "gazette-tool pack --append" (and one feed item by "import --append") onto
// news of 200, 4,000 and 32,000 articles, beside cp of the same two news
// files in the same run. import runs twice: as cron runs it, with the state
// file that its last run left beside the news, and without one (after a
// lost state file, or on news that another writer changed). Rounds are
// interleaved (each round runs every row once, in turn, on a fresh copy of the
// news); prints the best and the median of each row, the ratio of the best to
// cp's best and the writer's peak memory. Asserts nothing. Used by
// benchmarks/pack_append_bench.sh.
//   pack_append_bench GAZETTE_TOOL WORK_DIR [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/bench_spawn.h"
#include "tools/news/news_files.h"

namespace {

namespace fs = std::filesystem;

// About 1.5 KB of words, different for every |seed|.
Article article(uint32_t seed) {
  static const char* words[] = {
      "council", "harbour", "road",   "school", "market", "winter", "board",
      "meeting", "ferry",   "budget", "repair", "library", "festival",
      "weather", "station", "the",    "a",      "of",     "and",    "to",
      "new",     "plan",    "town",   "week",   "river",  "bridge"};
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  Article a;
  a.headline = "Story " + std::to_string(seed) + ": " + words[next() % 26] +
               " " + words[next() % 26];
  a.first_part = "Mon 1 Jan 2024, Gazette";
  while (a.body.size() < 1500) {
    a.body += words[next() % 26];
    a.body += next() % 12 == 0 ? ".\n" : " ";
  }
  a.mark = article_mark_packed;
  return a;
}

// News of |count| articles in |dir|, made once and kept for later runs.
bool make_news(const fs::path& dir, std::size_t count) {
  fs::path index = dir / "gazette.idx";
  if (fs::exists(index) && fs::file_size(index) == count * index_record_size)
    return true;
  fs::create_directories(dir);
  std::vector<Article> articles;
  for (std::size_t i = 0; i < count; ++i) articles.push_back(article(uint32_t(i)));
  std::string err;
  bool bad_input;
  if (!write_news_files(dir.string(), articles, &err, &bad_input, nullptr)) {
    std::fprintf(stderr, "cannot make the news: %s\n", err.c_str());
    return false;
  }
  return true;
}

// A copy of the news in |from| (and the state file beside it) as it lies:
// also the files' times, as the last writer left them.
void fresh_copy(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const char* name : {"gazette.idx", "gazette.dat", "gazette-import.state"})
    if (fs::exists(from / name)) {
      fs::copy_file(from / name, to / name);
      fs::last_write_time(to / name, fs::last_write_time(from / name));
    }
}

// A feed of |items| items (the newest first), numbered from |first|.
void write_feed(const fs::path& path, int first, int items) {
  std::string xml =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Town"
      "</title>";
  for (int i = first + items - 1; i >= first; --i)
    xml += "<item><title>Ferry times change " + std::to_string(i) +
           "</title><guid>t" + std::to_string(i) + "</guid><pubDate>0" +
           std::to_string(1 + i % 9) + " Jan 2024 10:00 GMT</pubDate>"
           "<description>From Monday the ferry leaves at nine.</description>"
           "</item>";
  xml += "</channel></rss>";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(xml.c_str(), f);
  std::fclose(f);
}

struct Row {
  const char* label;
  std::vector<double> ms;
  double rss_mb = 0;
  bool failed = false;
};

double best(const Row& row) { return *std::min_element(row.ms.begin(), row.ms.end()); }
double median(Row row) {
  std::sort(row.ms.begin(), row.ms.end());
  return row.ms[row.ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pack_append_bench GAZETTE_TOOL WORK_DIR [ROUNDS]\n");
    return 2;
  }
  const std::string tool = argv[1];
  const fs::path work = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  fs::create_directories(work);
  {
    FILE* f = std::fopen((work / "one.txt").c_str(), "w");
    std::fputs("Board meeting moved\nThe board meets on Friday at eight.\n", f);
    std::fclose(f);
  }
  // The feed as the last run read it (ten items), and as this run reads it:
  // one item more.
  const fs::path feed = work / "feed.xml";
  std::printf("%8s %9s  %-18s %9s %9s %7s %8s\n", "articles", "data MB", "row",
              "best ms", "median", "x cp", "peak MB");
  for (std::size_t count : {std::size_t(200), std::size_t(4000), std::size_t(32000)}) {
    fs::path base = work / ("news-" + std::to_string(count));
    if (!make_news(base, count)) return 1;
    double data_mb = double(fs::file_size(base / "gazette.dat")) / 1e6;
    fs::path target = work / "run";
    // The news as the last import left it, with its state file.
    fs::path imported = work / ("imported-" + std::to_string(count));
    fresh_copy(base, imported);
    write_feed(feed, 1, 10);
    if (bench_spawn({tool, "import", "--directory", imported.string(),
                     "--append", feed.string()})
            .ms < 0) {
      std::fprintf(stderr, "cannot import into %s\n", imported.c_str());
      return 1;
    }
    write_feed(feed, 1, 11);
    Row rows[] = {{"cp of both files", {}}, {"pack --append", {}},
                  {"import --append", {}}, {"import, no state", {}}};
    for (int r = 0; r < rounds; ++r) {
      for (Row& row : rows) {
        fs::remove_all(target);
        fs::create_directories(target);
        BenchRun result;
        if (&row == &rows[0]) {
          result =
              bench_spawn({"/bin/cp", (base / "gazette.idx").string(),
                           (base / "gazette.dat").string(), target.string()});
        } else if (&row == &rows[1]) {
          fresh_copy(base, target);
          result = bench_spawn({tool, "pack", "--directory", target.string(),
                                "--append", "--date", "Tue 2 Jan 2024",
                                (work / "one.txt").string()});
        } else {
          fresh_copy(imported, target);
          if (&row == &rows[3]) fs::remove(target / "gazette-import.state");
          result = bench_spawn({tool, "import", "--directory", target.string(),
                                "--append", feed.string()});
        }
        if (result.ms < 0) row.failed = true;
        row.ms.push_back(result.ms);
        row.rss_mb = std::max(row.rss_mb, result.rss_mb);
      }
    }
    for (const Row& row : rows) {
      if (row.failed) {
        std::printf("%8zu %9.1f  %-18s failed\n", count, data_mb, row.label);
        continue;
      }
      std::printf("%8zu %9.1f  %-18s %9.2f %9.2f %7.2f %8.1f\n", count, data_mb,
                  row.label, best(row), median(row), best(row) / best(rows[0]),
                  row.rss_mb);
    }
  }
  return 0;
}
