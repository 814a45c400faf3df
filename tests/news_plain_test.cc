// The news for a caller whose terminal has neither ANSI nor AVATAR: the
// headlines as numbered lines, articles and the instructions as plain text a
// screen at a time, and not one escape code or AVATAR command on the line.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::numbered_stories;
using news_test::set_up_door_dir;

constexpr const char* list_prompt =
    "Number to read, Enter for more, P back, Q quit: ";

// The lines of |text| (CR LF line ends, each line checked for them).
std::vector<std::string> crlf_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) break;
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Follows the caller's side of a session, taking what arrives in order: each
// step returns what came after the last step's prompt.
class PlainCaller {
 public:
  explicit PlainCaller(Door& door) : door_(door) {}
  // Sends |keys| and reads until |needle| has arrived after them; returns
  // what arrived up to and including it.
  std::string step(std::string_view keys, std::string_view needle) {
    if (!keys.empty()) door_.send(keys);
    size_t found = std::string::npos;
    door_.wait([&] {
      found = door_.process().output().find(needle, mark_);
      return found != std::string::npos;
    });
    EXPECT_NE(found, std::string::npos) << "never came: " << needle;
    if (found == std::string::npos) return "";
    const size_t start = mark_;
    mark_ = found + needle.size();
    return door_.process().output().substr(start, mark_ - start);
  }

  // From the title through the menu to the list, then the first article's
  // first page (up to its "Hit any key"), which it returns.
  std::string first_article() {
    step("", "Hit any key");
    step(" ", "Your choice:");
    step("s", list_prompt);
    return step("1\r", "Hit any key");
  }

  // Sends |keys| and reads until one of |needles| has arrived; returns its
  // index (-1 when none came) with what arrived up to it in |*got|.
  int step_any(std::string_view keys, std::vector<std::string_view> needles,
               std::string* got) {
    if (!keys.empty()) door_.send(keys);
    int which = -1;
    size_t end = 0;
    door_.wait([&] {
      size_t first = std::string::npos;
      for (size_t i = 0; i < needles.size(); ++i) {
        const size_t at = door_.process().output().find(needles[i], mark_);
        if (at < first) first = at, which = int(i), end = at + needles[i].size();
      }
      return first != std::string::npos;
    });
    EXPECT_NE(which, -1) << "none of the prompts came";
    if (which < 0) return -1;
    *got = door_.process().output().substr(mark_, end - mark_);
    mark_ = end;
    return which;
  }

 private:
  Door& door_;
  size_t mark_ = 0;  // where the next step starts reading
};

// Words "w001" ... of a long article body.
std::string words(int count) {
  std::string body;
  for (int i = 1; i <= count; ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "w%03d ", i);
    body += word;
  }
  return body;
}

