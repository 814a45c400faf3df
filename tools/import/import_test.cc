// gazette-tool import: feeds in every format and their odd corners, read
// back through the door's own index loader and decoder; fetching against a
// real HTTP server on loopback; failures that must leave the news alone.
#include "tools/import/import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testlib/testlib.h"
#include "tools/import/http_test_server.h"
#include "tools/import/import_date.h"
#include "tools/import/import_feed.h"
#include "tools/import/import_file.h"
#include "tools/import/import_list.h"
#include "tools/import/import_state.h"
#include "tools/import/import_text.h"
#include "tools/news/news_files.h"

namespace {

struct ImportRun {
  int status;
  std::string out;
  std::string err;
};

// Runs "gazette-tool import ARGS" in this process.
ImportRun import(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"import"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char *out_text = nullptr, *err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  ImportRun run;
  run.status = import_run(static_cast<int>(words.size()), argv.data(), out, err);
  fclose(out);
  fclose(err);
  run.out.assign(out_text, out_size);
  run.err.assign(err_text, err_size);
  free(out_text);
  free(err_text);
  return run;
}

std::string feed(const char* name) {
  return source_path(std::string("tests/fixtures/feeds/") + name);
}

// The news of |dir| in file order, read as the door reads it.
std::vector<Article> read_news(const ScratchDir& dir) {
  std::vector<Article> articles;
  std::vector<IndexRecord> records;
  std::string err;
  if (!read_index(dir.path(), &records, &err)) {
    ADD_FAILURE() << "read_index: " << err;
    return articles;
  }
  for (const IndexRecord& record : records) {
    std::string text;
    Article article;
    EXPECT_LE(record.compressed_length, 65535u) << record.headline;
    if (!read_article_text(dir.path(), record, &text, &err)) {
      ADD_FAILURE() << record.headline << ": " << err;
      continue;
    }
    EXPECT_TRUE(split_article_text(text, &article)) << text;
    EXPECT_LT(text.size(), import_longest_text) << record.headline;
    article.headline = record.headline;
    articles.push_back(article);
  }
  return articles;
}

// An RSS 2.0 feed of |items| (title, guid, date as ISO 8601 or "" for
// none), in the order given.
struct Item {
  std::string title, guid, date;
};
std::string rss_feed(const std::string& title, const std::vector<Item>& items) {
  std::string text = "<rss version=\"2.0\"><channel><title>" + title + "</title>";
  for (const Item& item : items) {
    text += "<item><title>" + item.title + "</title><guid>" + item.guid +
            "</guid><description>About " + item.title + ".</description>";
    if (!item.date.empty()) text += "<dc:date xmlns:dc=\"http://purl.org/dc/"
                                    "elements/1.1/\">" + item.date + "</dc:date>";
    text += "</item>";
  }
  return text + "</channel></rss>";
}

// The summary line a run ends with.
// The summary line; |kept| the directory whose news --replace kept as the
// .old files, or "".
std::string summary(std::size_t feeds, std::size_t read, std::size_t same,
                    std::size_t failed, std::size_t fresh, std::size_t dropped,
                    std::size_t total, const std::string& kept = "") {
  char text[200];
  snprintf(text, sizeof text,
           "gazette-tool import: %zu feed%s: %zu read, %zu not modified, %zu "
           "failed; articles: %zu new, %zu dropped, %zu in the news",
           feeds, feeds == 1 ? "" : "s", read, same, failed, fresh, dropped,
           total);
  if (kept.empty()) return text + std::string("\n");
  return text + std::string("; the news replaced is kept as ") + kept +
         "/gazette.idx.old and " + kept + "/gazette.dat.old\n";
}

std::vector<std::string> headlines(const std::vector<Article>& articles) {
  std::vector<std::string> out;
  for (const Article& a : articles) out.push_back(a.headline);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text for the callers

TEST(ImportText, Utf8BecomesCp437) {
  struct Case {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"plain ASCII 100%", "plain ASCII 100%"},
      {"\u201Cquoted\u201D \u2018single\u2019", "\"quoted\" 'single'"},
      {"a\u2013b\u2014c \u2212 d", "a-b-c - d"},
      {"wait\u2026", "wait..."},
      {"caf\u00E9 \u00FCber Espa\u00F1a \u00C9t\u00E9", "caf\x82 \x81" "ber Espa\xA4" "a \x90t\x82"},
      {"\u00E3 \u00D8 \u0141\u00F3d\u017A \u0152uvre", "a O L\xA2" "dz OEuvre"},
      {"\u03B1 \u03C0 \u00B0 \u00BD \u2591", "\xE0 \xE3 \xF8 \xAB \xB0"},
      {"\u00A9 \u2122 \u20AC5", "(c) (TM) EUR5"},
      {"emoji \U0001F3A3 \uE000", "emoji ? ?"},
      {"bad \xFF byte \xC3", "bad ? byte ?"},
      {"over\xC0\xAFlong", "over??long"},
      {"back`quote~tilde", "back'quote-tilde"},
      {"nb\u00A0sp\ttab\x01" "ctl\x7F", "nb sp tab ctl"},
      {"zero\u200Bwidth e\u0301", "zerowidth e"},
      {"soft\u00ADhyphen", "softhyphen"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(import_to_cp437(c.utf8, false), c.cp437) << c.utf8;
  EXPECT_EQ(import_to_cp437("one\r\ntwo\nthree", true), "one\ntwo\nthree");
  EXPECT_EQ(import_to_cp437("one\r\ntwo", false), "one two");
}

// Scripts code page 437 lacks come in Latin letters; what it has stays, a
// lone Greek sign among them.
TEST(ImportText, OtherScriptsInLatinLetters) {
  struct Case {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"\u041C\u043E\u0441\u043A\u0432\u0430: \u043D\u043E\u0432\u043E"
       "\u0441\u0442\u0438 \u0434\u043D\u044F",
       "Moskva: novosti dna"},         // Москва: новости дня
      {"\u0438\u0306 \u0439", "j j"},  // й with its breve apart, and whole
      {"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", "Ellada"},    // δ, α in CP437
      {"\u03A3 = \u03C0, \u03B1\u03B2", "\xE4 = \xE3, ab"},  // signs; a word
      {"\u0141\u00F3d\u017A \u0130stanbul g\u00FCne\u015F",
       "L\xA2"
       "dz Istanbul g\x81nes"},
      {"\u05E9\u05DC\u05D5\u05DD \u0639\u0627\u0644\u0645",
       "slwm 'alm"},  // Hebrew, Arabic (its ayin as an apostrophe)
      {"\u5317\u4EAC\u6B22\u8FCE\u4F60\uFF01", "bei jing huan ying ni!"},
      {"Olympics\u5317\u4EAC 2008\u5E74", "Olympics bei jing 2008nian"},
      {"\u6771\u4EAC\u306E\u5929\u6C17", "dong jingno tian qi"},  // 東京の天気
      {"\uD55C\uAD6D\uC5B4", "hangug-eo"},
      {"caf\u00E9 \u00FC\u00F1\u00DF \u0434\xFF\u0430",
       "caf\x82 \x81\xA4\xE1 d?a"},  // a bad byte ends a word
      {"\u0434`~\uE000", "d'-?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(import_to_cp437(c.utf8, false), c.cp437) << c.utf8;
  EXPECT_EQ(import_headline("\u041C\u043E\u0441\u043A\u0432\u0430 "
                            "\u5317\u4EAC"),
            "Moskva bei jing");
}

TEST(ImportText, HtmlBecomesPlainText) {
  struct Case {
    const char* html;
    const char* text;  // after folding blanks
  } cases[] = {
      {"<p>One <b>bold</b> move.</p><p>Two.</p>", "One bold move.\n\nTwo."},
      {"line<br>break<br/>again", "line\nbreak\nagain"},
      {"a&amp;b &lt;tag&gt; &eacute;&#233;&#x263A; &nbsp;x", "a&b <tag> \xC3\xA9\xC3\xA9\xE2\x98\xBA \xC2\xA0x"},
      {"<script>alert('no')</script>kept<style>p{}</style>", "kept"},
      {"<ul><li>one</li><li>two</li></ul>after", "* one\n\n* two\n\nafter"},
      {"<ol><li><p>one</p><ul><li>inner</li></ul></li><li></li></ol>",
       "* one\n\n* inner"},
      {"<div>  lots \n\n of \t space  </div>", "lots of space"},
      {"x <a href='http://e.example/'>link</a> y", "x link y"},
      {"AT&T < 5 and 6 > 3", "AT&T < 5 and 6 > 3"},
      {"<p>unclosed <i>tags", "unclosed tags"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(import_fold_blanks(import_html_to_text(c.html)), c.text) << c.html;
}

TEST(ImportText, HeadlinesAndBodiesAreCutForTheDoor) {
  // A long title is cut at a word boundary and marked.
  std::string title;
  for (int i = 0; i < 20; ++i) title += "headline ";
  std::string cut = import_headline(title);
  EXPECT_LE(cut.size(), 80u);
  EXPECT_GT(cut.size(), 70u);
  EXPECT_EQ(cut.substr(cut.size() - 12), " headline...");
  EXPECT_EQ(import_headline(std::string(120, 'x')), std::string(77, 'x') + "...");
  EXPECT_EQ(import_headline("  two\n lines\t "), "two lines");
  EXPECT_EQ(import_headline(std::string(80, 'y')), std::string(80, 'y'));
  EXPECT_EQ(import_headline("Snow ploughs will run from 4 a.m. on Elm Street and "
                            "the High Road.", 47),
            "Snow ploughs will run from 4 a.m. on Elm...");

  // No word is longer than the viewer's lines.
  std::string body = import_body("short " + std::string(80, 'w') + " end", "");
  EXPECT_EQ(body, "short " + std::string(35, 'w') + " " + std::string(35, 'w') +
                      " " + std::string(10, 'w') + " end");

  // A huge body is cut at a word and names the link.
  std::string huge;
  while (huge.size() < 100000) huge += "paragraph of words.\n\n";
  body = import_body(huge, "http://e.example/1");
  EXPECT_LT(body.size(), import_longest_text - 500);
  EXPECT_EQ(body.substr(body.size() - 49),
            "words. [...] The full article: http://e.example/1");
}

TEST(ImportText, FeedDates) {
  struct Case {
    const char* text;
    const char* utc;  // nullptr: not a date
  } cases[] = {
      {"Mon, 02 Jan 2006 15:04:05 -0700", "2006-01-02 22:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 GMT", "2006-01-02 15:04 UTC"},
      {"2 jan 06 15:04 EST", "2006-01-02 20:04 UTC"},
      {"Tue, 29 Feb 2024 23:59 +0100 (CET)", "2024-02-29 22:59 UTC"},
      {"2006-01-02T15:04:05Z", "2006-01-02 15:04 UTC"},
      {"2006-01-02T15:04:05.123+01:00", "2006-01-02 14:04 UTC"},
      {"2006-01-02t23:30:00-05:00", "2006-01-03 04:30 UTC"},
      {" 2006-01-02 ", "2006-01-02 00:00 UTC"},
      {"", nullptr},
      {"yesterday", nullptr},
      {"2006-02-30", nullptr},
      {"Mon, 02 Foo 2006 15:04:05 GMT", nullptr},
      {"Mon, 02 Jan 2006 25:04:05 GMT", nullptr},
      {"2006-01-02T15:04:05 Mars", nullptr},
  };
  for (const Case& c : cases) {
    int64_t seconds = 0;
    bool ok = import_parse_date(c.text, &seconds);
    EXPECT_EQ(ok, c.utc != nullptr) << c.text;
    if (ok && c.utc != nullptr) {
      EXPECT_EQ(import_format_date(seconds), c.utc) << c.text;
    }
  }
  int64_t day;
  EXPECT_TRUE(import_parse_day("2024-03-05", &day));
  EXPECT_EQ(import_format_date(day), "2024-03-05 00:00 UTC");
  EXPECT_FALSE(import_parse_day("2024-3-5", &day));
}

// ---------------------------------------------------------------------------
// Feeds to news files

TEST(Import, RssItemsBecomeArticlesNewestLast) {
  ScratchDir dir;
  ImportRun run = import({"--directory", dir.path(), feed("rss2.xml")});
  ASSERT_EQ(run.status, 0) << run.err;
  // No progress when not on a terminal (cron): the item with nothing in,
  // the headline longer than the door's list shows, and the summary.
  EXPECT_EQ(run.err, "gazette-tool import: " + feed("rss2.xml") +
                         ": item 8 has no title and no text; skipped\n"
                         "gazette-tool import: " +
                         feed("rss2.xml") +
                         ": 1 new headline is longer than the 47 characters "
                         "the door's headline list shows (the longest has "
                         "66; --headline-length 47 cuts at a word)\n"
                         "gazette-tool import: 1 feed: 1 read, 0 not "
                         "modified, 0 failed; articles: 6 new, 0 dropped, 6 "
                         "in the news\n");
  std::vector<Article> news = read_news(dir);
  // The door shows the last record first: the newest item. The second copy
  // of courier-104 is dropped; the undated item sits below the one above it
  // in the feed; the untitled one is headed by its text, the one without
  // text shows its title.
  EXPECT_EQ(headlines(news), (std::vector<std::string>{
                                 "Bake sale on Saturday",
                                 "Quiz night results",
                                 "Lost cat found on the roof of the bakery",
                                 "Snow ploughs will run from 4 a.m. on Elm "
                                 "Street and the High Road.",
                                 "Ice fishing derby: \"B\x81sum's\" crew wins - again",
                                 "Council approves the new library & caf\x82 wing",
                             }));
  ASSERT_EQ(news.size(), 6u);
  const std::string source = " - Millbrook Evening Courier\nid: ";
  struct Expect {
    const char* first_part;
    const char* body;
  } expect[] = {
      {"2024-03-01 08:00 UTC", "Bake sale on Saturday"},
      {"2024-03-02 20:00 UTC", "The Red Lions won quiz night with 48 points.\n\n"
                               "* Red Lions\n\n* The Owls"},
      {"undated", "Whiskers is home."},
      {"2024-03-03 12:00 UTC",
       "Snow ploughs will run from 4 a.m. on Elm Street and the High Road."},
      {"2024-03-04 14:15 UTC", "Se\xA4or \xA5\xA3\xA4" "ez held the 'record' for "
                               "three years ?.\nFrom Z\x81rich to L\xA2" "dz."},
      {"2024-03-05 18:30 UTC", "The town council voted 7-2 on Monday...\n\n"
                               "Work starts in \"spring\"."},
  };
  const char* ids[] = {"courier-099", "http://courier.millbrook.example/100", "courier-101",
                       "courier-102", "courier-103", "courier-104"};
  // Each body opens with where and when the story is from.
  const char* from[] = {
      "1 Mar 2024 08:00", "2 Mar 2024 20:00", "",
      "3 Mar 2024 12:00", "4 Mar 2024 14:15", "5 Mar 2024 18:30"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(news[i].first_part, expect[i].first_part + source + ids[i]);
    std::string line = std::string("Millbrook Evening Courier") +
                       (from[i][0] != '\0' ? ", " : "") + from[i];
    EXPECT_EQ(news[i].body, line + "\n\n" + expect[i].body) << news[i].headline;
  }
  // --no-from-line leaves it out.
  run = import({"--directory", dir.path(), "--replace", "--no-from-line",
                feed("rss2.xml")});
  ASSERT_EQ(run.status, 0) << run.err;
  news = read_news(dir);
  ASSERT_EQ(news.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(news[i].body, expect[i].body);
}

TEST(Import, RdfAtomAndLatin1FeedsMergeByDate) {
  ScratchDir dir;
  ImportRun run =
      import({"--directory", dir.path(), "--no-from-line", feed("atom.xml"),
              feed("empty.xml"), feed("latin1.xml"), feed("rss1.rdf")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Article> news = read_news(dir);
  EXPECT_EQ(headlines(news), (std::vector<std::string>{
                                 "Request line opens",
                                 "Schedule: 5 < 6 o'clock shows",
                                 "Transmitter upgrade done",
                                 "Rare moss on the old mill wheel",
                                 "Comet seen from the water tower",
                                 "Stra\xE1" "enfest am Sao-Joao-Platz",
                             }));
  ASSERT_EQ(news.size(), 6u);
  // Out-of-line Atom content falls back to the summary (HTML); xhtml
  // content keeps its paragraphs; Atom published wins over updated;
  // content:encoded wins over description; ISO-8859-1 is read as such.
  EXPECT_EQ(news[0].body, "Call 555-0199 weekdays.");
  EXPECT_EQ(news[1].first_part,
            "2024-01-19 23:00 UTC - Hill & Dale Radio\n"
            "id: tag:radio.hilldale.example,2024:2");
  EXPECT_EQ(news[2].body, "New antenna is up.\n\nRange doubled.");
  EXPECT_EQ(news[3].body, "A botanist from the county college found it.");
  EXPECT_EQ(news[4].first_part, "2024-02-11 05:40 UTC - Valley Science Notes\n"
                                "id: http://notes.valley.example/comet");
  EXPECT_EQ(news[5].first_part, "2024-06-01 08:00 UTC - K\x94lner Blatt\nid: blatt-1");
  EXPECT_EQ(news[5].body, "\xAB Preis f\x81r alle (c) 2024");
}

// --all-or-nothing: a feed that fails stops the whole import.
TEST(Import, FailedImportLeavesTheNewsAsItWas) {
  ScratchDir dir;
  ASSERT_EQ(import({"--directory", dir.path(), feed("rss1.rdf")}).status, 0);
  dir.write("page.html", "<html><body><p>not a feed</p></body></html>");
  const std::string idx = dir.read("gazette.idx"), dat = dir.read("gazette.dat");
  const std::vector<std::string> files = dir.list();
  struct Case {
    std::vector<std::string> feeds;
    std::string named;   // the feed the message names
    const char* reason;
    int status = 1;      // 3: a feed file missing or unreadable
  } cases[] = {
      {{feed("malformed.xml")}, feed("malformed.xml"),
       "malformed XML at line 3: Opening and ending tag mismatch"},
      {{feed("atom.xml"), feed("malformed.xml")}, feed("malformed.xml"),
       "malformed XML"},
      {{feed("laughs.xml")}, feed("laughs.xml"),
       "malformed XML at line 1: Detected an entity reference loop"},
      {{dir.file("missing.xml")}, dir.file("missing.xml"),
       "cannot open: No such file or directory", 3},
      {{feed("atom.xml"), dir.file("missing.xml")}, dir.file("missing.xml"),
       "cannot open", 3},
      {{dir.file("page.html")}, dir.file("page.html"),
       "not an RSS or Atom feed (its root element is <html>)"},
      {{feed("empty.xml")}, "", "the feeds hold no articles"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--directory", dir.path(), "--replace",
                                     "--all-or-nothing"};
    args.insert(args.end(), c.feeds.begin(), c.feeds.end());
    ImportRun run = import(args);
    EXPECT_EQ(run.status, c.status) << c.reason;
    EXPECT_NE(run.err.find(c.named + (c.named.empty() ? "" : ": ") + c.reason),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the news was left as it was"), std::string::npos);
    EXPECT_EQ(dir.read("gazette.idx"), idx) << c.reason;
    EXPECT_EQ(dir.read("gazette.dat"), dat) << c.reason;
    EXPECT_EQ(dir.list(), files) << c.reason;
  }
}

TEST(Import, ExternalEntitiesAreNeverRead) {
  ScratchDir dir;
  dir.write("secret.txt", "SECRET-MARKER-5521");
  std::string trap = source_path("tests/fixtures/feeds/xxe.xml");
  ScratchDir fixtures;
  {
    std::string text;
    FILE* f = fopen(trap.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int ch; (ch = fgetc(f)) != EOF;) text.push_back(static_cast<char>(ch));
    fclose(f);
    for (std::size_t at; (at = text.find("@SECRET@")) != std::string::npos;)
      text.replace(at, 8, dir.file("secret.txt"));
    fixtures.write("xxe.xml", text);
  }
  ImportRun run = import(
      {"--directory", dir.path(), "--no-from-line", fixtures.file("xxe.xml")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Article> news = read_news(dir);
  ASSERT_EQ(news.size(), 1u);
  // Entities declared inside the feed are fine; the file's never arrives.
  EXPECT_EQ(news[0].headline, "Hello & welcome to");
  EXPECT_EQ(news[0].body, "Before after");
  EXPECT_EQ(dir.read("gazette.dat").find("SECRET"), std::string::npos);
  for (const Article& a : news)
    EXPECT_EQ((a.headline + a.first_part + a.body).find("SECRET"),
              std::string::npos);
}

TEST(Import, AppendSkipsWhatIsThereAndHonoursMaxSinceKeep) {
  ScratchDir dir;
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--directory", dir.path(), "--append"});
    ImportRun r = import(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return headlines(read_news(dir));
  };
  // --append without news yet starts it.
  std::vector<std::string> two = {"Rare moss on the old mill wheel",
                                  "Comet seen from the water tower"};
  EXPECT_EQ(run({feed("rss1.rdf")}), two);
  // The same feed again adds nothing and leaves the files alone.
  std::string dat = dir.read("gazette.dat");
  EXPECT_EQ(run({feed("rss1.rdf")}), two);
  EXPECT_EQ(dir.read("gazette.dat"), dat);
  // New items go on top, --max takes the newest of the feed.
  std::vector<std::string> three = two;
  three.push_back("Transmitter upgrade done");
  EXPECT_EQ(run({"--max", "1", feed("atom.xml")}), three);
  // --since leaves out older items; items already there are skipped.
  std::vector<std::string> four = three;
  four.push_back("Schedule: 5 < 6 o'clock shows");
  EXPECT_EQ(run({"--since", "2024-01-19", feed("atom.xml")}), four);
  // --keep drops the oldest by date, not by place: the two from the RDF
  // feed are newer than those from the Atom feed added after them.
  EXPECT_EQ(run({"--keep", "3", feed("latin1.xml")}),
            (std::vector<std::string>{"Rare moss on the old mill wheel",
                                      "Comet seen from the water tower",
                                      "Stra\xE1" "enfest am Sao-Joao-Platz"}));
  // Without --append the news is rebuilt from the feeds alone.
  ImportRun rebuilt =
      import({"--directory", dir.path(), "--replace", feed("latin1.xml")});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(headlines(read_news(dir)),
            (std::vector<std::string>{"Stra\xE1" "enfest am Sao-Joao-Platz"}));
}

TEST(Import, LongItemsAndOverfullFeeds) {
  ScratchDir dir;
  std::string text = "<rss version=\"2.0\"><channel><title>Big</title>";
  std::string title, body;
  for (int i = 0; i < 30; ++i) title += "Longword" + std::to_string(i) + " ";
  for (int i = 0; i < 12000; ++i) body += "word" + std::to_string(i % 10) + " ";
  body += "http://" + std::string(200, 'u') + ".example/";
  text += "<item><title>" + title + "</title><link>http://long.example/1</link>"
          "<pubDate>Sun, 01 Sep 2024 12:00:00 GMT</pubDate>"
          "<description>" + body + "</description></item>";
  for (int i = 0; i < 1004; ++i)
    text += "<item><title>Small " + std::to_string(i) + "</title><guid>s" +
            std::to_string(i) + "</guid><description>Text " +
            std::to_string(i) + ".</description></item>";
  text += "</channel></rss>";
  dir.write("big.xml", text);
  ImportRun run = import({"--directory", dir.path(), dir.file("big.xml")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("only the first 1000 items are taken, 5 more ignored"),
            std::string::npos)
      << run.err;
  std::vector<Article> news = read_news(dir);
  ASSERT_EQ(news.size(), 1000u);
  const Article& longest = news.back();  // dated, so the newest
  EXPECT_LE(longest.headline.size(), 80u);
  EXPECT_EQ(longest.headline.substr(longest.headline.size() - 3), "...");
  EXPECT_EQ(longest.headline.find("Longword") , 0u);
  EXPECT_NE(longest.body.find("[...] The full article: http://long.example/1"),
            std::string::npos);
  std::size_t word = 0, widest = 0;
  for (char ch : longest.body) {
    word = (ch == ' ' || ch == '\n') ? 0 : word + 1;
    widest = std::max(widest, word);
  }
  EXPECT_LE(widest, import_longest_word);
  EXPECT_EQ(news.front().headline, "Small 998");  // undated: feed order kept

  // --max above the cap lifts it; what is still beyond is said.
  run = import({"--directory", dir.path(), "--replace", "--max", "1002",
                dir.file("big.xml")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("only the first 1002 items are taken, 3 more ignored "
                         "(--max takes more)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_news(dir).size(), 1002u);
  run = import({"--directory", dir.path(), "--replace", "--max", "2000",
                dir.file("big.xml")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("ignored"), std::string::npos) << run.err;
  EXPECT_EQ(read_news(dir).size(), 1005u);
}

// ---------------------------------------------------------------------------
// Fetching

namespace {

using Reply = HttpTestServer::Reply;

constexpr const char* rss_type = "application/rss+xml";

// A loopback port nobody listens on.
int closed_port() {
  int port = 0;
  int fd = listen_on_loopback(1, &port);
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace

TEST(Import, FetchesFeedsOverHttp) {
  ScratchDir dir;
  std::string rss;
  {
    FILE* f = fopen(feed("rss2.xml").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int ch; (ch = fgetc(f)) != EOF;) rss.push_back(static_cast<char>(ch));
    fclose(f);
  }
  HttpTestServer server;
  server.add("/feed.xml", Reply::ok(rss_type, rss));
  server.add("/moved", Reply::redirect("/feed.xml"));
  server.add("/loop", Reply::redirect("/loop", "302 Found"));
  server.add("/to-file", Reply::redirect("file:///etc/passwd", "302 Found"));
  server.add("/page", Reply::ok("text/html", "<html><p>hi</p></html>"));
  server.add("/broken", Reply::failure("500 Internal Server Error", "oops"));
  server.add("/silent", Reply::never());
  server.add("/huge", Reply::endless("", 12u << 20));  // no length given
  server.add("/huge-declared", Reply::declared(12u << 20));
  ImportRun ok = import({"--directory", dir.path(), "--timeout", "5", server.url("/moved")});
  ASSERT_EQ(ok.status, 0) << ok.err;
  std::vector<Article> news = read_news(dir);
  ASSERT_EQ(news.size(), 6u);
  EXPECT_EQ(news.back().headline, "Council approves the new library & caf\x82 wing");
  const std::string idx = dir.read("gazette.idx");
  // Polite: the tool and its version named, compressed transfer welcome,
  // feed types first.
  std::vector<std::string> heads = server.heads("/feed.xml");
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_NE(heads[0].find("\r\nUser-Agent: gazette-tool/" GAZETTE_VERSION "\r\n"),
            std::string::npos) << heads[0];
  EXPECT_NE(heads[0].find("\r\nAccept-Encoding: "), std::string::npos)
      << heads[0];
  EXPECT_NE(heads[0].find("\r\nAccept: application/rss+xml, "), std::string::npos)
      << heads[0];
  // A gzip answer is decoded on the way.
  {
    ScratchDir packed;
    server.add("/packed.xml",
               Reply::encoded(rss_type,
                              run_command("gzip -c " +
                                          shell_quoted(feed("rss2.xml"))),
                              "gzip"));
    ImportRun gz = import({"--directory", packed.path(), "--quiet",
                           server.url("/packed.xml")});
    ASSERT_EQ(gz.status, 0) << gz.err;
    EXPECT_EQ(packed.read("gazette.dat"), dir.read("gazette.dat"));
  }

  struct Case {
    std::string url;
    const char* reason;
  } cases[] = {
      {server.url("/missing"), "HTTP status 404"},
      {server.url("/broken"), "HTTP status 500"},
      {server.url("/loop"), "more than 5 redirects"},
      {server.url("/to-file"), "only http and https addresses are fetched"},
      {server.url("/silent"), "timed out after 1 s"},
      {server.url("/huge"), "larger than 10 MiB"},
      {server.url("/huge-declared"), "larger than 10 MiB"},
      {server.url("/page"), "not an RSS or Atom feed"},
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/", "cannot connect"},
      {"http://no-such-host.invalid/feed", "cannot resolve host"},
  };
  for (const Case& c : cases) {
    ImportRun run = import({"--directory", dir.path(), "--replace", "--timeout",
                            "1", server.url("/feed.xml"), c.url});
    // The failed feed is named with its reason; the other is written.
    EXPECT_EQ(run.status, 4) << c.url;
    std::size_t named = run.err.find(c.url + ": " + c.reason);
    EXPECT_NE(named, std::string::npos) << c.url << "\n" << run.err;
    EXPECT_NE(run.err.find("; its articles stay as they were\n", named),
              std::string::npos)
        << run.err;
    EXPECT_EQ(dir.read("gazette.idx"), idx) << c.url;
  }
}

// ---------------------------------------------------------------------------
// The command line

TEST(Import, UsageErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{}, 2, "no feed given"},
      {{"--bogus", "f.xml"}, 2, "unknown option --bogus"},
      {{"f.xml", "--directory"}, 2, "--directory needs a value"},
      {{"--max", "0", "f.xml"}, 2, "--max wants a whole number above 0"},
      {{"--keep=x", "f.xml"}, 2, "--keep wants a whole number above 0"},
      {{"--since", "2024-13-01", "f.xml"}, 2, "--since wants a date as YYYY-MM-DD"},
      {{"--timeout", "99999", "f.xml"}, 2, "--timeout is at most 3600 seconds"},
      {{"--headline-length=19", "f.xml"}, 2, "--headline-length is 20 to 80"},
      {{"--directory", "/nonexistent/dir", "f.xml"}, 3, "/nonexistent/dir is not a directory"},
  };
  for (const Case& c : cases) {
    ImportRun run = import(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  ImportRun help = import({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: gazette-tool import"), std::string::npos);
  EXPECT_NE(help.out.find("0 * * * *  /usr/local/bin/gazette-tool import"),
            std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0 done"), std::string::npos);
}

TEST(Import, ProgressOnlyOnATerminal) {
  ScratchDir dir;
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* err = fdopen(slave, "w");
  std::string rss1 = feed("rss1.rdf"), word = "import", option = "--directory",
              where = dir.path();
  char* argv[] = {word.data(), option.data(), where.data(), rss1.data(), nullptr};
  EXPECT_EQ(import_run(4, argv, stdout, err), 0);
  fclose(err);
  std::string shown;
  char buffer[4096];
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<std::size_t>(n));
  close(master);
  EXPECT_NE(shown.find("[1/1] reading " + rss1), std::string::npos) << shown;
  EXPECT_NE(shown.find("gazette-tool import: 1 feed: 1 read, 0 not modified, "
                       "0 failed; articles: 2 new, 0 dropped, 2 in the news"),
            std::string::npos)
      << shown;
}

// ---------------------------------------------------------------------------
// Runs that repeat, as from cron

// --keep keeps the newest by item date, on every run; what it dropped stays
// out while the feed carries it, so the same run twice changes nothing.
TEST(Import, KeepByDateIsStableAcrossRuns) {
  ScratchDir dir;
  // Dates out of feed order: the item of 01-02 18:00 must not outlive the
  // two of 01-03; the undated one is older than any dated.
  std::vector<Item> items = {
      {"Tue noon", "t12", "2024-01-03T12:00:00Z"},
      {"Mon evening", "m18", "2024-01-02T18:00:00Z"},
      {"Wed morning", "w08", "2024-01-04T08:00:00Z"},
      {"No date", "u", ""},
      {"Tue morning", "t08", "2024-01-03T08:00:00Z"},
      {"Sun", "s10", "2024-01-01T10:00:00Z"},
  };
  dir.write("feed.xml", rss_feed("Town", items));
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--directory", dir.path(), "--append"});
    args.push_back(dir.file("feed.xml"));
    ImportRun r = import(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  };
  ImportRun first = run({"--keep", "3"});
  EXPECT_EQ(first.err,
            "gazette-tool import: --keep 3 dropped the 3 oldest articles from "
            "feeds; the oldest kept is \"Tue morning\" (2024-01-03 08:00 UTC "
            "- Town)\n" + summary(1, 1, 0, 0, 3, 3, 3));
  const std::vector<std::string> kept = {"Tue morning", "Tue noon",
                                         "Wed morning"};
  EXPECT_EQ(headlines(read_news(dir)), kept);
  const std::string idx = dir.read("gazette.idx"), dat = dir.read("gazette.dat");
  for (int again = 0; again < 2; ++again) {
    ImportRun r = run({"--keep", "3"});
    EXPECT_EQ(r.err, summary(1, 1, 0, 0, 0, 0, 3)) << "nothing said dropped";
    EXPECT_EQ(dir.read("gazette.idx"), idx);
    EXPECT_EQ(dir.read("gazette.dat"), dat);
  }
  // Rebuilt from the feed (no --append), the same run twice gives the same
  // files too.
  {
    ScratchDir rebuilt;
    std::string before;
    for (int again = 0; again < 2; ++again) {
      ImportRun r = import({"--directory", rebuilt.path(), "--replace",
                            "--keep", "3", dir.file("feed.xml")});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(headlines(read_news(rebuilt)), kept);
      std::string files = rebuilt.read("gazette.idx") + rebuilt.read("gazette.dat");
      if (again == 1) {
        EXPECT_EQ(files, before);
      }
      before = files;
    }
  }
  // Without the state file the dropped items come back and go again in the
  // same run: the news stays as it was.
  ASSERT_EQ(unlink(dir.file("gazette-import.state").c_str()), 0);
  ImportRun lost = run({"--keep", "3"});
  EXPECT_NE(lost.err.find("dropped the 3 oldest"), std::string::npos);
  EXPECT_EQ(dir.read("gazette.idx"), idx);
  EXPECT_EQ(dir.read("gazette.dat"), dat);

  // A new item goes on top and the oldest goes.
  items.insert(items.begin(), {"Thu", "th", "2024-01-05T09:00:00Z"});
  dir.write("feed.xml", rss_feed("Town", items));
  ImportRun newer = run({"--keep", "3"});
  EXPECT_EQ(newer.err,
            "gazette-tool import: --keep 3 dropped the 1 oldest article from "
            "feeds; the oldest kept is \"Tue noon\" (2024-01-03 12:00 UTC - "
            "Town)\n" + summary(1, 1, 0, 0, 1, 1, 3));
  EXPECT_EQ(headlines(read_news(dir)),
            (std::vector<std::string>{"Tue noon", "Wed morning", "Thu"}));
  // An item dropped before comes back once it is among the newest: here
  // when more are kept; the undated one stays out.
  run({"--keep", "5"});
  EXPECT_EQ(headlines(read_news(dir)),
            (std::vector<std::string>{"Tue noon", "Wed morning", "Thu",
                                      "Mon evening", "Tue morning"}));
  // Nothing new, fewer kept: applied all the same.
  ImportRun fewer = run({"--keep", "2"});
  EXPECT_NE(fewer.err.find("dropped the 3 oldest"), std::string::npos);
  EXPECT_EQ(headlines(read_news(dir)),
            (std::vector<std::string>{"Wed morning", "Thu"}));
}

// Undated items are older than any dated one, and among themselves in feed
// order (the first is the newest).
TEST(Import, KeepUndatedItemsInFeedOrder) {
  ScratchDir dir;
  std::vector<Item> items = {{"A", "a", ""}, {"B", "b", ""}, {"C", "c", ""},
                             {"D", "d", ""}};
  auto run = [&] {
    dir.write("feed.xml", rss_feed("Undated", items));
    ImportRun r = import({"--directory", dir.path(), "--append", "--keep",
                          "2", dir.file("feed.xml")});
    EXPECT_EQ(r.status, 0) << r.err;
    return headlines(read_news(dir));
  };
  EXPECT_EQ(run(), (std::vector<std::string>{"B", "A"}));
  const std::string dat = dir.read("gazette.dat");
  EXPECT_EQ(run(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(dir.read("gazette.dat"), dat);
  items.insert(items.begin(), {"Z", "z", ""});
  EXPECT_EQ(run(), (std::vector<std::string>{"A", "Z"}));
  items.push_back({"Dated", "x", "2001-01-01T00:00:00Z"});
  EXPECT_EQ(run(), (std::vector<std::string>{"Z", "Dated"}));
}

// One feed that fails keeps its articles; the others update, the run says
// which failed and why, and ends with status 4. With --append and without
// (where the state file tells which articles were the failed feed's).
TEST(Import, OneDeadFeedNeverBlocksTheRest) {
  struct Failure {
    Reply reply;
    const char* reason;
  } failures[] = {
      {Reply::failure("500 Internal Server Error"), "HTTP status 500"},
      // Not Modified to a request that named no version is no answer.
      {Reply::failure("304 Not Modified", ""), "HTTP status 304"},
      {Reply::never(), "timed out after 1 s"},
      {Reply::ok("text/xml", "<rss><channel><item>cut off"),
       "malformed XML"},  // a page that is no feed
  };
  for (bool append : {true, false}) {
    for (const Failure& failure : failures) {
      SCOPED_TRACE(std::string(append ? "--append, " : "") + failure.reason);
      ScratchDir dir;
      HttpTestServer server;
      server.add("/a.xml",
                 Reply::ok(rss_type, rss_feed("Alpha", {{"A1", "a1",
                                                         "2024-01-01T10:00:00Z"}})));
      server.add("/b.xml",
                 Reply::ok(rss_type, rss_feed("Bravo", {{"B1", "b1",
                                                         "2024-01-01T11:00:00Z"}})));
      server.add("/c.xml",
                 Reply::ok(rss_type,
                           rss_feed("Charlie", {{"C1", "c1", "2024-01-01T12:00:00Z"},
                                                {"C0", "c0", "2024-01-01T09:00:00Z"}})));
      std::vector<std::string> args = {"--directory", dir.path(), "--timeout", "1"};
      args.push_back(append ? "--append" : "--replace");
      for (const char* path : {"/a.xml", "/b.xml", "/c.xml"})
        args.push_back(server.url(path));
      ImportRun first = import(args);
      ASSERT_EQ(first.status, 0) << first.err;

      server.add("/a.xml",
                 Reply::ok(rss_type,
                           rss_feed("Alpha", {{"A2", "a2", "2024-01-02T10:00:00Z"},
                                              {"A1", "a1", "2024-01-01T10:00:00Z"}})));
      server.add("/b.xml",
                 Reply::ok(rss_type, rss_feed("Bravo", {{"B2", "b2",
                                                         "2024-01-02T11:00:00Z"}})));
      server.add("/c.xml", failure.reply);
      ImportRun second = import(args);
      EXPECT_EQ(second.status, 4);
      const std::string named = server.url("/c.xml") + ": " + failure.reason;
      EXPECT_EQ(second.err.find("gazette-tool import: " + named), 0u) << second.err;
      EXPECT_NE(second.err.find("; its articles stay as they were\n"),
                std::string::npos) << second.err;
      // Without --append B1 went with its feed's rebuild.
      std::vector<std::string> expect =
          append ? std::vector<std::string>{"C0", "A1", "B1", "C1", "A2", "B2"}
                 : std::vector<std::string>{"C0", "C1", "A1", "A2", "B2"};
      EXPECT_EQ(headlines(read_news(dir)), expect);
      EXPECT_NE(second.err.find(summary(3, 2, 0, 1, 2, 0, expect.size(),
                                        append ? "" : dir.path())),
                std::string::npos)
          << second.err;
    }
  }
}

// An item already in the news that its feed corrects (same guid; another
// text, title or a later date) replaces its article in place, with and
// without --append; the run after that, conditional (304) or whole, leaves
// the files as they are. An item only dated earlier is no correction.
TEST(Import, CorrectedItemReplacesItsArticle) {
  struct Version {
    const char* title;
    const char* date;
    const char* text;
  };
  struct Case {
    const char* name;
    Version corrected;
    bool updated;
  } cases[] = {
      {"text", {"Ferry", "2024-01-01T10:00:00Z", "Leaves at ten."}, true},
      {"title",
       {"Ferry late", "2024-01-01T10:00:00Z", "Leaves at nine."},
       true},
      {"later date",
       {"Ferry", "2024-01-01T11:30:00Z", "Leaves at nine."},
       true},
      {"earlier date",
       {"Ferry", "2024-01-01T08:00:00Z", "Leaves at nine."},
       false},
  };
  auto feed_of = [](const Version& v) {
    return std::string("<rss version=\"2.0\"><channel><title>Town</title>") +
           "<item><title>" + v.title + "</title><guid>ferry</guid><pubDate>" +
           v.date + "</pubDate><description>" + v.text +
           "</description></item><item><title>Market</title><guid>market"
           "</guid><pubDate>2024-01-01T09:00:00Z</pubDate><description>Open."
           "</description></item></channel></rss>";
  };
  const Version first = {"Ferry", "2024-01-01T10:00:00Z", "Leaves at nine."};
  for (const Case& c : cases)
    for (bool append : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (append ? ", --append" : ", rebuilt"));
      ScratchDir dir;
      HttpTestServer server;
      std::vector<std::string> args = {"--directory", dir.path()};
      args.push_back(append ? "--append" : "--replace");
      args.push_back(server.url("/feed.xml"));
      server.add("/feed.xml",
                 Reply::validated(rss_type, feed_of(first), "\"1\"", ""));
      ASSERT_EQ(import(args).status, 0);
      const std::string first_idx = dir.read("gazette.idx"),
                        first_dat = dir.read("gazette.dat");

      server.add("/feed.xml",
                 Reply::validated(rss_type, feed_of(c.corrected), "\"2\"", ""));
      ImportRun corrected = import(args);
      EXPECT_EQ(corrected.status, 0) << corrected.err;
      EXPECT_NE(
          corrected.err.find(c.updated ? "articles: 0 new, 1 updated, 0 "
                                         "dropped, 2 in the news"
                                       : "articles: 0 new, 0 dropped, 2 in "
                                         "the news"),
          std::string::npos)
          << corrected.err;
      // The news is what the corrected feed makes (an item dated earlier
      // alone is left with --append): the item's article once, in its place
      // by the item's date, the old version gone.
      ScratchDir fresh;
      fresh.write("feed.xml", feed_of(c.corrected));
      ASSERT_EQ(
          import({"--directory", fresh.path(), fresh.file("feed.xml")}).status,
          0);
      const bool as_corrected = c.updated || !append;
      if (as_corrected) {
        EXPECT_EQ(headlines(read_news(dir)), headlines(read_news(fresh)));
      }
      EXPECT_EQ(dir.read("gazette.idx"),
                as_corrected ? fresh.read("gazette.idx") : first_idx);
      EXPECT_EQ(dir.read("gazette.dat"),
                as_corrected ? fresh.read("gazette.dat") : first_dat);

      // Unchanged: asked for a change (304), then fetched whole.
      const std::string idx = dir.read("gazette.idx"),
                        dat = dir.read("gazette.dat");
      ImportRun same = import(args);
      EXPECT_NE(same.err.find("1 not modified"), std::string::npos) << same.err;
      EXPECT_NE(server.heads("/feed.xml")[2].find("If-None-Match: \"2\""),
                std::string::npos);
      server.add("/feed.xml", Reply::ok(rss_type, feed_of(c.corrected)));
      ImportRun whole = import(args);
      EXPECT_NE(whole.err.find("articles: 0 new, 0 dropped, 2 in the news"),
                std::string::npos)
          << whole.err;
      EXPECT_EQ(dir.read("gazette.idx"), idx);
      EXPECT_EQ(dir.read("gazette.dat"), dat);
    }
}

// The second run asks only for a change (If-None-Match, If-Modified-Since
// from the first answer); 304 Not Modified keeps the feed's articles and
// changes nothing. Another writer's change to the news, or other options,
// make the next request unconditional.
TEST(Import, ConditionalRequestsAndNotModified) {
  const std::string modified = "Sat, 02 Jan 2027 10:00:00 GMT";
  for (bool append : {true, false}) {
    SCOPED_TRACE(append ? "--append" : "rebuilt");
    ScratchDir dir;
    HttpTestServer server;
    server.add("/feed.xml",
               Reply::validated(
                   rss_type,
                   rss_feed("Town", {{"One", "1", "2024-01-01T10:00:00Z"},
                                     {"Two", "2", "2024-01-01T09:00:00Z"}}),
                   "\"v1\"", modified));
    std::vector<std::string> args = {"--directory", dir.path()};
    args.push_back(append ? "--append" : "--replace");
    args.push_back(server.url("/feed.xml"));
    ImportRun first = import(args);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string idx = dir.read("gazette.idx"), dat = dir.read("gazette.dat");
    std::string state = dir.read("gazette-import.state");
    EXPECT_NE(state.find("\nfeed " + server.url("/feed.xml") + "\noptions "),
              std::string::npos) << state;
    EXPECT_NE(state.find("\netag \"v1\"\nmodified " + modified + "\nhas "),
              std::string::npos) << state;

    ImportRun second = import(args);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, summary(1, 0, 1, 0, 0, 0, 2));
    EXPECT_EQ(dir.read("gazette.idx"), idx);
    EXPECT_EQ(dir.read("gazette.dat"), dat);
    std::vector<std::string> heads = server.heads("/feed.xml");
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].find("If-None-Match"), std::string::npos) << heads[0];
    EXPECT_EQ(heads[0].find("If-Modified-Since"), std::string::npos) << heads[0];
    EXPECT_NE(heads[1].find("\r\nIf-None-Match: \"v1\"\r\n"), std::string::npos)
        << heads[1];
    EXPECT_NE(heads[1].find("\r\nIf-Modified-Since: " + modified + "\r\n"),
              std::string::npos) << heads[1];

    // A change comes whole.
    server.add("/feed.xml",
               Reply::validated(
                   rss_type,
                   rss_feed("Town", {{"Three", "3", "2024-01-02T10:00:00Z"},
                                     {"One", "1", "2024-01-01T10:00:00Z"},
                                     {"Two", "2", "2024-01-01T09:00:00Z"}}),
                   "\"v2\"", "Sun, 03 Jan 2027 10:00:00 GMT"));
    ImportRun third = import(args);
    EXPECT_EQ(third.err,
              summary(1, 1, 0, 0, 1, 0, 3, append ? "" : dir.path()));
    EXPECT_EQ(headlines(read_news(dir)),
              (std::vector<std::string>{"Two", "One", "Three"}));
    EXPECT_NE(server.heads("/feed.xml")[2].find("If-None-Match: \"v1\""),
              std::string::npos);

    // Another writer (as pack does) replaced the news: the next request is
    // unconditional, so no feed's articles can go missing.
    {
      std::vector<Article> news;
      std::string err;
      ASSERT_TRUE(::read_news(dir.path(), &news, &err)) << err;
      news.push_back(Article{"By hand", "Sun 03 Jan 2027 - Board", "Body.",
                             article_mark_packed, ""});
      ASSERT_TRUE(write_news_files(dir.path(), news, &err)) << err;
    }
    ImportRun fourth = import(args);
    EXPECT_EQ(fourth.status, 0) << fourth.err;
    EXPECT_EQ(server.heads("/feed.xml")[3].find("If-None-Match"),
              std::string::npos);
    // Other options for the feed: unconditional too.
    std::vector<std::string> other = args;
    other.insert(other.begin(), {"--max", "2"});
    import(other);
    EXPECT_EQ(server.heads("/feed.xml")[4].find("If-None-Match"),
              std::string::npos);
    import(other);
    EXPECT_NE(server.heads("/feed.xml")[5].find("If-None-Match: \"v2\""),
              std::string::npos);

    // Another writer replaced the news between the fetch and the lock (as
    // if: the state names the new index), and a 304 came: the feed's
    // articles are missing, so its next request is whole and brings them
    // back.
    {
      std::string err;
      ASSERT_TRUE(write_news_files(
          dir.path(),
          {Article{"By hand", "Sun 03 Jan 2027 - Board", "Body.",
                   article_mark_packed, "", -1}},
          &err)) << err;
      std::string text = dir.read("gazette-import.state");
      std::size_t at = text.find("\nnews ") + 6;
      char hash[17];
      snprintf(hash, sizeof hash, "%016llx",
               static_cast<unsigned long long>(import_news_fingerprint(dir.path())));
      text.replace(at, 16, hash);
      dir.write("gazette-import.state", text);
    }
    import(other);
    EXPECT_NE(server.heads("/feed.xml")[6].find("If-None-Match"),
              std::string::npos);
    ImportRun whole = import(other);
    EXPECT_EQ(server.heads("/feed.xml")[7].find("If-None-Match"),
              std::string::npos);
    EXPECT_EQ(whole.status, 0) << whole.err;
    std::vector<std::string> back = headlines(read_news(dir));
    EXPECT_NE(std::find(back.begin(), back.end(), "Three"), back.end());
  }
}

// The index fingerprint of bytes handed over in pieces is that of the
// whole, however the pieces fall on its 32-byte blocks; a byte changed
// anywhere changes it.
TEST(ImportState, IndexFingerprintInPieces) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
  const auto whole = [](std::string_view b) {
    return import_index_fingerprint(
        {reinterpret_cast<const unsigned char*>(b.data()), b.size()});
  };
  const uint64_t expect = whole(bytes);
  for (std::size_t piece : {1, 5, 31, 32, 33, 93, 999}) {
    ImportIndexHash hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      hash.add(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(hash.finish(), expect) << piece;
  }
  for (std::size_t at : {0, 31, 32, 990, 999}) {
    std::string changed = bytes;
    changed[at] ^= 1;
    EXPECT_NE(whole(changed), expect) << at;
  }
  EXPECT_NE(whole(std::string_view(bytes).substr(0, 999)), expect);
}

// A state holds any bytes in a feed's location and validators: written and
// parsed again it is the same, bytes a line cannot hold included; a
// version 1 file, written before they were escaped, reads as it is.
TEST(ImportState, AnyBytesRoundTrip) {
  const std::string odd[] = {
      std::string("a\0b", 3),    // NUL
      "etag\r",                  // CR, as a server's header may end
      "two\nlines",              // LF
      "\x01\x1b[2J\x7f",         // other control bytes, DEL
      "back\\slash \\x41 \\x4",  // backslashes, one like an escape
      "caf\xc3\xa9 \xff",        // UTF-8 and a byte that is not
      " spaced ",                // blanks at either end
  };
  ImportState state;
  int n = 0;
  for (const std::string& text : odd) {
    FeedState& feed = state.feeds["https://example.org/" + text];
    feed.etag = text;
    feed.last_modified = text + "!";
    feed.failing_since = 1798963200 + n;
    feed.failing_runs = 12;
    feed.failing_told = 1798963200 + 2 * n++;
  }
  state.feeds[std::string("/news/\0feed.xml", 16)].has = {1, 2};
  const std::string text = import_state_text(state);
  ImportState again;
  ASSERT_TRUE(import_parse_state(text, &again));
  ASSERT_EQ(again.feeds.size(), state.feeds.size());
  for (const auto& [location, feed] : state.feeds) {
    SCOPED_TRACE(location);
    ASSERT_EQ(again.feeds.count(location), 1u);
    const FeedState& back = again.feeds.at(location);
    EXPECT_EQ(back.etag, feed.etag);
    EXPECT_EQ(back.last_modified, feed.last_modified);
    EXPECT_EQ(back.failing_since, feed.failing_since);
    EXPECT_EQ(back.failing_runs, feed.failing_runs);
    EXPECT_EQ(back.failing_told, feed.failing_told);
    EXPECT_EQ(back.has, feed.has);
  }
  EXPECT_EQ(import_state_text(again), text);

  // Inputs whose state once came back otherwise (the fuzz target's check):
  // a version 1 ETag with a CR, one with a backslash, a location with one.
  const std::string older[] = {
      "gazette-import-state 1\nfeed f\netag a\r\n",
      "gazette-import-state 1\nfeed f\netag W/\"a\\x41\"\n",
      "gazette-import-state 1\nfeed c:\\x0a\nhas 0000000000000001\n",
  };
  const std::string as_read[][2] = {
      {"f", "a\r"}, {"f", "W/\"a\\x41\""}, {"c:\\x0a", ""}};
  for (std::size_t i = 0; i < std::size(older); ++i) {
    SCOPED_TRACE(older[i]);
    ImportState old;
    ASSERT_TRUE(import_parse_state(older[i], &old));
    ASSERT_EQ(old.feeds.count(as_read[i][0]), 1u);
    EXPECT_EQ(old.feeds[as_read[i][0]].etag, as_read[i][1]);
    std::string written = import_state_text(old);
    ImportState back;
    ASSERT_TRUE(import_parse_state(written, &back));
    EXPECT_EQ(import_state_text(back), written);
    EXPECT_EQ(back.feeds[as_read[i][0]].etag, as_read[i][1]);
  }
}

// A state written before the articles were recorded (its "news" the older
// kind of fingerprint, no "articles" lines) still makes the next request
// conditional; that run records the articles.
TEST(Import, AnOlderStateStillAsksOnlyForAChange) {
  ScratchDir dir;
  HttpTestServer server;
  server.add("/feed.xml",
             Reply::validated(
                 rss_type,
                 rss_feed("Town", {{"One", "1", "2024-01-01T10:00:00Z"},
                                   {"Two", "2", "2024-01-01T09:00:00Z"}}),
                 "\"v1\"", ""));
  const std::vector<std::string> args = {"--directory", dir.path(), "--append",
                                         server.url("/feed.xml")};
  ASSERT_EQ(import(args).status, 0);
  const std::string idx = dir.read("gazette.idx"), dat = dir.read("gazette.dat");
  std::string older;
  {
    std::string text = dir.read("gazette-import.state");
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
      std::string line = text.substr(at, end - at);
      at = end;
      if (line.starts_with("article")) continue;
      if (line.starts_with("news ")) {
        char hash[32];
        snprintf(hash, sizeof hash, "news %016llx\n",
                 static_cast<unsigned long long>(
                     import_legacy_news_fingerprint(dir.path())));
        line = hash;
      }
      older += line;
    }
  }
  ASSERT_EQ(older.find("\narticle"), std::string::npos);
  dir.write("gazette-import.state", older);
  for (int run = 0; run < 2; ++run) {
    ImportRun r = import(args);
    EXPECT_EQ(r.err, summary(1, 0, 1, 0, 0, 0, 2));
    std::vector<std::string> heads = server.heads("/feed.xml");
    ASSERT_EQ(heads.size(), 2u + run);
    EXPECT_NE(heads.back().find("\r\nIf-None-Match: \"v1\"\r\n"),
              std::string::npos) << heads.back();
    EXPECT_EQ(dir.read("gazette.idx"), idx);
    EXPECT_EQ(dir.read("gazette.dat"), dat);
    EXPECT_NE(dir.read("gazette-import.state").find("\narticles "),
              std::string::npos);
  }
}

// A feed list and an OPML file name the same feeds as the command line and
// give the same news; a list line's options apply to its feed alone.
TEST(Import, FeedListsAndOpml) {
  auto news_of = [](const std::vector<std::string>& args, ScratchDir* dir) {
    std::vector<std::string> all = {"--directory", dir->path(), "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    ImportRun r = import(all);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return dir->read("gazette.idx") + dir->read("gazette.dat");
  };
  ScratchDir lists, by_argv;
  const std::string expect = news_of({feed("rss1.rdf"), feed("atom.xml")}, &by_argv);
  // As a Windows editor may save it: a byte order mark, CR LF.
  lists.write("feeds.txt", "\xEF\xBB\xBF# the board's feeds\r\n\r\n" +
                               feed("rss1.rdf") + "\r\n   " + feed("atom.xml") +
                               "   # the radio\r\n");
  // Relative to the list's own directory; the comment needs its blank.
  std::filesystem::create_directory(lists.file("sub"));
  std::filesystem::copy_file(feed("atom.xml"), lists.file("sub/radio#1.xml"));
  lists.write("relative.txt", feed("rss1.rdf") + "\nsub/radio#1.xml\n");
  lists.write("feeds.opml",
              "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head><title>"
              "Mine</title></head><body>\n<outline text=\"News\">\n"
              "  <outline type=\"rss\" text=\"Notes\" xmlUrl=\"" + feed("rss1.rdf") +
              "\"/>\n</outline>\n<outline text=\"Radio\" xmlUrl=\"" +
              feed("atom.xml") + "\"/>\n<outline text=\"no feed\"/>\n</body></opml>\n");
  for (const char* list : {"feeds.txt", "feeds.opml"}) {
    ScratchDir dir;
    EXPECT_EQ(news_of({"--feeds", lists.file(list)}, &dir), expect) << list;
  }
  {
    ScratchDir dir;
    std::string got = news_of({"--feeds", lists.file("relative.txt")}, &dir);
    EXPECT_EQ(headlines(read_news(dir)), headlines(read_news(by_argv)));
  }

  // Options for one feed: its own --max, --since, --headline-length,
  // --keep and the name its articles give as their source.
  lists.write("options.txt",
              feed("atom.xml") + " --max 1 --name \"Hill Radio\"\n" +
              feed("rss1.rdf") + " --headline-length=20\n" +
              feed("rss2.xml") + " --keep 2 --since 2024-03-02\n");
  ScratchDir dir;
  ImportRun r = import({"--directory", dir.path(), "--append", "--feeds",
                        lists.file("options.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Article> news = read_news(dir);
  EXPECT_EQ(headlines(news),
            (std::vector<std::string>{"Transmitter upgrade done",
                                      "Rare moss on the...",
                                      "Comet seen from...",
                                      "Ice fishing derby: \"B\x81sum's\" crew wins - again",
                                      "Council approves the new library & caf\x82 wing"}));
  EXPECT_EQ(news[0].first_part,
            "2024-01-20 10:00 UTC - Hill Radio\nid: tag:radio.hilldale.example,2024:1");
  EXPECT_NE(r.err.find(feed("rss2.xml") + ": --keep 2 dropped the 3 oldest "
                       "articles of this feed; the oldest kept is \"Ice"),
            std::string::npos) << r.err;

  struct Bad {
    const char* text;
    int status;
    const char* message;
  } bad[] = {
      {"f.xml --bogus 1\n", 2, "options.txt:1: unknown option --bogus"},
      {"# one\nf.xml --keep\n", 2, "options.txt:2: --keep needs a value"},
      {"f.xml --keep 0\n", 2, "options.txt:1: --keep wants a whole number above 0"},
      {"f.xml --headline-length 90\n", 2, "--headline-length is 20 to 80"},
      {"f.xml --since 2024-02-30\n", 2, "--since wants a date as YYYY-MM-DD"},
      {"f.xml g.xml\n", 2, "options.txt:1: one feed a line; \"g.xml\" is not an option"},
      {"f.xml --name \"open\n", 2, "options.txt:1: no closing \""},
      {"--max 3 f.xml\n", 2, "a line starts with the feed's address or path"},
      {"# nothing\n\n", 2, "options.txt lists no feed"},
      {"<rss/>", 2, "options.txt: not an OPML file (its root element is <rss>)"},
  };
  for (const Bad& b : bad) {
    lists.write("options.txt", b.text);
    ImportRun run = import({"--directory", dir.path(), "--feeds", lists.file("options.txt")});
    EXPECT_EQ(run.status, b.status) << b.text;
    EXPECT_NE(run.err.find(b.message), std::string::npos) << run.err;
  }
  // The sample list the README starts from reads as it says.
  std::vector<FeedEntry> sample;
  std::string err;
  bool unreadable;
  ASSERT_TRUE(import_read_feed_list(source_path("samples/feeds.txt"), &sample,
                                    &err, &unreadable)) << err;
  ASSERT_EQ(sample.size(), 4u);
  EXPECT_EQ(sample[1].location, "https://radio.example.net/feed.atom");
  EXPECT_EQ(sample[1].options.keep, 20u);
  EXPECT_EQ(sample[1].options.name, "Hill Radio");
  EXPECT_FALSE(sample[1].options.full_text);
  EXPECT_TRUE(sample[3].options.full_text);

  ImportRun missing = import({"--directory", dir.path(), "--feeds", lists.file("none.txt")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("cannot read the feed list " + lists.file("none.txt") +
                             ": No such file or directory"),
            std::string::npos) << missing.err;
}

// A feed list line may name an OPML list of feeds, a file by its ".opml"
// name or an address by its <opml> root: its feeds are read as --feeds
// reads them, with the line's options. An OPML address names no file
// here; when it cannot be fetched, the articles of its feeds stay.
TEST(Import, FeedListLineNamesAnOpmlList) {
  HttpTestServer server;
  server.add("/radio.xml",
             Reply::ok(rss_type, rss_feed("Radio", {{"Mast up", "r1", ""}})));
  server.add("/town.xml",
             Reply::ok(rss_type, rss_feed("Town", {{"Ferry", "t1", ""}})));
  server.add("/subs", Reply::ok("text/xml",
                                "<?xml version=\"1.0\"?>\n<!-- exported -->\n"
                                "<opml version=\"1.1\"><body><outline "
                                "xmlUrl=\"" +
                                    server.url("/town.xml") +
                                    "\"/><outline xmlUrl=\"/etc/passwd\"/>"
                                    "</body></opml>"));
  ScratchDir lists;
  std::filesystem::create_directory(lists.file("sub"));
  lists.write("sub/hill.xml",
              rss_feed("Hill", {{"Moss", "h1", "2024-01-02T10:00:00Z"},
                                {"Comet", "h2", "2024-01-01T10:00:00Z"}}));
  lists.write("sub/Mine.OPML",
              "<!DOCTYPE opml>\n<opml version=\"2.0\"><body><outline "
              "xmlUrl=\"hill.xml\"/><outline xmlUrl=\"" +
                  server.url("/radio.xml") + "\"/></body></opml>");
  lists.write("plain.xml", rss_feed("Plain", {{"Market", "p1", ""}}));
  lists.write("feeds.txt", "sub/Mine.OPML --keep 1\n" + server.url("/subs") +
                               "\nplain.xml\n");
  ScratchDir dir;
  const std::vector<std::string> args = {"--directory", dir.path(), "--replace",
                                         "--feeds", lists.file("feeds.txt")};
  ImportRun r = import(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(summary(4, 4, 0, 0, 4, 1, 4)), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(lists.file("sub/hill.xml") + ": --keep 1 dropped"),
            std::string::npos)
      << r.err;
  std::vector<std::string> got = headlines(read_news(dir));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got,
            (std::vector<std::string>{"Ferry", "Market", "Mast up", "Moss"}));
  for (const HttpTestServer::Request& request : server.requests())
    EXPECT_NE(request.path, "/etc/passwd");

  server.add("/subs", Reply::failure("404 Not Found", ""));
  ImportRun failed = import(args);
  EXPECT_EQ(failed.status, 4) << failed.err;
  EXPECT_NE(failed.err.find(server.url("/subs") + ": HTTP status 404"),
            std::string::npos)
      << failed.err;
  got = headlines(read_news(dir));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got,
            (std::vector<std::string>{"Ferry", "Market", "Mast up", "Moss"}));
}

// The summary line on standard error (not with --quiet), and with --log
// the same line and each failure appended after the local time.
TEST(Import, SummaryLineAndLog) {
  ScratchDir dir;
  const std::string log = dir.file("import.log");
  dir.write("import.log", "an older line\n");
  std::vector<std::string> args = {"--directory", dir.path(), "--append",
                                   "--log", log, feed("rss1.rdf")};
  ImportRun first = import(args);
  EXPECT_EQ(first.err, summary(1, 1, 0, 0, 2, 0, 2));
  args.push_back(dir.file("missing.xml"));
  args.insert(args.begin(), "--quiet");
  ImportRun second = import(args);
  EXPECT_EQ(second.status, 4);
  EXPECT_EQ(second.err, "gazette-tool import: " + dir.file("missing.xml") +
                            ": cannot open: No such file or directory; its "
                            "articles stay as they were\n");
  std::vector<std::string> lines = text_lines(dir.read("import.log"));
  ASSERT_EQ(lines.size(), 4u) << dir.read("import.log");
  EXPECT_EQ(lines[0], "an older line");
  const std::string said[] = {
      summary(1, 1, 0, 0, 2, 0, 2),
      "gazette-tool import: " + dir.file("missing.xml") +
          ": cannot open: No such file or directory; its articles stay as "
          "they were\n",
      summary(2, 1, 0, 1, 0, 0, 2),
  };
  for (int i = 0; i < 3; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i) + 1];
    ASSERT_GT(line.size(), 20u);
    // YYYY-MM-DD HH:MM:SS, local time.
    for (std::size_t at = 0; at < 19; ++at) {
      const char shape = "0000-00-00 00:00:00"[at];
      if (shape == '0')
        EXPECT_TRUE(isdigit(static_cast<unsigned char>(line[at]))) << line;
      else
        EXPECT_EQ(line[at], shape) << line;
    }
    EXPECT_EQ(line.substr(19), " " + said[i].substr(0, said[i].size() - 1));
  }
  // A log that cannot be opened is said in one line; the import goes on
  // with the exit status it would have had.
  ImportRun unwritable = import({"--directory", dir.path(), "--append", "--log",
                                 dir.file("no/such.log"), feed("rss1.rdf")});
  EXPECT_EQ(unwritable.status, 0);
  EXPECT_EQ(unwritable.err.find("gazette-tool import: cannot open the log " +
                                dir.file("no/such.log") +
                                ": No such file or directory; going on "
                                "without it\ngazette-tool import: 1 feed: 1 "
                                "read"),
            0u)
      << unwritable.err;
}

// JSON Feed 1.0 and 1.1: title, items' title, content_text (else
// content_html reduced as HTML descriptions are, else summary),
// date_published (else date_modified), id, url (else external_url).
TEST(Import, JsonFeeds) {
  ScratchDir dir;
  ImportRun run =
      import({"--directory", dir.path(), "--quiet", "--no-from-line",
              feed("json10.json"), feed("json11.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<Article> news = read_news(dir);
  ASSERT_EQ(news.size(), 6u);
  struct Expect {
    const char* headline;
    const char* first_part;
    const char* body;
  } expect[] = {
      // Undated items sit below the item above them in their feed.
      {"A note without a title.", "undated - Millbrook Ledger - Notes\nid: untitled",
       "A note without a title."},
      {"Fair next week",
       "2024-04-28 12:00 UTC - Millbrook Ledger - Notes\nid: summary-only",
       "Rides, stalls and a brass band."},
      {"Ferry back on its summer timetable",
       "2024-05-01 05:00 UTC - Millbrook Ledger - Notes\n"
       "id: https://ledger.millbrook.example/2024/ferry",
       "The ferry runs hourly from 7 a.m.\n\nTickets & passes at the pier."},
      {"Caf\x82 opens on the square", "2024-05-02 09:30 UTC - Millbrook Ledger - Notes\nid: 42",
       "Coffee, cake and \"good\" company.\nEvery day but Monday."},
      {"Mast painted", "undated - Hill Radio\nid: hr-6",
       "The mast is red and white again."},
      {"Night shows return", "2024-06-11 02:00 UTC - Hill Radio\nid: hr-7",
       "Tune in at 10 p.m.\nRequests welcome."},
  };
  for (std::size_t i = 0; i < news.size(); ++i) {
    EXPECT_EQ(news[i].headline, expect[i].headline) << i;
    EXPECT_EQ(news[i].first_part, expect[i].first_part) << i;
    EXPECT_EQ(news[i].body, expect[i].body) << i;
  }

  struct Bad {
    const char* text;
    const char* reason;
  } bad[] = {
      {"{\"version\": \"https://jsonfeed.org/version/1\", \"items\": [}",
       "malformed JSON: parse error at line 1, column 57: syntax error"},
      {"{\"title\": \"no version\", \"items\": []}",
       "not a JSON Feed (no \"version\" of jsonfeed.org)"},
      {"{\"version\": \"https://jsonfeed.org/version/2\", \"items\": []}",
       "not a JSON Feed (its version is \"https://jsonfeed.org/version/2\")"},
      {"{\"version\": \"https://jsonfeed.org/version/1.1\"}",
       "JSON Feed without \"items\""},
  };
  for (const Bad& b : bad) {
    dir.write("bad.json", b.text);
    ImportRun r =
        import({"--directory", dir.path(), "--replace", dir.file("bad.json")});
    EXPECT_EQ(r.status, 4) << b.text;
    EXPECT_NE(r.err.find(dir.file("bad.json") + ": " + b.reason), std::string::npos)
        << r.err;
  }
  // Nesting deeper than a feed needs is left out, not built.
  std::string deep = "{\"version\": \"https://jsonfeed.org/version/1\", \"x\": ";
  deep += std::string(200000, '[') + std::string(200000, ']');
  deep += ", \"items\": [{\"id\": \"d\", \"title\": \"Deep\", \"content_text\": \"ok\"}]}";
  dir.write("deep.json", deep);
  ImportRun r = import({"--directory", dir.path(), "--replace", "--quiet",
                        dir.file("deep.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(headlines(read_news(dir)), (std::vector<std::string>{"Deep"}));
}

// ---------------------------------------------------------------------------
// Feeds as feed readers read them

namespace {

// The articles of |news| as tests/feedparser_check.py reads them: id,
// headline, date line and text, each ended by 0x1F, an article by 0x1E.
std::string feedparser_dump(const std::vector<Article>& news) {
  std::string out;
  for (const Article& a : news) {
    std::size_t id = a.first_part.find("\nid: ");
    std::string key =
        id == std::string::npos ? "" : a.first_part.substr(id + 5);
    out += key + "\x1f" + a.headline + "\x1f" +
           a.first_part.substr(0, a.first_part.find(" - ")) + "\x1f" + a.body +
           "\x1f\x1e";
  }
  return out;
}

// The lines of |err| before the summary.
std::vector<std::string> warnings(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    const std::string tool = "gazette-tool import: ";
    if (line.compare(0, tool.size(), tool) == 0) line.erase(0, tool.size());
    if (line.find(" read, ") == std::string::npos) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace

// Each kind of feed that feed readers read, from its file and over HTTP:
// titles, texts and dates as python3-feedparser reads them, and the one
// warning a feed read by repairing it gets.
TEST(ImportFeed, ReadAsFeedReadersReadThem) {
  constexpr const char* atom = "application/atom+xml";
  struct Case {
    const char* file;  // under tests/fixtures/feeds/readers/
    const char* type;  // its Content-Type over HTTP
    std::size_t articles;
    const char* warning;                 // after "LOCATION: "; "" none
    const char* http_warning = nullptr;  // when not |warning|
  } cases[] = {
      // Entities and encodings
      {"entities.xml", rss_type, 2, ""},
      {"rss091.xml", rss_type, 1, ""},  // its DTD's entities, never loaded
      {"windows1252.xml", rss_type, 1, ""},
      {"charset_header.xml", "application/rss+xml; charset=ISO-8859-1", 1,
       "7 bytes not UTF-8 (the first, 0x92, at line 2) read as windows-1252; "
       "repaired as feed readers do, 1 item read",
       ""},
      // Elements beyond the core ones
      {"dublin_core.rdf", "application/rdf+xml", 2, ""},
      {"itunes.xml", rss_type, 2, ""},
      {"media.xml", rss_type, 3, ""},
      {"fullitem.xml", rss_type, 2, ""},
      {"atom_xhtml.xml", atom, 2, ""},
      {"other_dates.xml", rss_type, 2, ""},
      // Older and namespaced forms
      {"atom03.xml", atom, 3, ""},
      {"userland.xml", rss_type, 1, ""},
      {"rss090.rdf", "application/rdf+xml", 1, ""},
      {"dates.xml", rss_type, 28, ""},
      // Slips feed readers forgive
      {"stray_ampersand.xml", rss_type, 2,
       "malformed XML at line 2: xmlParseEntityRef: no name (and 2 more); "
       "repaired as feed readers do, 2 items read"},
      {"undeclared_prefix.xml", rss_type, 2,
       "malformed XML at line 5: Namespace prefix dc on date is not defined "
       "(and 2 more); repaired as feed readers do, 2 items read"},
      {"bad_byte.xml", rss_type, 1,
       "6 bytes not UTF-8 (the first, 0xE9, at line 3) read as windows-1252; "
       "repaired as feed readers do, 1 item read"},
      {"truncated.xml", rss_type, 2,
       "malformed XML at line 4: Premature end of data in tag description "
       "line 4; repaired as feed readers do, 2 items read"},
  };
  for (const Case& c : cases) {
    for (bool over_http : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (over_http ? " over HTTP" : ""));
      const std::string path =
          source_path(std::string("tests/fixtures/feeds/readers/") + c.file);
      ScratchDir dir;
      HttpTestServer server;
      std::string bytes;
      int error = 0;
      ASSERT_EQ(import_read_file(path, &bytes, &error), ImportFileRead::done);
      server.add("/feed", Reply::ok(c.type, bytes));
      const std::string location = over_http ? server.url("/feed") : path;
      ImportRun run =
          import({"--directory", dir.path(), "--no-from-line", location});
      ASSERT_EQ(run.status, 0) << run.err;
      const char* warning =
          over_http && c.http_warning != nullptr ? c.http_warning : c.warning;
      EXPECT_EQ(warnings(run.err),
                *warning == '\0'
                    ? std::vector<std::string>{}
                    : std::vector<std::string>{location + ": " + warning});
      std::vector<Article> news = read_news(dir);
      EXPECT_EQ(news.size(), c.articles);
      dir.write("ours", feedparser_dump(news));
      EXPECT_EQ(
          run_command("/usr/bin/python3 " +
                      shell_quoted(source_path("tests/feedparser_check.py")) +
                      " " + shell_quoted(path) + " " +
                      shell_quoted(over_http ? c.type : "") + " " +
                      shell_quoted(dir.file("ours"))),
          "checked " + std::to_string(c.articles) + "\n");
    }
  }
}

// The real binary over feeds whose slips libxml2 has much to say about:
// standard error holds one line a feed and the summary, nothing of
// libxml2's own. A UTF-8 feed's stray bytes are read as windows-1252 while
// its UTF-8 stays UTF-8; a feed with an encoding nobody knows, or UTF-16
// declared over ASCII bytes, is read as UTF-8.
TEST(ImportFeed, SlipsAreOneLineEachAndTheRestIsRead) {
  ScratchDir dir;
  auto rss = [](const std::string& declaration, const std::string& title) {
    return declaration +
           "<rss version=\"2.0\"><channel><title>T</title>"
           "<item><title>" +
           title + "</title><guid>" + title +
           "</guid><description>Text.</description></item>"
           "</channel></rss>\n";
  };
  dir.write("mixed.xml", rss("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                             "Na\xC3\xAFve \xE2\x80\x94 stray \x93quote\x94"));
  dir.write("unknown.xml",
            rss("<?xml version=\"1.0\" encoding=\"x-nobody\"?>\n",
                "Caf\xC3\xA9 unknown"));
  dir.write("utf16.xml", rss("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n",
                             "Caf\xC3\xA9 sixteen"));
  std::string feeds;
  for (const char* name : {"mixed.xml", "unknown.xml", "utf16.xml"})
    feeds += " " + shell_quoted(dir.file(name));
  for (const char* name :
       {"bad_byte.xml", "truncated.xml", "stray_ampersand.xml"})
    feeds += " " + shell_quoted(source_path(
                       std::string("tests/fixtures/feeds/readers/") + name));
  feeds +=
      " " + shell_quoted(source_path("tests/fixtures/feeds/malformed.xml"));
  std::string err = run_command(
      shell_quoted(build_path("tools/gazette-tool")) + " import --directory " +
      shell_quoted(dir.path()) + feeds + " 2>&1 >/dev/null");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    lines.push_back(err.substr(at, end - at));
    at = end == std::string::npos ? err.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 8u) << err;
  for (const std::string& line : lines)
    EXPECT_EQ(line.compare(0, 21, "gazette-tool import: "), 0) << line;
  EXPECT_NE(
      lines[1].find("unknown.xml: its encoding \"x-nobody\" read as UTF-8; "
                    "repaired as feed readers do, 1 item read"),
      std::string::npos);
  EXPECT_NE(lines[6].find("malformed.xml: malformed XML at line 3: Opening and "
                          "ending tag mismatch: guid line 3 and item"),
            std::string::npos);
  std::vector<std::string> titles = headlines(read_news(dir));
  for (const char* title :
       {"Na\x8Bve - stray \"quote\"", "Caf\x82 unknown", "Caf\x82 sixteen"})
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end())
        << title;

  // The bytes windows-1252 leaves undefined end no ISO-8859-1 feed early.
  ScratchDir latin;
  latin.write("c1.xml", rss("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n",
                            "Odd \x81 byte \x9D caf\xE9 \x80"));
  ImportRun run = import({"--directory", latin.path(), latin.file("c1.xml")});
  EXPECT_EQ(run.err, summary(1, 1, 0, 0, 1, 0, 1));
  EXPECT_EQ(headlines(read_news(latin)),
            (std::vector<std::string>{"Odd byte caf\x82 EUR"}));
}

// HTML escaped in a feed knows the whole list of named references too, as
// the feed's own markup does; what was escaped once more stays as written,
// and so does a name HTML lacks.
TEST(ImportFeed, EscapedHtmlKnowsEveryNamedReference) {
  ScratchDir dir;
  dir.write("feed.xml",
            "<rss version=\"2.0\"><channel><title>T</title><item><title>"
            "&amp;Abreve;ron &amp;amp;Abreve; &amp;hellip;</title>"
            "<guid>a</guid><description>&lt;p&gt;&amp;Abreve;ron&amp;nbsp;"
            "&amp;Lstrok;&amp;oacute;d&amp;zacute; &amp;amp;Abreve; "
            "&amp;nosuch;&lt;/p&gt;</description></item></channel></rss>");
  ImportRun run = import(
      {"--directory", dir.path(), "--no-from-line", dir.file("feed.xml")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Article> news = read_news(dir);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].headline, "Aron &Abreve; ...");
  EXPECT_EQ(news[0].body,
            "Aron L\xA2"
            "dz &Abreve; &nosuch;");
}
