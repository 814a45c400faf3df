// RSS 2.0, 0.9x and 1.0 (RDF), Atom 1.0 and 0.3 and JSON Feed 1.0/1.1
// read into plain items, with libxml2 set up so that a hostile feed cannot
// reach the network or local files (no DTD loading, no external entities)
// and reads what feed readers read (import_xml.h). [import_feed.cc]
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Feeds larger than this are refused; items after the first import_most_items
// of a feed (or the count asked for, when larger) are ignored and counted.
constexpr std::size_t import_largest_document = 10u << 20;
constexpr std::size_t import_most_items = 1000;

// One item of a feed, as plain UTF-8 text (HTML already reduced).
struct FeedItem {
  std::string title;
  std::string body;  // content:encoded, content, description or summary
  std::string link;
  std::string id;    // guid, Atom id or rdf:about; "" when the feed has none
  bool has_date = false;
  int64_t date = 0;  // seconds since 1970 UTC
};

struct Feed {
  std::string title;  // the channel's or feed's title, plain text
  std::vector<FeedItem> items;  // in document order
  std::size_t ignored_items = 0;  // beyond the most items taken
  // What was wrong with a document read only by repairing it ("malformed
  // XML at line 3: ..."); "" when it was well-formed.
  std::string repaired;
};

// Parses |document|: JSON Feed when it starts with "{", else XML in the
// encoding its byte order mark or declaration names, else the charset of
// |content_type| (the HTTP Content-Type it came with), else UTF-8 (see
// import_read_xml). A document with slips feed readers forgive is read as
// far as it goes, |feed|->repaired saying what was wrong. False with |err|
// ("malformed XML at line 3: ...", "not an RSS or Atom feed ...",
// "malformed JSON: ...", "not a JSON Feed ...") when it is not a feed, or a
// repaired one without a single item.
// At most max(|most_items|, import_most_items) items are taken.
bool import_parse_feed(std::string_view document, Feed* feed, std::string* err,
                       std::size_t most_items = import_most_items,
                       std::string_view content_type = "");

// The feeds of an OPML file (as feed readers export their subscriptions):
// the xmlUrl attribute of every <outline> in its <body>, nested ones too, in
// document order. False with |err| when it is not well-formed XML or its
// root is not <opml>.
bool import_parse_opml(std::string_view document,
                       std::vector<std::string>* urls, std::string* err);

// Shared by the readers of every kind (import_feed.cc, import_json_feed.cc).
// Takes |item| into |feed| with windows-1252's control range made the
// letters feeds mean by it; beyond |most_items| it is counted, not taken.
void import_feed_add_item(FeedItem item, std::size_t most_items, Feed* feed);
// |html| reduced to plain text, every HTML named reference known.
std::string import_feed_html_text(std::string_view html);
