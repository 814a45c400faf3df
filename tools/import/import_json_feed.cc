// JSON Feed 1.0 and 1.1 (https://jsonfeed.org/version/1 and /1.1) on
// nlohmann-json, whose exceptions stay in here.
#include "tools/import/import_json_feed.h"

#include <nlohmann/json.hpp>
#include <string>

#include "tools/import/import_ascii.h"
#include "tools/import/import_date.h"

namespace {

// Nesting deeper than any feed needs is dropped while parsing, so that a
// hostile document cannot build a tower of values.
constexpr int deepest_json = 16;

// |value|'s string, or "" when it is no string.
std::string json_text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// An item's id: a string as JSON Feed asks, or a number as some feeds give.
std::string json_id(const nlohmann::json& item) {
  auto it = item.find("id");
  if (it == item.end()) return "";
  if (it->is_string()) return import_trimmed(it->get<std::string>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return "";
}

}  // namespace

bool import_is_json_feed(std::string_view document) {
  std::size_t at = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  at = document.find_first_not_of(" \t\r\n", at);
  return at != std::string_view::npos && document[at] == '{';
}

bool import_parse_json_feed(std::string_view document, Feed* feed,
                            std::string* err, std::size_t most_items) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(
        document.begin(), document.end(),
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
          return depth <= deepest_json;
        });
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 2, ..."
    std::string what = e.what();
    std::size_t close = what.find("] ");
    *err = "malformed JSON: " +
           (close == std::string::npos ? what : what.substr(close + 2));
    return false;
  }
  std::string version = doc.is_object() ? json_text(doc, "version") : "";
  std::string_view v = version;
  for (std::string_view scheme : {"https://", "http://"})
    if (v.substr(0, scheme.size()) == scheme) v.remove_prefix(scheme.size());
  if (v != "jsonfeed.org/version/1" && v != "jsonfeed.org/version/1.1") {
    *err = version.empty() ? "not a JSON Feed (no \"version\" of jsonfeed.org)"
                           : "not a JSON Feed (its version is \"" +
                                 version.substr(0, 80) + "\")";
    return false;
  }
  feed->title = json_text(doc, "title");
  auto items = doc.find("items");
  if (items == doc.end() || !items->is_array()) {
    *err = "JSON Feed without \"items\"";
    return false;
  }
  for (const nlohmann::json& entry : *items) {
    if (!entry.is_object()) continue;
    FeedItem item;
    item.title = json_text(entry, "title");
    item.id = json_id(entry);
    item.link = import_trimmed(json_text(entry, "url"));
    if (item.link.empty())
      item.link = import_trimmed(json_text(entry, "external_url"));
    // Plain text as the feed gives it, else its HTML reduced as RSS
    // descriptions are, else the summary.
    item.body = json_text(entry, "content_text");
    auto blank = [](const std::string& text) {
      return text.find_first_not_of(" \t\r\n") == std::string::npos;
    };
    if (blank(item.body))
      item.body = import_feed_html_text(json_text(entry, "content_html"));
    if (blank(item.body)) item.body = json_text(entry, "summary");
    for (const char* key : {"date_published", "date_modified"})
      if (!item.has_date)
        item.has_date = import_parse_date(import_trimmed(json_text(entry, key)),
                                          &item.date);
    import_feed_add_item(std::move(item), most_items, feed);
  }
  return true;
}
