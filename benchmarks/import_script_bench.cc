// Importing a feed in other scripts against the same feed in Latin letters:
// 1,000 items, a third each in Cyrillic, Greek and Chinese, whose words are
// transliterated on the way into code page 437, beside a feed of the same
// items written in their romanisation, which needs none. Rounds are
// interleaved; prints the best and median of each and the ratio of the
// bests, and counts the headlines holding a "?" (there should be none).
// Used by benchmarks/import_script_bench.sh.
//   import_script_bench GAZETTE_TOOL WORK_DIR [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/bench_spawn.h"
#include "tools/news/news_files.h"

namespace {

namespace fs = std::filesystem;

// A word in its script and in Latin letters.
struct Word {
  const char* native;
  const char* latin;
};

struct Script {
  std::vector<Word> words;
  const char* blank;  // between words ("" in Chinese)
  const char* comma;  // ends a clause
  const char* stop;   // ends a sentence
};

const Script scripts[] = {
    {{{"новости", "novosti"},
      {"город", "gorod"},
      {"мост", "most"},
      {"школа", "shkola"},
      {"рынок", "rynok"},
      {"зима", "zima"},
      {"совет", "sovet"},
      {"встреча", "vstrecha"},
      {"паром", "parom"},
      {"бюджет", "byudzhet"},
      {"ремонт", "remont"},
      {"библиотека", "biblioteka"},
      {"праздник", "prazdnik"},
      {"погода", "pogoda"},
      {"станция", "stantsiya"},
      {"река", "reka"}},
     " ",
     ", ",
     ". "},
    {{{"νέα", "nea"},
      {"πόλη", "poli"},
      {"γέφυρα", "gefyra"},
      {"σχολείο", "scholeio"},
      {"αγορά", "agora"},
      {"χειμώνας", "cheimonas"},
      {"συμβούλιο", "symvoulio"},
      {"συνάντηση", "synantisi"},
      {"πλοίο", "ploio"},
      {"σχέδιο", "schedio"},
      {"επισκευή", "episkevi"},
      {"βιβλιοθήκη", "vivliothiki"},
      {"γιορτή", "giorti"},
      {"καιρός", "kairos"},
      {"σταθμός", "stathmos"},
      {"ποτάμι", "potami"}},
     " ",
     ", ",
     ". "},
    {{{"新闻", "xin wen"},
      {"城市", "cheng shi"},
      {"大桥", "da qiao"},
      {"学校", "xue xiao"},
      {"市场", "shi chang"},
      {"冬天", "dong tian"},
      {"委员会", "wei yuan hui"},
      {"会议", "hui yi"},
      {"渡轮", "du lun"},
      {"预算", "yu suan"},
      {"维修", "wei xiu"},
      {"图书馆", "tu shu guan"},
      {"节日", "jie ri"},
      {"天气", "tian qi"},
      {"车站", "che zhan"},
      {"河流", "he liu"}},
     "",
     "，",
     "。"},
};

// A feed of 1,000 items, item |i| in scripts[i % 3]: in the script's own
// letters, or (|latin|) in the same words romanised, blanks between them.
std::string feed(bool latin) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\">"
      "<channel><title>World</title>";
  uint32_t x = 1;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  for (int i = 0; i < 1000; ++i) {
    const Script& s = scripts[i % 3];
    const char* blank = latin ? " " : s.blank;
    auto word = [&] {
      const Word& w = s.words[next() % s.words.size()];
      return std::string(latin ? w.latin : w.native);
    };
    std::string title = word();
    for (int w = 0; w < 5; ++w) title += blank + word();
    std::string text;
    for (int sentence = 0; sentence < 6; ++sentence) {
      for (int w = 0; w < 10; ++w) {
        if (w > 0) text += w == 5 ? (latin ? ", " : s.comma) : blank;
        text += word();
      }
      text += latin ? ". " : s.stop;
    }
    char date[64];
    std::snprintf(date, sizeof date, "%02d Jan 2027 %02d:%02d:00 GMT",
                  1 + i / 96 % 28, i / 4 % 24, i % 4 * 15);
    xml += "<item><title>" + std::to_string(i) + " " + title +
           "</title><guid>item-" + std::to_string(i) + "</guid><pubDate>" +
           date + "</pubDate><description>" + text + "</description></item>";
  }
  return xml + "</channel></rss>";
}

bool write(const fs::path& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

double best(std::vector<double> ms) {
  return *std::min_element(ms.begin(), ms.end());
}
double median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: import_script_bench GAZETTE_TOOL WORK_DIR [ROUNDS]\n");
    return 2;
  }
  const std::string tool = argv[1];
  const fs::path work = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  fs::create_directories(work);
  struct Row {
    const char* label;
    fs::path feed;
    std::vector<double> ms;
  } rows[] = {{"Latin script", work / "latin.xml", {}},
              {"Cyrillic, Greek, Chinese", work / "scripts.xml", {}}};
  if (!write(rows[0].feed, feed(true)) || !write(rows[1].feed, feed(false))) {
    std::fprintf(stderr, "cannot write the feeds in %s\n", work.c_str());
    return 1;
  }
  const fs::path news = work / "news";
  for (int r = 0; r < rounds; ++r)
    for (Row& row : rows) {
      fs::remove_all(news);
      fs::create_directories(news);
      double ms = bench_spawn({tool, "import", "--directory", news.string(),
                               "--quiet", row.feed.string()})
                      .ms;
      if (ms < 0) {
        std::fprintf(stderr, "import of %s failed\n", row.feed.c_str());
        return 1;
      }
      row.ms.push_back(ms);
    }
  // The news of the last round is that of the feed in other scripts.
  std::vector<IndexRecord> records;
  std::string err;
  if (!read_index(news.string(), &records, &err)) {
    std::fprintf(stderr, "cannot read the news: %s\n", err.c_str());
    return 1;
  }
  std::size_t questioned = 0;
  for (const IndexRecord& record : records)
    questioned +=
        std::memchr(record.headline, '?', sizeof record.headline) != nullptr;
  std::printf("1,000 items, %d rounds\n", rounds);
  std::printf("%-26s %9s %9s %9s\n", "feed", "best ms", "median", "x Latin");
  for (const Row& row : rows)
    std::printf("%-26s %9.1f %9.1f %9.2f\n", row.label, best(row.ms),
                median(row.ms), best(row.ms) / best(rows[0].ms));
  std::printf("headlines: %zu, holding \"?\": %zu\n", records.size(),
              questioned);
  std::printf("first: %.60s\n", records.empty() ? "" : records.back().headline);
  return 0;
}
