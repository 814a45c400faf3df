// Whole stories from the pages feed items link to: the story found on pages
// written like real ones and checked against python3-readability, the
// character sets, the layout, the test that a page is the item's story, and
// import --full-text against a real HTTP server, read back in the door.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "tests/news_support.h"
#include "tests/testlib/testlib.h"
#include "tools/import/http_test_server.h"
#include "tools/import/import.h"
#include "tools/import/import_extract.h"
#include "tools/import/import_story.h"
#include "tools/import/import_text.h"
#include "tools/news/news_files.h"

namespace {

std::string page(const std::string& name) {
  // Opened as binary, since the pages come in several character sets and their bytes must arrive
  // unchanged. A missing page fails the test but returns an empty string, so the caller goes on.
  FILE* f = fopen(source_path("tests/fixtures/pages/" + name).c_str(), "rb");
  std::string bytes;
  if (f == nullptr) {
    ADD_FAILURE() << "no page " << name;
    return bytes;
  }
  // The int holds EOF apart from the byte 0xFF, which a char could not.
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
    // The length comes from the lead byte alone, and substr shortens a character cut off at the
    // end of the text. A stray continuation byte is taken as two bytes long and, being below 0xC3,
    // parts words.
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string_view ch = text.substr(i, length);
    i += length;
    // Two-byte characters led by 0xC3 or above are letters, except C3 97, the multiplication sign.
    // Those led by 0xC2 (U+0080 to U+00BF) and longer ones, such as curly quotes and dashes, end a
    // word.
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
  // An empty set gives 0, not 1, so a side that yielded no text fails the 0.9 asked for below.
  // Nine words found of ten just pass.
  return of.empty() ? 0.0 : static_cast<double>(found) / of.size();
}

// The text of the elements of |html| whose data-testid is |region| (or,
// when |region| starts with "!", of those with any other data-testid).
std::string region_text(const std::string& html, const std::string& region) {
  // Parsed in the character set the extraction itself would choose from the page alone, so that
  // words from both sides compare byte for byte.
  xmlDoc* doc = htmlReadMemory(html.data(), static_cast<int>(html.size()),
                               nullptr, import_extract_charset(html, "").c_str(),
                               HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                   HTML_PARSE_NONET | HTML_PARSE_RECOVER);
  std::string text;
  bool other = region[0] == '!';
  std::string name = other ? region.substr(1) : region;
  // A lambda cannot name itself, so it is handed itself as |self|. It loops over siblings and
  // recurses into children.
  auto walk = [&](auto&& self, xmlNode* node) -> void {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      // xmlGetProp returns a copy that the caller frees, or null when the attribute is absent; a
      // node without the attribute therefore matches neither form of |region| and is searched
      // further down.
      xmlChar* id = xmlGetProp(node, BAD_CAST "data-testid");
      bool match = id != nullptr &&
                   (other ? name != reinterpret_cast<char*>(id)
                          : name == reinterpret_cast<char*>(id));
      xmlFree(id);
      if (match) {
        // The content of a matching element holds all the text below it, so its children are not
        // walked, which would add nested regions twice.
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
      // Furniture words and tags above the story: "right-sidebar" on
      // <body>, an ASP.NET <form> and a "nav-push-wrapper" around the page,
      // a "modal-wrapper" and an "ad-portal" around it.
      {"sidebar.html", "2 January 2027 by June Park",
       "at ten past seven, keeps its time."},
      {"navwrap.html", "Plans to extend the limestone quarry above Threshfield",
       "and tonight the committee drew it.\xE2\x80\x9D"},
      {"modal.html", "Volunteers and a council grant will keep",
       "at the Friends\xE2\x80\x99 open morning on 13 February."},
  };
  // Each page is judged three ways: by its exact first and last words, by agreement with
  // readability, and by the words of the surrounding site that must not show up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::string html = page(c.page);
    std::string story = import_extract_story(html, "text/html");
    EXPECT_EQ(story.substr(0, std::string(c.first).size()), c.first) << story;
    // Stops the test here, since the subtraction in the next line would wrap for a story shorter
    // than |last|.
    ASSERT_GE(story.size(), std::string(c.last).size());
    EXPECT_EQ(story.substr(story.size() - std::string(c.last).size()), c.last)
        << story;

    // The script reads the same fixture from disk, so both extractors work on the same bytes.
    // Paths are quoted because the command goes through a shell.
    std::string oracle = run_command(
        "/usr/bin/python3 " + shell_quoted(source_path("tests/readability_text.py")) +
        " " + shell_quoted(source_path(std::string("tests/fixtures/pages/") + c.page)));
    // Without this a script that failed or printed something else would look like poor agreement.
    // The first 20 bytes of the ending are enough to tell that the story was found.
    ASSERT_NE(oracle.find(std::string(c.last).substr(0, 20)), std::string::npos)
        << "readability found no story: " << oracle;
    // Compared as sets, so word order, layout and repeats play no part. The shares are taken both
    // ways: the first finds story text lost here, the second text taken in that does not belong.
    std::set<std::string> ours = words(story), theirs = words(oracle);
    std::string missing;
    EXPECT_GE(share_in(theirs, ours, &missing), 0.9)
        << "readability's words missing here: " << missing;
    missing.clear();
    EXPECT_GE(share_in(ours, theirs, &missing), 0.9)
        << "words readability does not have: " << missing;

    // No word of the site around the story that the story lacks.
    std::set<std::string> site = words(region_text(html, "!story"));
    // A word that the story and the site share proves nothing when it turns up, so the loop below
    // counts a leak for words found outside the story regions alone.
    std::set<std::string> own = words(region_text(html, "story"));
    // A page with few or no marked parts around its story would pass the leak check without
    // testing anything.
    ASSERT_GT(site.size(), 20u);
    std::string leaked;
    for (const std::string& w : site)
      if (!own.count(w) && ours.count(w)) leaked += w + " ";
    EXPECT_EQ(leaked, "") << story;
  }
}

TEST(ImportExtract, CharacterSets) {
  // The rows show the order of precedence: a byte order mark beats the header, which beats the
  // page's own declaration. Names come back in lower case, and Latin-1 as windows-1252. With no
  // usable name, bytes that are valid UTF-8 give utf-8 and others windows-1252. A page readable
  // enough to declare utf-16 is taken as utf-8, and a declaration after 5000 blanks is not seen.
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
  // The message shows the first 80 bytes of the page, because one row begins with 5000 blanks.
  for (const Case& c : cases)
    EXPECT_EQ(import_extract_charset(c.html, c.content_type), c.charset)
        << c.html.substr(0, 80) << " / " << c.content_type;

  // The page's own declaration decodes its text, windows-1252's quotes
  // included; the header wins over it.
  std::string latin1 = page("latin1.html");
  // The content type names no character set here, so the page's own declaration has to supply it.
  std::string story = import_extract_story(latin1, "text/html");
  EXPECT_NE(story.find("Fran\xC3\xA7oise M\xC3\xBCller"), std::string::npos);
  // The literal is split before "dition" because the d would otherwise be read as another digit of
  // the hex escape.
  EXPECT_NE(story.find("l\xE2\x80\x99\xC3\xA9" "dition"), std::string::npos);
  // The header and the meta tag disagree on purpose. Read as Latin-1 the byte E9 is an accented e,
  // C3 A9 in UTF-8; read as the utf-8 of the tag it would be no valid character.
  story = import_extract_story(
      "<meta charset=utf-8><article><p>" + std::string(30, 'x') +
          " caf\xE9 " + std::string(200, 'y') + "</p></article>",
      "text/html; charset=iso-8859-1");
  EXPECT_NE(story.find("caf\xC3\xA9 "), std::string::npos) << story;
  // A page that is not the UTF-8 it claims: the stray byte becomes U+FFFD.
  story = import_extract_story(
      "<article><p>" + std::string(30, 'x') + " caf\xE9 " +
          std::string(200, 'y') + "</p></article>",
      "text/html; charset=utf-8");
  EXPECT_NE(story.find("caf\xEF\xBF\xBD "), std::string::npos) << story;
}

TEST(ImportExtract, Layout) {
  // Shared by the rows below, whose expected texts repeat it word for word; a change here has to
  // be made in them too.
  const std::string prose =
      "<p>A sentence long enough to read as prose, with a comma, and more "
      "words after it, so that it counts as a paragraph of the story.</p>";
  // What the rows settle about layout: a heading becomes a paragraph, list items start with "* ",
  // nested ones included, and <br> gives a single line break. In <pre> a run of blanks shrinks to
  // one while the empty line stays. A list made of links goes, but a link inside a sentence keeps
  // its text.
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
       "after it, so that it counts as a paragraph of the story.\n\n* one\n\n"
       "* two\n\n* inner\n\nend\nline"},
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
      // "has-sidebar" names what a layout holds: the wrapper stays, the
      // sidebar goes.
      {"<body><div class='wrap has-sidebar'>" + prose +
           "<div class='sidebar'><p>Sidebar text long enough to count, with a "
           "comma.</p></div></div></body>",
       "A sentence long enough to read as prose, with a comma, and more words "
       "after it, so that it counts as a paragraph of the story."},
      // A layout table's cells and a <main> hold more than the story.
      {"<table><tr><td><h3>About us</h3><p>We are a small team, and we "
           "report on the valley, its towns and villages.</p></td><td><font>"
           "<b>Title</b><br>" + prose + prose + "</font></td></tr></table>",
       "Title\n\nA sentence long enough to read as prose, with a comma, and "
       "more words after it, so that it counts as a paragraph of the story."
       "\n\nA sentence long enough to read as prose, with a comma, and more "
       "words after it, so that it counts as a paragraph of the story."},
      {"<main><div class='text'>" + prose + prose + "</div><div class='more'>"
           "<p>We are a small team, and we report on the valley, its towns and "
           "villages.</p></div></main>",
       "A sentence long enough to read as prose, with a comma, and more words "
       "after it, so that it counts as a paragraph of the story.\n\nA "
       "sentence long enough to read as prose, with a comma, and more words "
       "after it, so that it counts as a paragraph of the story."},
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
    // Where a text is given it must match to the byte, blank lines included. The rows with an
    // empty text are told apart below by what their page holds.
    if (c.text[0] != '\0') {
      EXPECT_EQ(story, c.text) << c.html;
    } else if (c.html.find("Teaser") != std::string::npos) {
      // This row does have a story, in spite of its empty text. It is checked by parts: no teaser
      // in it, and the prose present.
      EXPECT_EQ(story.find("Teaser"), std::string::npos) << story;
      EXPECT_NE(story.find("a paragraph of the story."), std::string::npos);
    } else {
      // A page of nothing but menu links gives an empty string, which import_story_fault later
      // reports as no story.
      EXPECT_EQ(story, "") << c.html;
    }
  }
}

