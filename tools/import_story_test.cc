// Whole stories from the pages feed items link to: the story found on pages
// written like real ones and checked against python3-readability, the
// character sets, the layout, the test that a page is the item's story, and
// import --full-text against a real HTTP server, read back in the door.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "tests/testlib/testlib.h"
#include "tools/import_extract.h"
#include "tools/import_story.h"
#include "tools/import_text.h"

namespace {

std::string page(const std::string& name) {
  FILE* f = fopen(source_path("tests/fixtures/pages/" + name).c_str(), "rb");
  std::string bytes;
  if (f == nullptr) {
    ADD_FAILURE() << "no page " << name;
    return bytes;
  }
  for (int ch; (ch = fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(ch));
  fclose(f);
  return bytes;
}

// The words of UTF-8 |text|, lower case: runs of letters and digits (ASCII,
// and Latin letters from U+00C0 on); quotes, dashes and other punctuation
// and controls beyond ASCII part words.
std::set<std::string> words(std::string_view text) {
  std::set<std::string> out;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) out.insert(word);
    word.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string_view ch = text.substr(i, length);
    i += length;
    bool letter =
        c < 0x80 ? std::isalnum(c) != 0
                 : length == 2 && (c > 0xC3 || (c == 0xC3 && ch != "\xC3\x97"));
    if (!letter) {
      end_word();
    } else if (c < 0x80) {
      word.push_back(static_cast<char>(std::tolower(c)));
    } else {
      word.append(ch);
    }
  }
  end_word();
  return out;
}

// The share of |of|'s words that are in |in|.
double share_in(const std::set<std::string>& of, const std::set<std::string>& in,
                std::string* missing) {
  std::size_t found = 0;
  for (const std::string& w : of) {
    if (in.count(w)) {
      ++found;
    } else if (missing->size() < 400) {
      *missing += w + " ";
    }
  }
  return of.empty() ? 0.0 : static_cast<double>(found) / of.size();
}