TEST(NewsPlain, CallerWithoutAnsiReadsTheNewsAsPlainLines) {
  ScratchDir dir;
  // 30 headlines; the third holds 600 words (two screens and more).
  std::vector<news_test::Story> stories = numbered_stories(30);
  stories[27].text = "Day~" + words(600) + "~";
  set_up_door_dir(dir, stories);
  dir.write("DOOR.SYS", news_test::door_sys("NG"));  // screen length 23
  std::string instructions = "`bright yellow on blue`HOW TO READ`grey on blue`\n";
  for (int i = 1; i <= 29; ++i) instructions += "Tip " + std::to_string(i) + "\n";
  dir.write("instruct.txt", instructions);
  Door door(dir);
  PlainCaller caller(door);
  caller.step("", "Hit any key");
  caller.step(" ", "Your choice:");

  // S: 22 headlines (the screen less the prompt's line), then the prompt.
  std::string page = caller.step("s", list_prompt);
  std::vector<std::string> lines = crlf_lines(page);
  ASSERT_GE(lines.size(), 22u);
  lines.erase(lines.begin(), lines.end() - 22);
  EXPECT_EQ(lines.front(), " 1  Headline 1");
  EXPECT_EQ(lines.back(), "22  Headline 22");
  page = caller.step("\r", list_prompt);  // Enter: the rest
  EXPECT_NE(page.find("\r\n30  Headline 30\r\n"), std::string::npos);
  EXPECT_EQ(page.find("22  Headline"), std::string::npos);
  page = caller.step("p", list_prompt);  // back to the first screen
  EXPECT_NE(page.find("\r\n 1  Headline 1\r\n"), std::string::npos);

  // A number: the article, a screen at a time.
  std::string article = caller.step("3\r", "-- More --");
  EXPECT_NE(article.find("\r\nHeadline 3\r\n\r\nw001 w002 "), std::string::npos);
  article += caller.step(" ", "Hit any key");
  // The text breaks into screens: 22 lines (headline, blank line and 20 of
  // text) before the More prompt, which is then erased.
  const size_t heading = article.find("\r\nHeadline 3") + 2;
  const size_t more = article.find("-- More --");
  EXPECT_EQ(crlf_lines(article.substr(heading, more - heading)).size(), 22u);
  std::string erase_more = "-- More --";
  for (int i = 0; i < 10; ++i) erase_more += "\b \b";
  ASSERT_EQ(article.substr(more, erase_more.size()), erase_more);
  article.erase(more, erase_more.size());
  std::vector<std::string> text;
  for (const std::string& line : crlf_lines(article))
    if (line.rfind("w", 0) == 0 || line.find(" w") != std::string::npos)
      text.push_back(line);
  ASSERT_GE(text.size(), 2u);
  std::string joined;
  for (const std::string& line : text) {
    EXPECT_LE(line.size(), 79u) << line;
    if (&line != &text.back()) {
      EXPECT_GE(line.size(), 79u - 4) << "lines are filled: " << line;
    }
    joined += line + " ";
  }
  EXPECT_NE(joined.find(words(600).substr(0, 300)), std::string::npos);
  // The last word ends the article.
  EXPECT_NE(article.find("w600\r\nHit any key"), std::string::npos);

  // After the article, the list again where it was; Q at More stops one.
  page = caller.step(" ", list_prompt);
  EXPECT_NE(page.find(" 1  Headline 1\r\n"), std::string::npos);
  caller.step("3\r", "-- More --");
  page = caller.step("q", list_prompt);
  EXPECT_EQ(page.find("w600"), std::string::npos);
  EXPECT_EQ(page.find("Hit any key"), std::string::npos);
  EXPECT_NE(page.find("22  Headline 22"), std::string::npos);
  // An unknown number says so; Q goes back to the main screen.
  page = caller.step("99\r", list_prompt);
  EXPECT_NE(page.find("\r\nThere is no headline 99: the headlines are 1 to "
                      "30.\r\n"),
            std::string::npos);
  // The page is not sent again under it, so no screen loses the word.
  EXPECT_EQ(page.find("Headline", page.find("There is no headline")),
            std::string::npos)
      << page;
  caller.step("q", "Your choice:");

  // R: articles one after another in the same form; q at the end of one
  // goes back to the main screen.
  std::string random = caller.step("r", "Articles at random");
  for (const char* closing : {" ", "q"}) {
    std::string shown;
    while (caller.step_any("", {"-- More --", "Hit any key"}, &shown) == 0) {
      random += shown;
      door.send(" ");
    }
    random += shown;
    door.send(closing);
  }
  caller.step("", "Your choice:");
  size_t articles = 0;
  for (size_t at = 0; (at = random.find("\r\nHeadline ", at)) != std::string::npos;
       ++at) {
    ++articles;
    const size_t end = random.find("\r\n", at + 2);
    EXPECT_EQ(random.substr(end, 4), "\r\n\r\n") << "a blank line under the headline";
  }
  EXPECT_EQ(articles, 2u);
  EXPECT_NE(random.find(".\r\nHit any key"), std::string::npos);

  // I: the instructions without their colour descriptions, a screen at a
  // time.
  std::string help = caller.step("i", "-- More --");
  EXPECT_NE(help.find("\r\nHOW TO READ\r\nTip 1\r\n"), std::string::npos);
  EXPECT_EQ(help.find("bright"), std::string::npos);
  EXPECT_EQ(crlf_lines(help.substr(help.find("HOW TO READ"))).size(), 22u);
  help = caller.step(" ", "Hit any key");
  EXPECT_NE(help.find("Tip 29\r\nHit any key"), std::string::npos);
  caller.step(" ", "Your choice:");
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);

  const std::string& session = door.process().output();
  EXPECT_EQ(session.find('\x1b'), std::string::npos) << "an escape code";
  EXPECT_EQ(session.find('\x16'), std::string::npos) << "an AVATAR command";
}