// ---------------------------------------------------------------------------
// Is it the item's story, and the body made of it

TEST(ImportStory, WholeStoryOrTeaser) {
  // The same story is held against four descriptions and headlines, so the outcome depends on
  // their words alone; it is long enough for the length test in all of them.
  std::string story = import_extract_story(page("news.html"), "");
  // The second row has a description that says nothing about the story and passes on its headline.
  // In the third, 1 of 6 words is short of the 4 needed (4 * 5 >= 6 * 3), and 0 of 3 short of 2.
  // The last row has no words at all, and 0 of 0 must not count as enough.
  struct Case {
    const char* description;
    const char* headline;
    bool whole;
    const char* fault;  // why not, as the sysop is told
  } cases[] = {
      {"Councillors voted 7-2 to replace the 1898 iron bridge over the Mill "
       "with a wider crossing. Read more...",
       "Old river bridge to be rebuilt after council vote", true, ""},
      {"Read more on our site", "Old river bridge to be rebuilt after council "
       "vote", true, ""},
      {"Tickets for the summer festival go on sale on Friday morning.",
       "Festival tickets on sale", false,
       "it holds 1 of the 6 words of the item's text and 0 of the 3 of its "
       "title, not three in five"},
      {"", "", false,
       "it holds 0 of the 0 words of the item's text and 0 of the 0 of its "
       "title, not three in five"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import_story_is_whole(story, c.description, c.headline), c.whole)
        << c.description;
    // The wording is compared in full because it reaches the sysop as it stands; for a whole story
    // it must be empty, which is what import_story_is_whole goes by.
    EXPECT_EQ(import_story_fault(story, c.description, c.headline), c.fault);
  }
  EXPECT_EQ(import_story_fault("", "A teaser.", "Headline"),
            "nothing on the page reads as a story");
  // It is the 200 bytes that fail here: 300 is twice 150 and so passes the other half of the test,
  // but 350 would be needed.
  EXPECT_EQ(import_story_fault(std::string(300, 'x'), std::string(150, 'y'), ""),
            "300 bytes, the item's own text 150: not half as long again and "
            "200 bytes longer");
  // Not noticeably longer than the description: the description stays.
  EXPECT_FALSE(import_story_is_whole(story, story.substr(0, story.size() - 150),
                                     "Old river bridge"));
  // The page shows no more than a stub of its story, shorter than the description, so it fails on
  // length before words are compared, however well they would match.
  std::string paywall = import_extract_story(page("paywall.html"), "");
  EXPECT_FALSE(import_story_is_whole(
      paywall, "Documents seen by the Ledger show that the board was warned in "
      "2022 that the mill would close, and said nothing to its workers.",
      "Mill closure: what the owners knew"));

  // Covers capitals, a login with a port, an IPv6 address that keeps its brackets but not its
  // port, an address without a path, and text without "://", which has no host.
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
  // The curly quotes become plain ones in code page 437. The list's single line break survives,
  // since paragraphs part at empty lines.
  EXPECT_EQ(import_story_body("First \xE2\x80\x9Cquoted\xE2\x80\x9D.\n\n"
                              "* a\n* b\n\nLast.",
                              "www.example.org"),
            "First \"quoted\".\n\n* a\n* b\n\nLast.\n\nFrom www.example.org");
  EXPECT_EQ(import_story_body("Only.", ""), "Only.");

  // Made far longer than an article can be, out of paragraphs of some 40 bytes, so that the cut
  // falls between two of them.
  std::string story;
  for (int i = 0; story.size() < 100000; ++i)
    story += "Paragraph " + std::to_string(i) + " of a story, with words.\n\n";
  std::string body = import_story_body(story, "www.example.org");
  // The body stays 1000 bytes below the limit with its closing lines counted, and less than one
  // short paragraph of room is left over. The bounds of 900 and 1400 leave some play on both
  // sides.
  EXPECT_LT(body.size(), import_longest_text - 900);
  EXPECT_GT(body.size(), import_longest_text - 1400);
  // Fixes the order at the end: a complete paragraph, the note, then the host. A paragraph that
  // does not fit is dropped whole here, as less than 1000 bytes are left for it.
  std::string end = "with words.\n\n" + std::string(import_story_shortened) +
                    "\n\nFrom www.example.org";
  EXPECT_EQ(body.substr(body.size() - end.size()), end);

  // One paragraph without end is cut at a sentence.
  std::string one;
  while (one.size() < 100000) one += "One more sentence of it. ";
  // The first and only paragraph is already too long, so nearly the whole room is left for a part
  // of it. It has no line breaks, so the cut goes to the last full stop that fits.
  body = import_story_body(one, "");
  // The blank after the full stop is stripped before the note is added, hence "it." directly
  // before the empty line.
  end = "of it.\n\n" + std::string(import_story_shortened);
  EXPECT_EQ(body.substr(body.size() - end.size()), end);
  // The sentences are 25 bytes long, so cutting at one gives up little of the room.
  EXPECT_GT(body.size(), import_longest_text - 1400);
}

