// The page reader's names and weights: the tags it never reads, the site's
// parts, the class and id words with their weights, what marks a story,
// the tags' starting scores and the blocks that break text. Read by
// import_extract.cc alone; import_extract.cc's opening comment tells how they
// are used.
#pragma once

#include <string_view>

namespace {

// Elements that never hold any of the story. <head> is not one of them:
// libxml2 builds the tree as HTML 4 did, and puts elements it does not know
// (<article>, <main>, <header>) into the head when they come before a
// <body> tag, which HTML 5 lets a page leave out.
constexpr std::string_view skipped_tags[] = {
    // Not text
    "script",
    "style",
    "noscript",
    "template",
    "iframe",
    "object",
    "embed",
    "svg",
    "math",
    "canvas",
    "video",
    "audio",
    "map",
    "title",
    // Form controls
    "button",
    "select",
    "input",
    "textarea",
    "label",
    // Pictures with their captions
    "figure",
    "figcaption",
    "picture",
};

// A site's parts: left out beside the story, never above it (whole pages
// sit in an ASP.NET <form>, stories in the <aside> of a broken theme).
constexpr std::string_view part_tags[] = {
    "form", "dialog", "nav", "menu", "aside", "footer",
};

// Words after which a furniture word names what a layout holds, not the
// element: "has-sidebar", "no-ads", "with-nav".
constexpr std::string_view holding_words[] = {"has", "no", "with", "without"};

// Words of class and id attributes. |weight| counts in scoring (a positive
// word makes a story's container likely, a negative one unlikely); |never|
// says an element named so is no part of the story wherever it is.
struct ClassWord {
  std::string_view word;
  int weight;
  bool never;
};

constexpr ClassWord class_words[] = {
    // Story
    {"article", 25, false},
    {"body", 25, false},
    {"content", 25, false},
    {"entry", 25, false},
    {"hentry", 25, false},
    {"main", 25, false},
    {"post", 25, false},
    {"story", 25, false},
    {"text", 25, false},
    {"blog", 25, false},
    {"page", 10, false},
    // Comments and what readers do
    {"comment", -25, true},
    {"comments", -25, true},
    {"disqus", -25, true},
    {"respond", -25, true},
    {"replies", -25, true},
    {"share", -25, true},
    {"sharing", -25, true},
    {"social", -25, true},
    {"newsletter", -25, true},
    {"subscribe", -25, true},
    {"signup", -25, true},
    {"login", -25, true},
    // Other stories
    {"related", -25, true},
    {"recommended", -25, true},
    {"more", -10, false},
    {"popular", -25, true},
    {"trending", -25, true},
    {"promo", -25, true},
    {"outbrain", -25, true},
    {"taboola", -25, true},
    // The site around the story
    {"nav", -25, true},
    {"navbar", -25, true},
    {"navigation", -25, true},
    {"menu", -25, true},
    {"breadcrumb", -25, true},
    {"breadcrumbs", -25, true},
    {"pagination", -25, true},
    {"pager", -25, true},
    {"sidebar", -25, true},
    {"widget", -25, true},
    {"masthead", -25, true},
    {"footer", -25, true},
    {"foot", -25, false},
    {"header", -10, false},
    {"breaking", -25, true},
    {"ticker", -25, true},
    {"skip", -25, true},
    {"toolbar", -25, true},
    {"tools", -25, true},
    {"tags", -25, true},
    {"meta", -10, false},
    {"contact", -25, false},
    // Notices and advertising
    {"cookie", -25, true},
    {"cookies", -25, true},
    {"consent", -25, true},
    {"gdpr", -25, true},
    {"popup", -25, true},
    {"modal", -25, true},
    {"ad", -25, true},
    {"ads", -25, true},
    {"advert", -25, true},
    {"advertisement", -25, true},
    {"sponsor", -25, true},
    {"sponsored", -25, true},
    {"hidden", -25, true},
    {"paywall", -25, true},
    // Pictures and repeats of the story's own words
    {"caption", -25, true},
    {"credit", -25, true},
    {"pullquote", -25, true},
    {"media", -25, false},
};

// What marks a story, by rank: an attribute holding a word (|tag| empty),
// or a tag.
struct StoryMark {
  std::string_view tag;
  std::string_view attribute;
  std::string_view word;
  int rank;
};

constexpr StoryMark story_marks[] = {
    {"", "itemprop", "articleBody", 4},
    {"", "class", "entry-content", 3},
    {"", "class", "post-content", 3},
    {"", "class", "article-body", 3},
    {"", "class", "article-content", 3},
    {"", "class", "story-body", 3},
    {"", "class", "post-body", 3},
    {"article", "", "", 2},
    {"main", "", "", 1},
    {"", "role", "main", 1},
};

// Starting scores of containers by tag.
struct TagWeight {
  std::string_view tag;
  int weight;
};

constexpr TagWeight tag_weights[] = {
    {"div", 5}, {"article", 5},    {"main", 5},     {"section", 3}, {"pre", 3},
    {"td", 3},  {"blockquote", 3}, {"address", -3}, {"ol", -3},     {"ul", -3},
    {"dl", -3}, {"dd", -3},        {"dt", -3},      {"li", -3},     {"h1", -5},
    {"h2", -5}, {"h3", -5},        {"h4", -5},      {"h5", -5},     {"h6", -5},
    {"th", -5},
};

// Blocks: where they start and end the text breaks (a paragraph or a line).
constexpr std::string_view paragraph_tags[] = {
    "p",      "div",        "section", "article",  "main",
    "header", "blockquote", "pre",     "table",    "ul",
    "ol",     "dl",         "h1",      "h2",       "h3",
    "h4",     "h5",         "h6",      "address",  "hr",
    "center", "details",    "summary", "fieldset", "body",
};
constexpr std::string_view line_tags[] = {"li", "tr", "dt", "dd", "caption"};

constexpr std::size_t marked_shortest = 140;    // bytes outside links
constexpr std::size_t paragraph_shortest = 25;  // bytes
constexpr int deepest = 250;  // elements deeper than this are not read

}  // namespace