TEST(NewsPlain, Door32EmulationZeroIsAPlainCaller) {
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(3));
  std::remove(dir.file("DOOR.SYS").c_str());
  dir.write("DOOR32.SYS", news_test::door32_sys("2", "3", "0"));
  Door door(dir);
  PlainCaller caller(door);
  const std::string article = caller.first_article();
  EXPECT_NE(article.find("\r\nHeadline 1\r\n\r\nStory number 1 body.\r\nHit any key"),
            std::string::npos);
  caller.step(" ", list_prompt);
  caller.step("q", "Your choice:");
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(door.process().output().find('\x1b'), std::string::npos);
}

// |bytes| with control bytes as \xNN, for failure messages.
std::string visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// The title's prompt is taken back and the line ended before the main
// screen; the instructions are the plain callers' own page when there is
// one, with one prompt at its end; random reading says that Q stops it.
TEST(NewsPlain, PromptsAndInstructionsForPlainCallers) {
  struct Case {
    const char* name;
    bool own_page;         // instruct.asc beside instruct.txt
    const char* page_end;  // the page's last words
    bool door_prompt;      // "Hit any key" follows them
  };
  const Case cases[] = {
      {"instruct.asc", true, "returns to the BBS.\r\n", true},
      {"instruct.txt, which asks for a key itself", false,
       "Any key goes on.\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    set_up_door_dir(dir, numbered_stories(3));
    dir.write("DOOR.SYS", news_test::door_sys("NG"));
    if (c.own_page)
      dir.write("instruct.asc",
                news_test::read_file(source_path("samples/door/instruct.asc")));
    Door door(dir);
    PlainCaller caller(door);
    caller.step("", "Hit any key");
    std::string taken_back;
    for (int i = 0; i < 11; ++i) taken_back += "\b \b";
    const std::string menu = caller.step(" ", "Your choice:");
    EXPECT_EQ(menu.rfind(taken_back + "\r\n\fGAZETTE", 0), 0u) << visible(menu);

    std::string page = caller.step("i", c.page_end);
    if (c.own_page) {
      EXPECT_NE(page.find("number and Enter to read"), std::string::npos);
      EXPECT_EQ(page.find("Arrow keys"), std::string::npos);
    }
    // Nothing more until a key: the door's own prompt, or none at all.
    door.settle();
    const std::string after = door.process().output().substr(
        door.process().output().rfind(c.page_end) + std::strlen(c.page_end));
    EXPECT_EQ(after, c.door_prompt ? "Hit any key" : "") << visible(after);
    caller.step(" ", "Your choice:");

    caller.step("r", "Hit any key, Q stops");
    caller.step("q", "Your choice:");
    door.send("q");
    EXPECT_EQ(door.exit_code(), 0);
  }
}

// An empty line in the body leaves one blank line; a single line feed joins
// words; an escape sequence in the body reaches the caller as text.
TEST(NewsPlain, ParagraphsAndControlBytesInTheBody) {
  ScratchDir dir;
  set_up_door_dir(dir,
                  {{"Two paragraphs",
                    "Day~First one\nruns on.\r\n \r\nSecond\x1b[2J one.~"}});
  dir.write("DOOR.SYS", news_test::door_sys("NG"));
  Door door(dir);
  PlainCaller caller(door);
  const std::string article = caller.first_article();
  EXPECT_NE(article.find("\r\nTwo paragraphs\r\n\r\nFirst one runs on.\r\n"
                         "\r\nSecond [2J one.\r\nHit any key"),
            std::string::npos)
      << article;
  EXPECT_EQ(article.find('\x1b'), std::string::npos);
  caller.step(" ", list_prompt);
  caller.step("q", "Your choice:");
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

}  // namespace