// ---------------------------------------------------------------------------
// import --full-text

namespace {

struct ToolRun {
  // The tool's exit code, or -1 when it did not end by itself, such as by a signal.
  int status;
  std::string err;
};

// Runs the real gazette-tool import with |args|.
ToolRun run_import(const std::vector<std::string>& args) {
  // Holds the captured standard error. It is read into the result before the directory object goes
  // out of scope.
  ScratchDir out;
  std::string command = shell_quoted(build_path("tools/gazette-tool")) + " import";
  // Quoted one by one, as std::system hands the line to a shell and addresses or paths may hold
  // characters it would act on.
  for (const std::string& a : args) command += " " + shell_quoted(a);
  command += " 2>" + shell_quoted(out.file("err"));
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out.read("err")};
}

// The link is a std::string because the server's address is put together at run time; the other
// fields point at text that must outlive the item.
struct Item {
  const char* title;
  const char* description;
  std::string link;
  const char* date;
};

// The fields go into the XML as they are, without escaping, so titles, descriptions and links used
// here must not contain & or <.
std::string rss(const std::vector<Item>& items) {
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">"
      "<channel><title>Valley News</title>\n";
  for (const Item& i : items)
    feed += std::string("<item><title>") + i.title + "</title><link>" + i.link +
            "</link><pubDate>" + i.date + "</pubDate><description>" +
            i.description + "</description></item>\n";
  return feed + "</channel></rss>\n";
}

