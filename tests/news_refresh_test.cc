// News replaced by gazette-tool pack while callers read: a session keeps
// reading the news it loaded, whatever is packed over it and in whatever
// order the refreshes and the caller's keys come; a new session reads the new
// news.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/news_support.h"

namespace {

using news_test::Door;

struct PackedStory {
  std::string headline;
  std::string body;
};

// Generation |g| of the news: |count| stories in browser order (the first is
// listed first), bodies of different lengths in every generation so that no
// story of one lies where a story of another did. Each body starts and ends
// with a word naming its story.
std::vector<PackedStory> generation(int g, int count) {
  std::vector<PackedStory> stories;
  for (int k = 1; k <= count; ++k) {
    std::string id = "G" + std::to_string(g) + "-" + std::to_string(k);
    std::string body = "begin-" + id;
    int words = (g * 37 + k * 13) % 70 + 3;
    for (int w = 0; w < words; ++w) body += w % 3 ? " filler" : " words";
    body += " end-" + id + "\n";
    stories.push_back(
        {"G" + std::to_string(g) + " story " + std::to_string(k), body});
  }
  return stories;
}

// Writes |stories| into |source| as pack's text files. The index holds the
// stories in file order and the door lists the last one first: the files go
// in reverse, named so that name order is file order.
void write_sources(const ScratchDir& source,
                   const std::vector<PackedStory>& stories) {
  for (size_t i = 0; i < stories.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%03zu.txt", stories.size() - i);
    source.write(name, stories[i].headline + "\n" + stories[i].body);
  }
}

std::string pack_command(const ScratchDir& dir, const ScratchDir& source) {
  return "'" + build_path("tools/gazette-tool") +
         "' pack --replace --directory '" + dir.path() + "' --date Today '" +
         source.path() + "' >/dev/null";
}

// Packs |stories| into |dir| with the real gazette-tool, as the sysop's cron
// job does: both news files replaced by rename under a running door.
void pack(const ScratchDir& dir, const std::vector<PackedStory>& stories) {
  ScratchDir source;
  write_sources(source, stories);
  std::string cmd = pack_command(dir, source);
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
}

// The headline shown on browser row |row|, trailing blanks removed.
std::string listed(Door& door, int row) {
  std::string text = door.screen().row_text(row).substr(3, 47);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The id "G<g>-<k>" of a headline "G<g> story <k>".
std::string id_of(const std::string& headline) {
  size_t blank = headline.find(' ');
  size_t last = headline.rfind(' ');
  if (blank == std::string::npos || last == blank) return "?";
  return headline.substr(0, blank) + "-" + headline.substr(last + 1);
}

// True when the viewer shows |headline| on |row|: in its bright white, not
// the list's grey on blue beside it.
bool viewer_headline(Door& door, int row, const std::string& headline) {
  std::string text = door.screen().row_text(row);
  for (size_t at = text.find(headline); at != std::string::npos;
       at = text.find(headline, at + 1)) {
    bool whole = at + headline.size() == text.size() ||
                 text[at + headline.size()] == ' ';
    if (whole && door.screen().attribute(row, int(at) + 1) == 0x0F) return true;
  }
  return false;
}

// Waits for the article of |headline| in the viewer: its headline on
// |headline_row|, its first and last word on the screen, and no word of
// another story.
void expect_article(Door& door, const std::string& headline, int headline_row) {
  std::string id = id_of(headline);
  ASSERT_TRUE(door.wait_text("end-" + id)) << "article of " << headline;
  door.settle();
  std::string screen = door.screen().text();
  EXPECT_TRUE(viewer_headline(door, headline_row, headline)) << screen;
  EXPECT_NE(screen.find("begin-" + id + " "), std::string::npos) << screen;
  size_t begins = 0;
  for (size_t at = screen.find("begin-"); at != std::string::npos;
       at = screen.find("begin-", at + 1))
    ++begins;
  EXPECT_EQ(begins, 1u) << screen;
}

// From the menu, draws a story at random with |key| ("r", or a blank for the
// next draw) and waits for it: a story of generation |g| ("G1"), shown whole
// in the random reader's window.
void expect_random_article(Door& door, const char* key, const std::string& g) {
  size_t before = door.process().output().size();
  door.send(key);
  ASSERT_TRUE(door.wait([&] {
    return door.process().output().find("end-" + g + "-", before) !=
           std::string::npos;
  })) << door.screen().text();
  door.settle();
  std::string headline = door.screen().row_text(2).substr(3, 10);
  ASSERT_EQ(headline.substr(0, 9), g + " story ") << door.screen().text();
  expect_article(door, headline, 2);
}

// From the menu: the list shows generation |g| (its story 1 on top), its
// story 2 opens whole, and the caller goes back to the menu.
void expect_lists_generation(Door& door, int g) {
  std::string story = "G" + std::to_string(g) + " story ";
  door.send("s");
  ASSERT_TRUE(door.wait_row(2, story + "1"));
  door.send("d\r");
  expect_article(door, story + "2", 3);
  door.send("x");
  door.settle();
  door.send("q");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();
}

TEST(NewsRefresh, SessionReadsTheNewsItLoaded) {
  ScratchDir dir;
  news_test::set_up_door_dir(dir, {});
  auto first = generation(1, 6);
  pack(dir, first);
  Door door(dir);
  door.to_menu();
  door.send("s");
  ASSERT_TRUE(door.wait_row(2, "G1 story 1"));
  door.settle();

  // Several refreshes while the list is open, each with other stories and
  // other lengths; the caller opens headlines above and below the marker.
  struct Open {
    int generation;
    int count;
    const char* keys;  // from the list, ending in Enter
    int story;         // the story of the first generation opened
  } opens[] = {
      {2, 9, "dd\r", 3}, {3, 3, "ddd\r", 6}, {4, 12, "uuuu\r", 2},
      {5, 1, "\r", 2},   {6, 7, "u\r", 1},
  };
  for (const Open& o : opens) {
    SCOPED_TRACE(o.keys);
    pack(dir, generation(o.generation, o.count));
    door.send(o.keys);
    std::string headline = first[o.story - 1].headline;
    expect_article(door, headline, 3);
    door.send("x");
    ASSERT_TRUE(door.wait([&] {
      return door.screen().text().find("end-") == std::string::npos;
    }));
    door.settle();
    EXPECT_EQ(listed(door, 2), "G1 story 1");
  }

  // Random reading, with a refresh before every draw.
  door.send("q");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();
  for (int draw = 0; draw < 5; ++draw) {
    SCOPED_TRACE(draw);
    ASSERT_NO_FATAL_FAILURE(
        expect_random_article(door, draw == 0 ? "r" : " ", "G1"));
    pack(dir, generation(10 + draw, 2 + draw * 3));
  }
  door.send("q");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();

  // A new session beside the old one lists the news packed last.
  Door next(dir);
  next.to_menu();
  ASSERT_NO_FATAL_FAILURE(expect_lists_generation(next, 14));
  next.send("q");
  EXPECT_EQ(next.exit_code(), 0);

  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_TRUE(news_test::working_files(dir).empty());
}

TEST(NewsRefresh, StartUpWaitsForARefreshUnderWay) {
  // A refresh holds the directory's lock from before its first rename to
  // after its second; a door starting in between must not take the new data
  // file with the old index.
  ScratchDir dir;
  news_test::set_up_door_dir(dir, {});
  pack(dir, generation(1, 5));
  ScratchDir fresh;
  pack(fresh, generation(2, 8));
  Door door(dir);
  ASSERT_TRUE(door.wait_row(23, "Hit any key"));
  int lock = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  ASSERT_EQ(std::rename(fresh.file("gazette.dat").c_str(),
                        dir.file("gazette.dat").c_str()),
            0);
  door.send(" ");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.process().read_for(300);  // the door is at its start-up by now
  ASSERT_EQ(std::rename(fresh.file("gazette.idx").c_str(),
                        dir.file("gazette.idx").c_str()),
            0);
  close(lock);
  door.settle();
  ASSERT_NO_FATAL_FAILURE(expect_lists_generation(door, 2));
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

// Refreshes one after another, as fast as the tool packs, for as long as it
// lives; the test started it and ends it.
class Refresher {
 public:
  Refresher(const ScratchDir& dir, const ScratchDir& a, const ScratchDir& b) {
    std::string loop = "while :; do " + pack_command(dir, a) + "; " +
                       pack_command(dir, b) + "; done";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // the loop and the pack under way end together
      execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Refresher() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST(NewsRefresh, RefreshesRacingTheCallersKeys) {
  // The news is replaced over and over while two callers start the door,
  // open articles and read at random: each session lists one refresh's news
  // and shows every article of it whole and right.
  ScratchDir dir, seven, eight;
  news_test::set_up_door_dir(dir, {});
  pack(dir, generation(7, 5));
  write_sources(seven, generation(7, 5));
  write_sources(eight, generation(8, 9));
  Refresher refresher(dir, seven, eight);
  Door first(dir), second(dir);
  for (Door* door : {&first, &second}) {
    door->to_menu();
    door->send("s");
    ASSERT_TRUE(
        door->wait([&] { return listed(*door, 2).ends_with(" story 1"); }));
    door->settle();
    std::string g = listed(*door, 2).substr(0, 2);
    int count = g == "G7" ? 5 : 9;
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE(k);
      door->send(k == 1 ? "\r" : "d\r");
      expect_article(*door, g + " story " + std::to_string(k), 3);
      door->send("x");
      ASSERT_TRUE(door->wait([&] {
        return door->screen().text().find("end-") == std::string::npos;
      }));
    }
    door->send("q");
    ASSERT_TRUE(door->wait_text("Select from the headlines"));
    door->settle();
    for (int draw = 0; draw < 4; ++draw)
      ASSERT_NO_FATAL_FAILURE(
          expect_random_article(*door, draw == 0 ? "r" : " ", g));
    door->send("q");
    ASSERT_TRUE(door->wait_text("Select from the headlines"));
    door->settle();
  }
  for (Door* door : {&first, &second}) {
    door->send("q");
    EXPECT_EQ(door->exit_code(), 0);
  }
  EXPECT_TRUE(news_test::working_files(dir).empty());
}

}  // namespace