// The text of the elements of |html| whose data-testid is |region| (or,
// when |region| starts with "!", of those with any other data-testid).
std::string region_text(const std::string& html, const std::string& region) {
  xmlDoc* doc = htmlReadMemory(html.data(), static_cast<int>(html.size()),
                               nullptr, import_extract_charset(html, "").c_str(),
                               HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                   HTML_PARSE_NONET | HTML_PARSE_RECOVER);
  std::string text;
  bool other = region[0] == '!';
  std::string name = other ? region.substr(1) : region;
  auto walk = [&](auto&& self, xmlNode* node) -> void {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      xmlChar* id = xmlGetProp(node, BAD_CAST "data-testid");
      bool match = id != nullptr &&
                   (other ? name != reinterpret_cast<char*>(id)
                          : name == reinterpret_cast<char*>(id));
      xmlFree(id);
      if (match) {
        xmlChar* content = xmlNodeGetContent(node);
        text += reinterpret_cast<char*>(content);
        text += "\n";
        xmlFree(content);
      } else {
        self(self, node->children);
      }
    }
  };
  walk(walk, xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// The story of a page

// Each page marks its parts with data-testid (as sites do for their own
// tests; the extraction never looks at it): "story" is the story, any other
// is the site around it (menus, comments, footers, share bars, captions).
TEST(ImportExtract, StoriesOfPagesAgreeWithReadability) {
  struct Case {
    const char* page;
    const char* first;  // the story's text starts so
    const char* last;   // and ends so
  } cases[] = {
      {"news.html", "Councillors voted seven to two on Monday night",
       "where the engineers will answer questions."},
      {"blog.html", "The gap in the top pasture wall",
       "Wish us luck, and send biscuits."},
      {"latin1.html", "Plus de douze mille visiteurs se sont press\xC3\xA9s",
       "au-dessus du hameau des Combes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::string html = page(c.page);
    std::string story = import_extract_story(html, "text/html");
    EXPECT_EQ(story.substr(0, std::string(c.first).size()), c.first) << story;
    ASSERT_GE(story.size(), std::string(c.last).size());
    EXPECT_EQ(story.substr(story.size() - std::string(c.last).size()), c.last)
        << story;

    std::string oracle = run_command(
        "/usr/bin/python3 " + shell_quoted(source_path("tests/readability_text.py")) +
        " " + shell_quoted(source_path(std::string("tests/fixtures/pages/") + c.page)));
    ASSERT_NE(oracle.find(std::string(c.last).substr(0, 20)), std::string::npos)
        << "readability found no story: " << oracle;
    std::set<std::string> ours = words(story), theirs = words(oracle);
    std::string missing;
    EXPECT_GE(share_in(theirs, ours, &missing), 0.9)
        << "readability's words missing here: " << missing;
    missing.clear();
    EXPECT_GE(share_in(ours, theirs, &missing), 0.9)
        << "words readability does not have: " << missing;

    // No word of the site around the story that the story lacks.
    std::set<std::string> site = words(region_text(html, "!story"));
    std::set<std::string> own = words(region_text(html, "story"));
    ASSERT_GT(site.size(), 20u);
    std::string leaked;
    for (const std::string& w : site)
      if (!own.count(w) && ours.count(w)) leaked += w + " ";
    EXPECT_EQ(leaked, "") << story;
  }
}

TEST(ImportExtract, CharacterSets) {
  struct Case {
    std::string html;
    const char* content_type;
    const char* charset;
  } cases[] = {
      {"<meta charset=\"ISO-8859-2\"><p>x", "text/html; charset=UTF-8", "utf-8"},
      {"<meta charset=\"ISO-8859-2\"><p>x", "text/html", "iso-8859-2"},
      {"<meta charset='koi8-r'>", "", "koi8-r"},
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">",
       "", "shift_jis"},
      {"<meta charset=iso-8859-1>", "", "windows-1252"},
      {"<p>caf\xE9</p>", "text/html; charset=\"latin1\"", "windows-1252"},
      {"\xEF\xBB\xBF<meta charset=iso-8859-1><p>x", "text/html; charset=latin1",
       "utf-8"},
      {"<p>caf\xC3\xA9</p>", "", "utf-8"},
      {"<p>caf\xE9</p>", "", "windows-1252"},
      {"<meta charset=\"x-no-such\"><p>caf\xE9", "", "windows-1252"},
      {"<meta charset=\"utf-16\"><p>x", "", "utf-8"},
      {std::string(5000, ' ') + "<meta charset=koi8-r><p>x", "", "utf-8"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(import_extract_charset(c.html, c.content_type), c.charset)
        << c.html.substr(0, 80) << " / " << c.content_type;

  // The page's own declaration decodes its text, windows-1252's quotes
  // included; the header wins over it.
  std::string latin1 = page("latin1.html");
  std::string story = import_extract_story(latin1, "text/html");
  EXPECT_NE(story.find("Fran\xC3\xA7oise M\xC3\xBCller"), std::string::npos);
  EXPECT_NE(story.find("l\xE2\x80\x99\xC3\xA9" "dition"), std::string::npos);
  story = import_extract_story(
      "<meta charset=utf-8><article><p>" + std::string(30, 'x') +
          " caf\xE9 " + std::string(200, 'y') + "</p></article>",
      "text/html; charset=iso-8859-1");
  EXPECT_NE(story.find("caf\xC3\xA9 "), std::string::npos) << story;
}

TEST(ImportExtract, Layout) {
  const std::string prose =
      "<p>A sentence long enough to read as prose, with a comma, and more "
      "words after it, so that it counts as a paragraph of the story.</p>";
  struct Case {
    std::string html;
    const char* text;  // "" for no story
  } cases[] = {
      {"<article><h1>Title</h1>" + prose + "<h2>Next</h2>" + prose +
           "</article>",
       "A sentence long enough to read as prose, with a comma, and more words "
       "after it, so that it counts as a paragraph of the story.\n\nNext\n\n"
       "A sentence long enough to read as prose, with a comma, and more words "
       "after it, so that it counts as a paragraph of the story."},
      {"<article>" + prose + "<ol><li>one</li><li><p>two</p><ul><li>inner"
           "</li></ul></li></ol><p>end<br>line</p></article>",
       "A sentence long enough to read as prose, with a comma, and more words "
       "after it, so that it counts as a paragraph of the story.\n\n* one\n"
       "* two\n* inner\n\nend\nline"},
      // Link lists, hidden parts, share bars, figures and scripts in a story
      {"<article>" + prose +
           "<ul><li><a href=a>Another story</a></li><li><a href=b>And "
           "another</a></li></ul><p hidden>hidden</p><div style='display: "
           "none'>gone</div><div class='share-bar'>Tweet</div>"
           "<figure><img src=x><figcaption>A caption</figcaption></figure>"
           "<script>var x;</script><p>Read <a href=c>the report</a> in "
           "full.</p><pre>a  b\n\nc</pre></article>",
       "A sentence long enough to read as prose, with a comma, and more words "
       "after it, so that it counts as a paragraph of the story.\n\n"
       "Read the report in full.\n\na b\n\nc"},
      // A teaser <article> among related ones does not beat the story.
      {"<body><article><p>Teaser one, short.</p></article><div "
           "class='content'>" + prose + prose + prose + "</div><article><p>"
           "Teaser two.</p></article></body>",
       ""},
      {"<body><div id='menu'><a href=a>Home</a> <a href=b>News</a></div>"
           "</body>",
       ""},
  };
  for (const Case& c : cases) {
    std::string story = import_extract_story(c.html, "");
    if (c.text[0] != '\0') {
      EXPECT_EQ(story, c.text) << c.html;
    } else if (c.html.find("Teaser") != std::string::npos) {
      EXPECT_EQ(story.find("Teaser"), std::string::npos) << story;
      EXPECT_NE(story.find("a paragraph of the story."), std::string::npos);
    } else {
      EXPECT_EQ(story, "") << c.html;
    }
  }
}

// ---------------------------------------------------------------------------
// Is it the item's story, and the body made of it

TEST(ImportStory, WholeStoryOrTeaser) {
  std::string story = import_extract_story(page("news.html"), "");
  struct Case {
    const char* description;
    const char* headline;
    bool whole;
  } cases[] = {
      {"Councillors voted 7-2 to replace the 1898 iron bridge over the Mill "
       "with a wider crossing. Read more...",
       "Old river bridge to be rebuilt after council vote", true},
      {"Read more on our site", "Old river bridge to be rebuilt after council "
       "vote", true},
      {"Tickets for the summer festival go on sale on Friday morning.",
       "Festival tickets on sale", false},
      {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(import_story_is_whole(story, c.description, c.headline), c.whole)
        << c.description;
  // Not noticeably longer than the description: the description stays.
  EXPECT_FALSE(import_story_is_whole(story, story.substr(0, story.size() - 150),
                                     "Old river bridge"));
  std::string paywall = import_extract_story(page("paywall.html"), "");
  EXPECT_FALSE(import_story_is_whole(
      paywall, "Documents seen by the Ledger show that the board was warned in "
      "2022 that the mill would close, and said nothing to its workers.",
      "Mill closure: what the owners knew"));

  struct Host {
    const char* url;
    const char* host;
  } hosts[] = {
      {"https://www.Example.org/news/1", "www.example.org"},
      {"http://user:pw@news.example:8080/a?b", "news.example"},
      {"http://[::1]:80/x", "[::1]"},
      {"http://example.net", "example.net"},
      {"no address", ""},
  };
  for (const Host& h : hosts) EXPECT_EQ(import_story_host(h.url), h.host) << h.url;
}

TEST(ImportStory, BodyIsCutAtAParagraphAndNamesItsHost) {
  EXPECT_EQ(import_story_body("First \xE2\x80\x9Cquoted\xE2\x80\x9D.\n\n"
                              "* a\n* b\n\nLast.",
                              "www.example.org"),
            "First \"quoted\".\n\n* a\n* b\n\nLast.\n\nFrom www.example.org");
  EXPECT_EQ(import_story_body("Only.", ""), "Only.");

  std::string story;
  for (int i = 0; story.size() < 100000; ++i)
    story += "Paragraph " + std::to_string(i) + " of a story, with words.\n\n";
  std::string body = import_story_body(story, "www.example.org");
  EXPECT_LT(body.size(), import_longest_text - 900);
  EXPECT_GT(body.size(), import_longest_text - 1400);
  std::string end = "with words.\n\n" + std::string(import_story_shortened) +
                    "\n\nFrom www.example.org";
  EXPECT_EQ(body.substr(body.size() - end.size()), end);

  // One paragraph without end is cut at a sentence.
  std::string one;
  while (one.size() < 100000) one += "One more sentence of it. ";
  body = import_story_body(one, "");
  end = "of it.\n\n" + std::string(import_story_shortened);
  EXPECT_EQ(body.substr(body.size() - end.size()), end);
  EXPECT_GT(body.size(), import_longest_text - 1400);
}
