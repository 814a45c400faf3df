// Feed parsing: RSS 2.0, RSS 1.0 (RDF) and Atom on libxml2 (external
// entities and DTDs never loaded), JSON Feed on nlohmann-json.
#include "tools/import/import_feed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/import/import_date.h"
#include "tools/import/import_text.h"
#include "tools/import/import_xml.h"
#include "tools/news/tool_files.h"

namespace {

constexpr const char* rss1_ns = "http://purl.org/rss/1.0/";
constexpr const char* rss09_ns = "http://my.netscape.com/rdf/simple/0.9/";
constexpr const char* atom_ns = "http://www.w3.org/2005/Atom";
constexpr const char* atom03_ns = "http://purl.org/atom/ns#";
constexpr const char* content_ns = "http://purl.org/rss/1.0/modules/content/";
constexpr const char* dc_ns = "http://purl.org/dc/elements/1.1/";
constexpr const char* rdf_ns = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Most text taken from one element, entities included (a guard against
// entities that expand to billions of bytes).
constexpr std::size_t largest_field = 1u << 20;

struct ContextFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct CharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// Feeds never get anything from outside the document.
xmlParserInputPtr refuse_entity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

// The first error of a parse: the one that says what is wrong (later ones
// follow from it).
struct FirstError {
  std::string message;
  int line = 0;
  bool set = false;
};

void keep_first_error(void* user, xmlErrorPtr error) {
  FirstError* first = static_cast<FirstError*>(user);
  if (first->set || error == nullptr || error->level < XML_ERR_ERROR) return;
  first->set = true;
  first->line = error->line;
  if (error->message != nullptr) first->message = error->message;
  while (!first->message.empty() &&
         (first->message.back() == '\n' || first->message.back() == ' '))
    first->message.pop_back();
}

const char* chars(const xmlChar* text) {
  return reinterpret_cast<const char*>(text);
}

bool same(const xmlChar* a, const char* b) {
  return a != nullptr && std::strcmp(chars(a), b) == 0;
}

// An element of the feed's own vocabulary (no namespace, RSS 1.0/0.9 or
// Atom) named |name|.
bool is_core(const xmlNode* node, const char* name) {
  if (node->type != XML_ELEMENT_NODE || !same(node->name, name)) return false;
  if (node->ns == nullptr || node->ns->href == nullptr) return true;
  const xmlChar* href = node->ns->href;
  return same(href, rss1_ns) || same(href, rss09_ns) || same(href, atom_ns) ||
         same(href, atom03_ns);
}

bool is_ext(const xmlNode* node, const char* ns, const char* name) {
  return node->type == XML_ELEMENT_NODE && same(node->name, name) &&
         node->ns != nullptr && same(node->ns->href, ns);
}

const xmlNode* child(const xmlNode* parent, const char* name) {
  for (const xmlNode* n = parent->children; n != nullptr; n = n->next)
    if (is_core(n, name)) return n;
  return nullptr;
}

void collect_text(const xmlNode* node, int depth, std::string* out) {
  for (; node != nullptr && out->size() < largest_field; node = node->next) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content != nullptr) *out += chars(node->content);
        break;
      case XML_ENTITY_REF_NODE: {
        // Only entities declared inside the document; an external entity
        // (a file, a URL) is never read and adds nothing.
        const xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
        if (entity == nullptr || depth > 8 ||
            entity->etype != XML_INTERNAL_GENERAL_ENTITY)
          break;
        if (entity->children != nullptr)
          collect_text(entity->children, depth + 1, out);
        else if (entity->content != nullptr)
          *out += chars(entity->content);
        break;
      }
      case XML_ELEMENT_NODE:
        collect_text(node->children, depth + 1, out);
        break;
      default:
        break;
    }
  }
  if (out->size() > largest_field) out->resize(largest_field);
}

std::string text_of(const xmlNode* node) {
  std::string out;
  if (node != nullptr) collect_text(node->children, 0, &out);
  return out;
}

// The markup inside |node| (an Atom xhtml construct), as HTML source.
std::string markup_of(const xmlNode* node) {
  std::string out;
  xmlBuffer* buffer = xmlBufferCreate();
  if (buffer == nullptr) return text_of(node);
  for (const xmlNode* n = node->children; n != nullptr; n = n->next) {
    xmlNodeDump(buffer, node->doc, const_cast<xmlNode*>(n), 0, 0);
    if (static_cast<std::size_t>(xmlBufferLength(buffer)) > largest_field) break;
  }
  out.assign(chars(xmlBufferContent(buffer)),
             static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return out;
}

std::string attribute(const xmlNode* node, const char* name,
                      const char* ns = nullptr) {
  std::unique_ptr<xmlChar, CharFree> value(
      ns == nullptr ? xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name))
                    : xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                   reinterpret_cast<const xmlChar*>(ns)));
  return value ? std::string(chars(value.get())) : std::string();
}

