// Whole stories for feed items that carry only a teaser: the linked pages
// fetched politely, their story taken when it is clearly the item's, and
// laid out as an article body for the door. [import_story.cc]
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/import_fetch.h"

// The note that ends a story cut to fit the door.
constexpr std::string_view import_story_shortened =
    "[This story was shortened: the door holds no more of it.]";

// One page to fetch, and what came of it.
struct StoryPage {
  std::string url;
  bool ok = false;
  std::string html;          // the page's bytes, when |ok|
  std::string content_type;  // its HTTP Content-Type ("" when none)
  std::string final_url;     // where it came from, after redirects
  std::string error;         // why not, when not |ok|
};

// Fetches every page of |pages| with |limits| on |threads| threads (1 to
// 8) at most at once, and one host at most once a |spacing_ms| (a new
// request waits for its host's turn, and so does each hop of a redirect,
// which is followed up to |limits|.redirects times and only to http and
// https; pages go in their order otherwise). Never fails as a whole: each
// page says how it went.
void import_story_fetch_all(std::vector<StoryPage>* pages,
                            const FetchLimits& limits, std::size_t threads,
                            int spacing_ms = 1000);

// The host of |url| ("www.example.org" of "https://www.example.org:8080/a"),
// lower case; "" when it has none.
std::string import_story_host(std::string_view url);

// True when the page's |story| (plain UTF-8) is clearly the whole of the
// item whose text was |description| and title |headline|: at least half as
// long again as the description and 200 bytes longer, and holding at least
// three in five of the description's words, or of the headline's (words of
// four letters and more, matched on their first four or five).
bool import_story_is_whole(std::string_view story, std::string_view description,
                           std::string_view headline);

// Why |story| is not the whole of the item (as import_story_is_whole
// judges it), in a few words for the sysop ("nothing on the page reads as
// a story", "412 bytes, the item's own text 380: ..."); "" when it is.
std::string import_story_fault(std::string_view story,
                               std::string_view description,
                               std::string_view headline);

// An article body (code page 437, as import_body makes them) from |story|:
// |first_line| (code page 437, as import_from_line makes it) when it is not
// empty, its paragraphs as long as they fit the door's article, then, when
// some had to go, the import_story_shortened line; and last "From |host|"
// when |host| is not empty.
std::string import_story_body(std::string_view story, std::string_view host,
                              std::string_view first_line = "");
