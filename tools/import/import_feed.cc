// Feed parsing: RSS 2.0, 0.9x and 1.0 (RDF) and Atom 1.0 and 0.3 on libxml2
// (see import_xml.h for what every document gets), their common extensions
// (Dublin Core, content, iTunes, Media RSS); JSON Feed in import_json_feed.cc.
#include "tools/import/import_feed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/import/import_ascii.h"
#include "tools/import/import_date.h"
#include "tools/import/import_entities.h"
#include "tools/import/import_json_feed.h"
#include "tools/import/import_text.h"
#include "tools/import/import_xml.h"
#include "tools/news/tool_files.h"

namespace {

// The feeds' own vocabularies.
constexpr const char* core_namespaces[] = {
    "http://purl.org/rss/1.0/",                 // RSS 1.0
    "http://my.netscape.com/rdf/simple/0.9/",   // RSS 0.90
    "http://purl.org/rss/1.0/modules/rss091#",  // RSS 0.91 in RDF
    "http://blogs.law.harvard.edu/tech/rss",    // RSS 2.0 in a namespace
    "http://www.w3.org/2005/Atom",              // Atom 1.0, a10: in RSS
    "http://purl.org/atom/ns#",                 // Atom 0.3
    "http://purl.org/echo/",                    // the drafts before it
    "http://purl.org/pie/",
    "http://example.com/newformat#",
    "http://example.com/necho",
    "uri/of/echo/namespace#",
};

// Userland's namespaces for RSS: "http://backend.userland.com/rss",
// ".../rss2" and the like.
bool is_userland(std::string_view href) {
  return href.find("backend.userland.com/rss") != std::string_view::npos;
}

// Extensions, and the prefix feeds give each (for a prefix the feed
// forgot to declare).
struct Extension {
  const char* prefix;
  const char* href;
};
constexpr Extension content_ns = {"content",
                                  "http://purl.org/rss/1.0/modules/content/"};
constexpr Extension dc_ns = {"dc", "http://purl.org/dc/elements/1.1/"};
constexpr Extension dcterms_ns = {"dcterms", "http://purl.org/dc/terms/"};
constexpr Extension itunes_ns = {"itunes",
                                 "http://www.itunes.com/dtds/podcast-1.0.dtd"};
constexpr Extension media_ns = {"media", "http://search.yahoo.com/mrss/"};
constexpr Extension xhtml_ns = {"xhtml", "http://www.w3.org/1999/xhtml"};
constexpr const char* rdf_ns = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Most text taken from one element, entities included (a guard against
// entities that expand to billions of bytes).
constexpr std::size_t largest_field = 1u << 20;

struct CharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

const char* chars(const xmlChar* text) {
  return reinterpret_cast<const char*>(text);
}

bool same(const xmlChar* a, const char* b) {
  return a != nullptr && std::strcmp(chars(a), b) == 0;
}

// An element of the feed's own vocabulary (no namespace, or one of
// core_namespaces) named |name|.
bool is_core(const xmlNode* node, const char* name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE ||
      !same(node->name, name))
    return false;
  if (node->ns == nullptr || node->ns->href == nullptr) return true;
  for (const char* href : core_namespaces)
    if (same(node->ns->href, href)) return true;
  return is_userland(chars(node->ns->href));
}

// An element |name| of |ns|: in its namespace (Media RSS's with or without
// the final "/"), or written "prefix:name" with the prefix undeclared.
bool is_ext(const xmlNode* node, const Extension& ns, const char* name) {
  if (node->type != XML_ELEMENT_NODE) return false;
  if (node->ns == nullptr) {
    std::string_view qname = chars(node->name);
    std::size_t colon = qname.find(':');
    return colon != std::string_view::npos &&
           qname.substr(0, colon) == ns.prefix &&
           qname.substr(colon + 1) == name;
  }
  if (!same(node->name, name) || node->ns->href == nullptr) return false;
  std::string_view href = chars(node->ns->href), want = ns.href;
  return href == want ||
         (want.back() == '/' && href == want.substr(0, want.size() - 1));
}

const xmlNode* child(const xmlNode* parent, const char* name) {
  for (const xmlNode* n = parent->children; n != nullptr; n = n->next)
    if (is_core(n, name)) return n;
  return nullptr;
}

void collect_text(const xmlNode* node, int depth, std::string* out);

// The text of |node| alone.
void collect_node(const xmlNode* node, int depth, std::string* out) {
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      if (node->content != nullptr) *out += chars(node->content);
      break;
    case XML_ENTITY_REF_NODE: {
      // Only entities declared inside the document (or HTML's, which
      // import_read_xml declares); an external entity (a file, a URL) is
      // never read and adds nothing.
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

// The text of |node| and the siblings after it.
void collect_text(const xmlNode* node, int depth, std::string* out) {
  for (; node != nullptr && out->size() < largest_field; node = node->next)
    collect_node(node, depth, out);
  if (out->size() > largest_field) out->resize(largest_field);
}

std::string text_of(const xmlNode* node) {
  std::string out;
  if (node != nullptr) collect_text(node->children, 0, &out);
  return out;
}

void append_escaped(std::string_view text, std::string* out) {
  for (char c : text) {
    if (c == '<')
      *out += "&lt;";
    else if (c == '>')
      *out += "&gt;";
    else if (c == '&')
      *out += "&amp;";
    else
      out->push_back(c);
  }
}

// The markup below |node| (XHTML in any prefix, or none) as HTML source:
// elements by their local names, without attributes (the text reduction
// needs none), text escaped.
void collect_markup(const xmlNode* node, int depth, std::string* out) {
  for (; node != nullptr && out->size() < largest_field; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && depth < 64) {
      std::string_view name = chars(node->name);
      if (node->ns == nullptr && name.find(':') != std::string_view::npos)
        name.remove_prefix(name.find(':') + 1);
      *out += "<" + std::string(name) + ">";
      collect_markup(node->children, depth + 1, out);
      *out += "</" + std::string(name) + ">";
    } else {  // text, or an element nested too deep for its markup
      std::string text;
      collect_node(node, 0, &text);
      append_escaped(text, out);
    }
  }
  if (out->size() > largest_field) out->resize(largest_field);
}

std::string markup_of(const xmlNode* node) {
  std::string out;
  if (node != nullptr) collect_markup(node->children, 0, &out);
  return out;
}

bool has_element_child(const xmlNode* node) {
  for (const xmlNode* n = node->children; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return true;
  return false;
}

std::string attribute(const xmlNode* node, const char* name,
                      const char* ns = nullptr) {
  std::unique_ptr<xmlChar, CharFree> value(
      ns == nullptr
          ? xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name))
          : xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                         reinterpret_cast<const xmlChar*>(ns)));
  return value ? std::string(chars(value.get())) : std::string();
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The bytes |text| encodes in base64 (blanks and line breaks skipped, the
// end at the first "=" or byte outside the alphabet).
std::string base64_decoded(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
      continue;
    else
      break;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// An RSS text element: HTML by custom, often escaped twice.
std::string rss_text(const xmlNode* node) {
  return node == nullptr ? "" : import_feed_html_text(text_of(node));
}

// A Media RSS text: plain unless its type says "html".
std::string media_text(const xmlNode* node) {
  return attribute(node, "type") == "html"
             ? import_feed_html_text(text_of(node))
             : text_of(node);
}

// An Atom text construct: type "text" (the default), "html" or "xhtml"
// (Atom 0.3: "text/plain", "text/html", "application/xhtml+xml", and a
// mode of "xml", "escaped" or "base64"). Content given by reference (src=)
// or of another media type gives "".
std::string atom_text(const xmlNode* node) {
  if (node == nullptr || !attribute(node, "src").empty()) return "";
  std::string type = lowered(attribute(node, "type"));
  std::string mode = lowered(attribute(node, "mode"));
  bool plain = type.empty() || type == "text" || type == "text/plain";
  bool html = type == "html" || type == "text/html";
  bool xhtml = type == "xhtml" || type == "application/xhtml+xml";
  if (!plain && !html && !xhtml) return "";
  if (mode == "base64") {
    std::string decoded = base64_decoded(text_of(node));
    return plain ? decoded : import_feed_html_text(decoded);
  }
  if (mode == "escaped") {
    return plain ? text_of(node) : import_feed_html_text(text_of(node));
  }
  if (xhtml || (html && has_element_child(node)))
    return import_feed_html_text(markup_of(node));
  return html ? import_feed_html_text(text_of(node)) : text_of(node);
}

// The texts an item carries: its full content (content:encoded,
// <fullitem>, an XHTML body, Atom's content) beats a summary (description,
// dc:description, iTunes' summary and subtitle, media:description, Atom's
// summary); of either kind the longest is taken.
struct ItemTexts {
  std::string full, summary;
  bool any_full = false;
  void offer(std::string text, bool is_full) {
    any_full = any_full || is_full;
    std::string& slot = is_full ? full : summary;
    if (!blank(text) && text.size() > slot.size()) slot = std::move(text);
  }
  std::string body() const { return blank(full) ? summary : full; }
};

// The title an item carries, first of its own, else Dublin Core's, else
// Media RSS's.
struct ItemTitle {
  std::string own, dc, media;
  std::string title() const {
    return !blank(own) ? own : !blank(dc) ? dc : media;
  }
};

// A Media RSS element: media:title and media:description, directly or in
// media:group and media:content.
void media_element(const xmlNode* n, int depth, ItemTitle* title,
                   ItemTexts* texts) {
  if (is_ext(n, media_ns, "title")) {
    if (blank(title->media)) title->media = media_text(n);
  } else if (is_ext(n, media_ns, "description")) {
    texts->offer(media_text(n), false);
  } else if (depth < 2 &&
             (is_ext(n, media_ns, "group") || is_ext(n, media_ns, "content"))) {
    for (const xmlNode* c = n->children; c != nullptr; c = c->next)
      media_element(c, depth + 1, title, texts);
  }
}

// The item's date: the first of |nodes| (in order of preference) that
// holds one.
void set_date(std::initializer_list<const xmlNode*> nodes, FeedItem* item) {
  for (const xmlNode* node : nodes) {
    if (node == nullptr) continue;
    item->has_date =
        import_parse_date(import_trimmed(text_of(node)), &item->date);
    if (item->has_date) return;
  }
}

void keep_first(const xmlNode* node, const xmlNode** slot) {
  if (*slot == nullptr) *slot = node;
}

// Dates every kind of item may carry, by Dublin Core and Atom's elements
// (RSS feeds written by .NET put Atom's <a10:updated> in).
struct ItemDates {
  const xmlNode *dc_date = nullptr, *issued = nullptr, *created = nullptr,
                *modified = nullptr, *published = nullptr, *updated = nullptr;
  bool offer(const xmlNode* n) {
    if (is_ext(n, dc_ns, "date"))
      keep_first(n, &dc_date);
    else if (is_ext(n, dcterms_ns, "issued"))
      keep_first(n, &issued);
    else if (is_ext(n, dcterms_ns, "created"))
      keep_first(n, &created);
    else if (is_ext(n, dcterms_ns, "modified"))
      keep_first(n, &modified);
    else if (is_core(n, "published") || is_core(n, "issued"))
      keep_first(n, &published);
    else if (is_core(n, "updated") || is_core(n, "modified"))
      keep_first(n, &updated);
    else
      return false;
    return true;
  }
};

// Extension elements RSS items and Atom entries share: Dublin Core's title
// and description, iTunes' summary and subtitle, Media RSS. False when |n|
// is none of them.
bool common_element(const xmlNode* n, ItemTitle* title, ItemTexts* texts) {
  if (is_ext(n, dc_ns, "title")) {
    if (blank(title->dc)) title->dc = rss_text(n);
  } else if (is_ext(n, dc_ns, "description") ||
             is_ext(n, itunes_ns, "summary") ||
             is_ext(n, itunes_ns, "subtitle")) {
    texts->offer(rss_text(n), false);
  } else if (is_ext(n, media_ns, "title") ||
             is_ext(n, media_ns, "description") ||
             is_ext(n, media_ns, "group") || is_ext(n, media_ns, "content")) {
    media_element(n, 0, title, texts);
  } else {
    return false;
  }
  return true;
}

// The link an item's <link> gives: its text (RSS), else its href when it
// is the alternate (Atom's <link> in an RSS item).
void offer_link(const xmlNode* n, FeedItem* item) {
  if (!item->link.empty()) return;
  item->link = import_trimmed(text_of(n));
  std::string rel = attribute(n, "rel");
  if (item->link.empty() && (rel.empty() || rel == "alternate"))
    item->link = import_trimmed(attribute(n, "href"));
}

// RSS 2.0, 0.9x and 1.0 items share most of their elements.
FeedItem rss_item(const xmlNode* node) {
  FeedItem item;
  ItemTitle title;
  ItemTexts texts;
  ItemDates dates;
  const xmlNode* pub_date = nullptr;
  for (const xmlNode* n = node->children; n != nullptr; n = n->next) {
    if (is_core(n, "title")) {
      if (blank(title.own)) title.own = rss_text(n);
    } else if (is_core(n, "link")) {
      offer_link(n, &item);
    } else if (is_core(n, "guid")) {
      item.id = import_trimmed(text_of(n));
    } else if (is_core(n, "description")) {
      texts.offer(rss_text(n), false);
    } else if (is_core(n, "pubDate")) {
      keep_first(n, &pub_date);
    } else if (is_ext(n, content_ns, "encoded") || is_core(n, "fullitem")) {
      texts.offer(rss_text(n), true);
    } else if (is_ext(n, xhtml_ns, "body")) {
      texts.offer(import_feed_html_text(markup_of(n)), true);
    } else if (!dates.offer(n)) {
      common_element(n, &title, &texts);
    }
  }
  if (item.id.empty())
    item.id = import_trimmed(attribute(node, "about", rdf_ns));
  item.title = title.title();
  item.body = texts.body();
  set_date({pub_date, dates.dc_date, dates.issued, dates.created,
            dates.published, dates.updated, dates.modified},
           &item);
  return item;
}

// Atom 1.0 and 0.3 entries.
FeedItem atom_entry(const xmlNode* node) {
  FeedItem item;
  ItemTitle title;
  ItemTexts texts;
  ItemDates dates;
  for (const xmlNode* n = node->children; n != nullptr; n = n->next) {
    if (is_core(n, "title")) {
      if (blank(title.own)) title.own = atom_text(n);
    } else if (is_core(n, "id")) {
      item.id = import_trimmed(text_of(n));
    } else if (is_core(n, "link")) {
      std::string rel = attribute(n, "rel");
      if (item.link.empty() && (rel.empty() || rel == "alternate"))
        item.link = import_trimmed(attribute(n, "href"));
    } else if (is_core(n, "content")) {
      texts.offer(atom_text(n), true);
    } else if (is_core(n, "summary")) {
      texts.offer(atom_text(n), false);
    } else if (!dates.offer(n)) {
      common_element(n, &title, &texts);
    }
  }
  item.title = title.title();
  item.body = texts.body();
  set_date({dates.published, dates.updated, dates.dc_date, dates.issued,
            dates.created, dates.modified},
           &item);
  return item;
}

// The xmlUrl of every outline below |node|, nested ones too.
void collect_outlines(const xmlNode* node, int depth,
                      std::vector<std::string>* urls) {
  for (; node != nullptr && depth < 64; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || !same(node->name, "outline")) continue;
    std::string url = import_trimmed(attribute(node, "xmlUrl"));
    if (!url.empty()) urls->push_back(url);
    collect_outlines(node->children, depth + 1, urls);
  }
}

}  // namespace

void import_feed_add_item(FeedItem item, std::size_t most_items, Feed* feed) {
  if (feed->items.size() >= most_items) {
    ++feed->ignored_items;
    return;
  }
  item.title = import_windows_1252_controls(std::move(item.title));
  item.body = import_windows_1252_controls(std::move(item.body));
  feed->items.push_back(std::move(item));
}

// The HTML parser knows the older list of named references only, so each
// reference of the whole list is given to it as a numeric one.
std::string import_feed_html_text(std::string_view html) {
  std::string source;
  source.reserve(html.size());
  std::size_t done = 0;
  for (std::size_t at = html.find('&'); at != std::string_view::npos;
       at = html.find('&', at + 1)) {
    std::size_t end = at + 1;
    while (end < html.size() && end - at <= 32 &&
           ((html[end] >= 'a' && html[end] <= 'z') ||
            (html[end] >= 'A' && html[end] <= 'Z') ||
            (html[end] >= '0' && html[end] <= '9')))
      ++end;
    char32_t first, second;
    if (end >= html.size() || html[end] != ';' ||
        !import_html_entity(html.substr(at + 1, end - at - 1), &first, &second))
      continue;
    source.append(html.substr(done, at - done));
    source += "&#" + std::to_string(first) + ";";
    if (second != 0) source += "&#" + std::to_string(second) + ";";
    done = end + 1;
  }
  if (done == 0) return import_html_to_text(html);
  source.append(html.substr(done));
  return import_html_to_text(source);
}

bool import_parse_opml(std::string_view document,
                       std::vector<std::string>* urls, std::string* err) {
  urls->clear();
  if (document.size() > import_largest_document) {
    *err = tool_format("the file is larger than %zu MiB",
                       import_largest_document >> 20);
    return false;
  }
  std::string repaired;
  UniqueXmlDoc doc = import_read_xml(document, "", false, &repaired, err);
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

bool import_parse_feed(std::string_view document, Feed* feed, std::string* err,
                       std::size_t most_items, std::string_view content_type) {
  *feed = Feed{};
  most_items = std::max(most_items, import_most_items);
  if (document.size() > import_largest_document) {
    *err = tool_format("the feed is larger than %zu MiB",
                       import_largest_document >> 20);
    return false;
  }
  if (import_is_json_feed(document))
    return import_parse_json_feed(document, feed, err, most_items);
  UniqueXmlDoc doc =
      import_read_xml(document, content_type, true, &feed->repaired, err);
  if (doc == nullptr) return false;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  const xmlNode* channel = child(root, "channel");
  if (is_core(root, "rss") || is_ext(root, {"rdf", rdf_ns}, "RDF")) {
    if (channel != nullptr) {
      feed->title = rss_text(child(channel, "title"));
      for (const xmlNode* n = channel->children; n != nullptr; n = n->next)
        if (is_core(n, "item"))
          import_feed_add_item(rss_item(n), most_items, feed);
    } else if (is_core(root, "rss")) {
      *err = feed->repaired.empty() ? "RSS feed without a <channel>"
                                    : feed->repaired;
      return false;
    }
    // RSS 1.0 and 0.90 put the items beside the channel, as some 0.9x
    // feeds do.
    for (const xmlNode* n = root->children; n != nullptr; n = n->next)
      if (is_core(n, "item"))
        import_feed_add_item(rss_item(n), most_items, feed);
  } else if (is_core(root, "feed")) {
    feed->title = atom_text(child(root, "title"));
    for (const xmlNode* n = root->children; n != nullptr; n = n->next)
      if (is_core(n, "entry"))
        import_feed_add_item(atom_entry(n), most_items, feed);
  } else {
    *err = !feed->repaired.empty()
               ? feed->repaired
               : "not an RSS or Atom feed (its root element is <" +
                     std::string(chars(root->name)) + ">)";
    return false;
  }
  feed->title = import_windows_1252_controls(std::move(feed->title));
  // A document read only by repairing it counts when an item with a title
  // or a text came of it: garbage must not take the place of a feed's
  // articles.
  if (!feed->repaired.empty() &&
      std::all_of(feed->items.begin(), feed->items.end(),
                  [](const FeedItem& item) {
                    return blank(item.title) && blank(item.body);
                  })) {
    *err = feed->repaired;
    return false;
  }
  return true;
}