std::string trimmed(std::string_view s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

// An RSS text element: HTML by custom, often escaped twice.
std::string rss_text(const xmlNode* node) {
  return node == nullptr ? "" : import_html_to_text(text_of(node));
}

// An Atom text construct: type "text" (the default), "html" or "xhtml".
// Content given by reference (src=) or of another media type gives "".
std::string atom_text(const xmlNode* node) {
  if (node == nullptr || !attribute(node, "src").empty()) return "";
  std::string type = attribute(node, "type");
  if (type.empty() || type == "text" || type == "text/plain")
    return text_of(node);
  if (type == "html" || type == "text/html")
    return import_html_to_text(text_of(node));
  if (type == "xhtml" || type == "application/xhtml+xml")
    return import_html_to_text(markup_of(node));
  return "";
}

void set_date(const xmlNode* node, FeedItem* item) {
  if (item->has_date || node == nullptr) return;
  item->has_date = import_parse_date(trimmed(text_of(node)), &item->date);
}

// RSS 2.0 and RSS 1.0 items share most of their elements.
FeedItem rss_item(const xmlNode* node) {
  FeedItem item;
  const xmlNode *encoded = nullptr, *description = nullptr, *pub_date = nullptr,
                *dc_date = nullptr;
  for (const xmlNode* n = node->children; n != nullptr; n = n->next) {
    if (is_core(n, "title")) item.title = rss_text(n);
    else if (is_core(n, "link")) item.link = trimmed(text_of(n));
    else if (is_core(n, "guid")) item.id = trimmed(text_of(n));
    else if (is_core(n, "description")) description = n;
    else if (is_core(n, "pubDate")) pub_date = n;
    else if (is_ext(n, content_ns, "encoded")) encoded = n;
    else if (is_ext(n, dc_ns, "date")) dc_date = n;
  }
  if (item.id.empty()) item.id = trimmed(attribute(node, "about", rdf_ns));
  item.body = rss_text(encoded != nullptr ? encoded : description);
  if (item.body.find_first_not_of(" \n") == std::string::npos && encoded != nullptr)
    item.body = rss_text(description);
  set_date(pub_date, &item);
  set_date(dc_date, &item);
  return item;
}

FeedItem atom_entry(const xmlNode* node) {
  FeedItem item;
  const xmlNode *content = nullptr, *summary = nullptr, *published = nullptr,
                *updated = nullptr;
  for (const xmlNode* n = node->children; n != nullptr; n = n->next) {
    if (is_core(n, "title")) {
      item.title = atom_text(n);
    } else if (is_core(n, "id")) {
      item.id = trimmed(text_of(n));
    } else if (is_core(n, "link")) {
      std::string rel = attribute(n, "rel");
      if (item.link.empty() && (rel.empty() || rel == "alternate"))
        item.link = trimmed(attribute(n, "href"));
    } else if (is_core(n, "content")) {
      content = n;
    } else if (is_core(n, "summary")) {
      summary = n;
    } else if (is_core(n, "published") || is_core(n, "issued")) {
      published = n;
    } else if (is_core(n, "updated") || is_core(n, "modified")) {
      updated = n;
    } else if (is_ext(n, dc_ns, "date")) {
      if (updated == nullptr) updated = n;
    }
  }
  item.body = atom_text(content);
  if (item.body.find_first_not_of(" \n") == std::string::npos)
    item.body = atom_text(summary);
  set_date(published, &item);
  set_date(updated, &item);
  return item;
}

void add_item(FeedItem item, std::size_t most_items, Feed* feed) {
  if (feed->items.size() >= most_items) {
    ++feed->ignored_items;
    return;
  }
  feed->items.push_back(std::move(item));
}

}  // namespace