// The type's charset beats what the page declares, so a page in another character set needs a
// |type| without one.
HttpTestServer::Reply html(const std::string& name,
                           const char* type = "text/html; charset=utf-8") {
  return HttpTestServer::Reply::ok(type, page(name));
}

// The pointer leads into |news|, so it is good as long as that vector is unchanged. A missing
// article fails the test without stopping it; callers check for null before they use the result.
const Article* find(const std::vector<Article>& news, std::string_view headline) {
  for (const Article& a : news)
    if (a.headline == headline) return &a;
  ADD_FAILURE() << "no article " << headline;
  return nullptr;
}

bool ends_with(const std::string& text, const std::string& end) {
  // The size is compared first, since the subtraction after it would wrap for a text shorter than
  // |end|.
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(ImportFullText, WholeStoriesFromTheLinkedPages) {
  HttpTestServer server;
  server.add("/news/bridge", html("news.html"));
  server.add("/2024/03/dry-stone-walling/", html("blog.html"));
  // Sent without a charset, so that the page's own declaration has to be used on the way to the
  // article.
  server.add("/actualite/4412", html("latin1.html", "text/html"));
  server.add("/ledger/mill", html("paywall.html"));
  // The target is a path of its own with the same page behind it, which keeps this story out of
  // the count of fetches of /news/bridge below.
  server.add("/r/bridge", HttpTestServer::Reply::redirect("/news/bridge-moved"));
  server.add("/news/bridge-moved", html("news.html"));
  server.add("/to-file", HttpTestServer::Reply::redirect("file:///etc/passwd"));
  server.add("/slow", HttpTestServer::Reply::never());
  // 11 MiB, just over the 10 MiB named in the expected message, so the size limit ends this fetch.
  server.add("/huge", HttpTestServer::Reply::endless("text/html", 11u << 20));
  server.add("/report.pdf",
             HttpTestServer::Reply::ok("application/pdf", "%PDF-1.4 ..."));
  const char* bridge = "Councillors voted 7-2 to replace the 1898 iron bridge "
                       "over the Mill with a wider crossing. Read more...";
  const char* mill = "Documents seen by the Ledger show that the board was "
                     "warned in 2022 that the mill would close, and kept it "
                     "from its workers.";
  std::vector<Item> items = {
      {"Old river bridge to be rebuilt after council vote", bridge,
       server.url("/news/bridge"), "Tue, 05 Mar 2024 18:30:00 +0000"},
      {"Dry-stone walling on a wet weekend", "Rebuilding the top pasture wall.",
       server.url("/2024/03/dry-stone-walling/", "localhost"),
       "Sun, 03 Mar 2024 20:00:00 +0000"},
      {"F\xC3\xAAte de la ch\xC3\xA2taigne : record d'affluence",
       "Plus de douze mille visiteurs.", server.url("/actualite/4412", "localhost"),
       "Sun, 20 Oct 2024 12:00:00 +0000"},
      {"Mill closure: what the owners knew", mill, server.url("/ledger/mill"),
       "Mon, 04 Mar 2024 08:00:00 +0000"},
      {"Bridge vote, the story moved", bridge, server.url("/r/bridge"),
       "Mon, 04 Mar 2024 07:00:00 +0000"},
      {"Slow page", "A page that never answers.", server.url("/slow", "localhost"),
       "Mon, 04 Mar 2024 06:00:00 +0000"},
      {"Huge page", "A page too large.", server.url("/huge", "localhost"),
       "Mon, 04 Mar 2024 05:00:00 +0000"},
      {"The report", "A report in PDF.", server.url("/report.pdf"),
       "Mon, 04 Mar 2024 04:00:00 +0000"},
      {"Passwords", "A redirect to a file.", server.url("/to-file", "localhost"),
       "Mon, 04 Mar 2024 03:00:00 +0000"},
  };
  // Holds the first item alone, so that the second run meets one story that is already in the
  // news.
  server.add("/first.xml", HttpTestServer::Reply::ok("", rss({items[0]})));
  server.add("/feed.xml", HttpTestServer::Reply::ok("", rss(items)));

  ScratchDir dir;
  news_test::set_up_door_dir(dir, {});
  ToolRun first = run_import({"--directory", dir.path(), "--full-text", "--quiet",
                              "--headline-length", "80", server.url("/first.xml")});
  // The server's record runs on through both runs; this count marks where the second begins.
  std::size_t earlier = server.requests().size();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  // Without --quiet, which keeps a page's failure to itself.
  ToolRun run =
      run_import({"--directory", dir.path(), "--append", "--full-text",
                  "--timeout", "2", "--headline-length", "80", "--log",
                  dir.file("import.log"), server.url("/feed.xml")});
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<Article> news;
  std::string error;
  ASSERT_TRUE(read_news(dir.path(), &news, &error)) << error;
  // Nine, not ten: the bridge is in both feeds, and --append does not add it a second time.
  ASSERT_EQ(news.size(), items.size());
  const Article* a = find(news, items[0].title);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->first_part.substr(0, a->first_part.find('\n')),
            "2024-03-05 18:30 UTC - Valley News");
  // rfind with position 0 looks at the start alone, so this asks whether the body begins with the
  // dated line, an empty line and the story.
  EXPECT_EQ(a->body.rfind("Valley News, 5 Mar 2024 18:30\n\n"
                          "Councillors voted seven to two on Monday night",
                          0),
            0u)
      << a->body;
  EXPECT_NE(a->body.find("\n\nWhat happens next\n\n"), std::string::npos);
  EXPECT_NE(a->body.find("\n* a temporary footbridge,"), std::string::npos);
  // 9C is the pound sign in code page 437.
  EXPECT_NE(a->body.find("put at \x9C" "1.2 million"), std::string::npos);
  EXPECT_TRUE(ends_with(a->body, "will answer questions.\n\nFrom 127.0.0.1"))
      << a->body;
  a = find(news, items[1].title);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(ends_with(a->body, "and send biscuits.\n\nFrom localhost")) << a->body;
  // The news is in code page 437, so the headline is looked up with 88 and 83 for the two accented
  // letters that the feed gave in UTF-8.
  a = find(news, "F\x88te de la ch\x83taigne : record d'affluence");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->body.find("Fran\x87oise M\x81ller"), std::string::npos) << a->body;
  // 82 is the accented e of code page 437, and the page's curly apostrophe has become a plain one.
  EXPECT_NE(a->body.find("l'\x82" "dition"), std::string::npos) << a->body;
  a = find(news, items[4].title);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(ends_with(a->body, "will answer questions.\n\nFrom 127.0.0.1"));
  // Kept their own text: the paywall's stub is shorter, the others failed.
  for (std::size_t i : {3, 5, 6, 7, 8}) {
    a = find(news, items[i].title);
    ASSERT_NE(a, nullptr);
    // Position 18 of the date is the second digit of the hour: "Mon, 04 Mar 2024 08:00:00" gives
    // 8. This relies on these five items being dated 4 March, before ten o'clock.
    std::string hour(1, items[i].date[18]);
    EXPECT_EQ(a->body, "Valley News, 4 Mar 2024 0" + hour + ":00\n\n" +
                           items[i].description);
  }
  // Each says why, on standard error and in the log.
  struct Failure {
    std::string url;
    const char* reason;
  } failures[] = {
      {items[3].link,
       ": the page's text is not the story (68 bytes, the "
       "item's own text 126: not half as long again and 200 "
       "bytes longer)"},
      {items[5].link, ": timed out after 2 s; the item keeps its own text"},
      {items[6].link, ": larger than 10 MiB; the item keeps its own text"},
      {items[7].link,
       ": not an HTML page (application/pdf); the item keeps "
       "its own text"},
      {items[8].link,
       ": only http and https addresses are fetched (a redirect "
       "to file:///etc/passwd); the item keeps its own text"},
  };
  std::string log = dir.read("import.log");
  // The log is searched from the address on, without the program's name that standard error puts
  // in front.
  for (const Failure& f : failures) {
    EXPECT_NE(run.err.find("gazette-tool import: " + f.url + f.reason + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(log.find(f.url + f.reason + "\n"), std::string::npos) << log;
  }
  // The five and the summary.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 6) << run.err;
  EXPECT_NE(run.err.find("gazette-tool import: 1 feed: 1 read"),
            std::string::npos)
      << run.err;

  // Politely: the feed's User-Agent, a few at a time, a host at most once a
  // second (a redirect's hop too), and the story already in the news not
  // fetched again.
  std::map<std::string, std::vector<HttpTestServer::Request>> by_host;
  // Counted over both runs: one fetch in the first, and none in the second, where the story is
  // already in the news.
  std::size_t bridge_fetches = 0;
  std::vector<HttpTestServer::Request> requests = server.requests();
  for (const HttpTestServer::Request& r : requests) {
    EXPECT_EQ(r.user_agent.rfind("gazette-tool/", 0), 0u) << r.user_agent;
    bridge_fetches += r.path == "/news/bridge";
    // The position in |requests| is worked out from the element's address, so the loop has to go
    // by reference; a copy would have no place in the vector.
    bool this_run = &r - requests.data() >= static_cast<std::ptrdiff_t>(earlier);
    if (this_run && r.path.find(".xml") == std::string::npos)
      by_host[r.host].push_back(r);
  }
  EXPECT_EQ(bridge_fetches, 1u);
  // The mill, the redirect, the page it leads to, and the PDF. The bridge itself is not among them
  // in this run.
  EXPECT_EQ(by_host["127.0.0.1"].size(), 4u);  // with the redirect's hop
  // Items 1, 2, 5, 6 and 8. The redirect to a file adds no request, since it is refused before a
  // second fetch.
  EXPECT_EQ(by_host["localhost"].size(), 5u);
  // Requests are compared in the order the server recorded them. The 950 ms allow for small
  // differences between the moment a turn comes and the moment its request arrives.
  for (auto& [host, requests] : by_host)
    for (std::size_t i = 1; i < requests.size(); ++i)
      EXPECT_GE(requests[i].at - requests[i - 1].at, std::chrono::milliseconds(950))
          << host << " " << requests[i].path;
  EXPECT_LE(server.most_at_once(), 4);

  // A caller opens the story in the door and reads it to its end.
  news_test::Door door(dir);
  door.to_menu();
  door.send("s");
  ASSERT_TRUE(door.wait_row(2, "F\x88te de la ch\x83taigne"));
  // Nine articles are listed, so eight steps down from the first reach the ninth.
  door.send("dddddddd\r");  // the bridge, first in the news, listed last
  ASSERT_TRUE(door.wait_row(22, " Hit any key "));
  door.send(" ");
  ASSERT_TRUE(news_test::page_until(door, [&] {
    return door.screen().text().find("From 127.0.0.1") != std::string::npos;
  }));
  // The viewer's text starts where its last line, "From ...", does; its
  // frame closes the lines. (The viewer joins the paragraphs.)
  std::size_t column = std::string::npos;
  // Stops at the first row that has the line; its column is the left edge of the text on all rows.
  for (int row = 3; row <= 22 && column == std::string::npos; ++row)
    column = door.screen().row_text(row).find("From 127.0.0.1");
  ASSERT_NE(column, std::string::npos);
  std::string shown;
  for (int row = 3; row <= 22; ++row) {
    std::string line = door.screen().row_text(row).substr(column);
    // B3 is the vertical line of the frame in code page 437; what stands right of it is dropped.
    // The added blank stands in for the line break, so that words on two rows do not run together.
    shown += line.substr(0, line.find('\xB3')) + " ";
  }
  // With runs of blanks folded, the passage can be compared without regard to where the viewer
  // wraps its lines.
  std::string folded = import_fold_blanks(shown);
  EXPECT_NE(folded.find("Residents can see the designs at the library on Market "
                        "Street until the end of the month, and the council will "
                        "hold a drop-in evening at the town hall on 21 March, "
                        "from 6pm to 8pm, where the engineers will answer "
                        "questions. From 127.0.0.1"),
            std::string::npos)
      << door.screen().text();
  door.send("x");
  door.quit();
}

TEST(ImportFullText, OnlyForTheFeedsOfAListThatAskForIt) {
  HttpTestServer server;
  server.add("/whole/bridge", html("news.html"));
  server.add("/teaser/bridge", html("news.html"));
  const char* teaser = "Councillors voted 7-2 to replace the old bridge.";
  // The two feeds are alike but for their name and paths, so a difference in the outcome comes
  // from the option in the list. The description passes the word test for the page, so the teaser
  // feed would get the whole story if it asked.
  for (const char* name : {"whole", "teaser"}) {
    std::string path = std::string("/") + name;
    std::vector<Item> items = {
        {name, teaser, server.url(path + "/bridge"),
         "Tue, 05 Mar 2024 18:30:00 +0000"},
        // No page to fetch: said for the feed that asks for whole stories.
        {"No link", "An item without a link.", "",
         "Tue, 05 Mar 2024 17:30:00 +0000"}};
    server.add(path + ".xml", HttpTestServer::Reply::ok("", rss(items)));
  }
  ScratchDir dir;
  // The option stands after the address on its line and holds for that feed alone; the second line
  // has none.
  dir.write("feeds.txt", server.url("/whole.xml") + " --full-text\n" +
                             server.url("/teaser.xml") + "\n");
  ToolRun run = run_import({"--directory", dir.path(), "--quiet", "--feeds",
                            dir.file("feeds.txt"), "--no-from-line"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Compared whole, not searched: the item without a link is reported for the first feed even with
  // --quiet, and the second feed, which has such an item too, adds nothing.
  EXPECT_EQ(run.err, "gazette-tool import: " + server.url("/whole.xml") +
                         ": \"No link\" has no http or https link; the item "
                         "keeps its own text\n");
  std::vector<Article> news;
  std::string error;
  ASSERT_TRUE(read_news(dir.path(), &news, &error)) << error;
  const Article* whole = find(news, "whole");
  const Article* kept = find(news, "teaser");
  ASSERT_TRUE(whole != nullptr && kept != nullptr);
  // With --no-from-line the article ends with the story's own last sentence, without the host's
  // line after it.
  EXPECT_TRUE(ends_with(whole->body, "where the engineers will answer questions."))
      << whole->body;
  EXPECT_EQ(kept->body, teaser);
  // The unchanged body above could also come from a page fetched and turned down, so the requests
  // themselves are checked.
  for (const HttpTestServer::Request& r : server.requests())
    EXPECT_NE(r.path, "/teaser/bridge");
}

TEST(ImportFullText, WhatKeepDroppedIsNotFetchedAgain) {
  HttpTestServer server;
  server.add("/old", html("news.html"));
  server.add("/new", html("blog.html"));
  server.add("/feed.xml",
             HttpTestServer::Reply::ok(
                 "", rss({{"Dry-stone walling on a wet weekend", "Walls.",
                           server.url("/new", "localhost"),
                           "Sun, 03 Mar 2024 20:00:00 +0000"},
                          {"Old river bridge to be rebuilt after council vote",
                           "The bridge.", server.url("/old"),
                           "Sat, 02 Mar 2024 20:00:00 +0000"}})));
  ScratchDir dir;
  // The same arguments serve both passes. With --keep 1 the newer of the two items stays in the
  // news and the older is dropped, so the second pass cannot find the older one there.
  std::vector<std::string> args = {"--directory", dir.path(), "--append",
                                   "--quiet",     "--keep",   "1",
                                   "--full-text", server.url("/feed.xml")};
  for (int pass = 1; pass <= 2; ++pass) {
    ToolRun run = run_import(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t pages = 0;
    for (const HttpTestServer::Request& r : server.requests())
      pages += r.path == "/old" || r.path == "/new";
    // The server's list covers both passes, so the total must be 2 each time: the first pass
    // fetches both pages, the second neither.
    EXPECT_EQ(pages, 2u) << "pass " << pass;
  }
  std::vector<Article> news;
  std::string error;
  ASSERT_TRUE(read_news(dir.path(), &news, &error)) << error;
  ASSERT_EQ(news.size(), 1u);
  // The story that stayed must still be whole after the second pass, not replaced by the feed's
  // short description.
  EXPECT_TRUE(ends_with(news[0].body, "send biscuits.\n\nFrom localhost"));
}