namespace {

// Parses |document| as XML with the guards every feed gets; null with |err|
// when it is not well-formed.
UniqueXmlDoc read_xml(std::string_view document, std::string* err) {
  if (document.size() > import_largest_document) {
    char text[96];
    snprintf(text, sizeof text, "the feed is larger than %zu MiB",
             import_largest_document >> 20);
    *err = text;
    return nullptr;
  }
  xmlInitParser();
  xmlSetExternalEntityLoader(refuse_entity);
  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
  if (ctxt == nullptr) {
    *err = "out of memory";
    return nullptr;
  }
  // No XML_PARSE_NOENT (entities stay references, see collect_text), no
  // DTD loading, no network.
  FirstError first;
  xmlSetStructuredErrorFunc(&first, keep_first_error);
  UniqueXmlDoc doc(xmlCtxtReadMemory(
      ctxt.get(), document.data(), static_cast<int>(document.size()), nullptr,
      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (doc == nullptr || !ctxt->wellFormed) {
    char where[32] = "";
    if (first.line > 0) snprintf(where, sizeof where, " at line %d", first.line);
    *err = "malformed XML" + std::string(where) + ": " +
           (first.message.empty() ? std::string("not XML") : first.message);
    return nullptr;
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    *err = "empty document";
    return nullptr;
  }
  return doc;
}

// The xmlUrl of every outline below |node|, nested ones too.
void collect_outlines(const xmlNode* node, int depth,
                      std::vector<std::string>* urls) {
  for (; node != nullptr && depth < 64; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || !same(node->name, "outline")) continue;
    std::string url = trimmed(attribute(node, "xmlUrl"));
    if (!url.empty()) urls->push_back(url);
    collect_outlines(node->children, depth + 1, urls);
  }
}

}  // namespace

bool import_parse_opml(std::string_view document,
                       std::vector<std::string>* urls, std::string* err) {
  urls->clear();
  UniqueXmlDoc doc = read_xml(document, err);
  if (doc == nullptr) return false;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root->type != XML_ELEMENT_NODE || !same(root->name, "opml")) {
    *err = "not an OPML file (its root element is <" +
           std::string(chars(root->name)) + ">)";
    return false;
  }
  for (const xmlNode* n = root->children; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE && same(n->name, "body"))
      collect_outlines(n->children, 0, urls);
  return true;
}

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
  if (it->is_string()) return trimmed(it->get<std::string>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return "";
}

bool is_json_feed(std::string_view document) {
  std::size_t at = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  at = document.find_first_not_of(" \t\r\n", at);
  return at != std::string_view::npos && document[at] == '{';
}

// JSON Feed 1.0 and 1.1 (https://jsonfeed.org/version/1 and /1.1).
bool parse_json_feed(std::string_view document, Feed* feed, std::string* err,
                     std::size_t most_items) {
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
    *err = version.empty()
               ? "not a JSON Feed (no \"version\" of jsonfeed.org)"
               : "not a JSON Feed (its version is \"" + version.substr(0, 80) +
                     "\")";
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
    item.link = trimmed(json_text(entry, "url"));
    if (item.link.empty()) item.link = trimmed(json_text(entry, "external_url"));
    // Plain text as the feed gives it, else its HTML reduced as RSS
    // descriptions are, else the summary.
    item.body = json_text(entry, "content_text");
    auto blank = [](const std::string& text) {
      return text.find_first_not_of(" \t\r\n") == std::string::npos;
    };
    if (blank(item.body))
      item.body = import_html_to_text(json_text(entry, "content_html"));
    if (blank(item.body)) item.body = json_text(entry, "summary");
    for (const char* key : {"date_published", "date_modified"})
      if (!item.has_date)
        item.has_date =
            import_parse_date(trimmed(json_text(entry, key)), &item.date);
    add_item(std::move(item), most_items, feed);
  }
  return true;
}

}  // namespace

bool import_parse_feed(std::string_view document, Feed* feed, std::string* err,
                       std::size_t most_items) {
  *feed = Feed{};
  most_items = std::max(most_items, import_most_items);
  if (document.size() > import_largest_document) {
    *err = tool_format("the feed is larger than %zu MiB",
                       import_largest_document >> 20);
    return false;
  }
  if (is_json_feed(document))
    return parse_json_feed(document, feed, err, most_items);
  UniqueXmlDoc doc = read_xml(document, err);
  if (doc == nullptr) return false;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (is_core(root, "rss")) {
    const xmlNode* channel = child(root, "channel");
    if (channel == nullptr) {
      *err = "RSS feed without a <channel>";
      return false;
    }
    feed->title = rss_text(child(channel, "title"));
    for (const xmlNode* n = channel->children; n != nullptr; n = n->next)
      if (is_core(n, "item")) add_item(rss_item(n), most_items, feed);
  } else if (is_ext(root, rdf_ns, "RDF")) {
    if (const xmlNode* channel = child(root, "channel"))
      feed->title = rss_text(child(channel, "title"));
    for (const xmlNode* n = root->children; n != nullptr; n = n->next)
      if (is_core(n, "item")) add_item(rss_item(n), most_items, feed);
  } else if (is_core(root, "feed")) {
    feed->title = atom_text(child(root, "title"));
    for (const xmlNode* n = root->children; n != nullptr; n = n->next)
      if (is_core(n, "entry")) add_item(atom_entry(n), most_items, feed);
  } else {
    *err = "not an RSS or Atom feed (its root element is <" +
           std::string(chars(root->name)) + ">)";
    return false;
  }
  return true;
}

ImportFileRead import_read_file(const std::string& path, std::string* bytes,
                                int* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = errno;
    return ImportFileRead::cannot_open;
  }
  bytes->clear();
  char buffer[65536];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (bytes->size() + got > import_largest_document) {
      fclose(file);
      return ImportFileRead::too_large;
    }
    bytes->append(buffer, got);
  }
  bool failed = ferror(file) != 0;
  *error = errno;
  fclose(file);
  return failed ? ImportFileRead::cannot_read : ImportFileRead::done;
}
