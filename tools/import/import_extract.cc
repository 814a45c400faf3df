// Finding the story on a news page, read with libxml2's HTML parser (the
// one that reads the feeds' HTML; it recovers from the broken markup of real
// pages and decodes their entities and character sets, which an HTML 5
// parser such as Gumbo leaves to its caller).
//
// How it decides:
//
// 1. Left out everywhere: elements that never hold the story (the tags of
//    skipped_tags: scripts, form controls, figures; and of part_tags:
//    forms, navigation, asides, footers),
//    elements hidden from readers (hidden, aria-hidden, display:none), and
//    elements whose class or id names a part of a site that is not the
//    story (the words of class_words marked "never": comments, share,
//    related, cookie, ...). Class and id are read as words split at blanks,
//    "-" and "_", so "site-footer" names a footer and "leader" no ad; a
//    word after "has", "no", "with" or "without" names what a layout holds
//    ("has-sidebar"), not the element. An element that also names a story
//    ("post", "content", ...) and holds at least half of the page's text
//    stays. A marked story (below) never goes for its name: news sites put
//    a story's categories into its classes.
//
//    Those words and the site's part tags name what lies beside the story,
//    never what lies above it: themes put "right-sidebar" or "nav-open" on
//    <body>, pages sit in a "modal-wrapper" or an ASP.NET <form>. Before
//    any name is judged, the page's densest run of prose is found (the
//    element with the most text in paragraphs of its own); its ancestors
//    are never left out for their name or tag, and neither is it when it
//    holds at least half of the page's prose in paragraphs.
// 2. Marked stories. A page that marks its story (story_marks:
//    itemprop="articleBody", an entry-content class, <article>, <main>,
//    role="main") is taken at its word. Of the marked elements, the one of
//    the highest rank wins whose text outside links is at least half that
//    of the longest marked one and at least marked_shortest bytes: a
//    teaser <article> in a list of related stories does not win over the
//    story. A story's body widens to the <article> around it when that
//    holds at most a half more text: the rest is the story's header, with
//    its standfirst and byline (share bars, related links and figures in it
//    are gone by then). <main> and role="main" (rank 1) mark the page's
//    main part rather than its story: when the scored story (3.) lies
//    inside it, that is taken instead.
// 3. Scoring, for pages that mark nothing (or too little). Each paragraph
//    of at least paragraph_shortest bytes (a <p>, <pre>, <blockquote>, or
//    a <td>, <div> or <section> with no block inside) is worth a
//    point, another per comma and one per 100 bytes up to three; its parent
//    gets the points, its grandparent half, the one above a third. A
//    container starts from the weight of its tag (tag_weights) and of the
//    words of its class and id (class_words), and its sum is scaled by the
//    share of its text outside links. The best container is the story,
//    together with those of its siblings that score a fifth of it (and 10
//    at least), or are paragraphs of 80 bytes and more with few links, or
//    shorter ones without links that end a sentence.
// 4. Layout. Within the story, blocks that are mostly links (lists of
//    related stories, "Read more" lines) are dropped, as is the page's
//    headline (<h1>), which the door shows anyway.
#include "tools/import/import_extract.h"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tools/import/import_ascii.h"
#include "tools/import/import_extract_words.h"
#include "tools/import/import_page_charset.h"
#include "tools/import/import_text.h"
#include "tools/import/import_xml.h"

namespace {

// ---------------------------------------------------------------------------
// Elements

std::string_view tag_of(const xmlNode* node) {
  if (node->type != XML_ELEMENT_NODE || node->name == nullptr) return {};
  return reinterpret_cast<const char*>(node->name);
}

template <typename Table>
bool tag_in(const xmlNode* node, const Table& tags) {
  std::string_view tag = tag_of(node);
  for (std::string_view t : tags)
    if (import_same_nocase(tag, t)) return true;
  return false;
}

// The value of attribute |name| ("" when absent).
std::string_view attribute(const xmlNode* node, std::string_view name) {
  for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    if (a->name == nullptr ||
        !import_same_nocase(reinterpret_cast<const char*>(a->name), name))
      continue;
    if (a->children == nullptr || a->children->content == nullptr) return {};
    return reinterpret_cast<const char*>(a->children->content);
  }
  return {};
}

bool has_attribute(const xmlNode* node, std::string_view name) {
  for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
    if (a->name != nullptr &&
        import_same_nocase(reinterpret_cast<const char*>(a->name), name))
      return true;
  return false;
}

// Calls |f| with each word of |value| split at blanks, "-" and "_".
template <typename F>
void each_word(std::string_view value, F f) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    bool end = i == value.size() || value[i] == ' ' || value[i] == '\t' ||
               value[i] == '\n' || value[i] == '\r' || value[i] == '-' ||
               value[i] == '_';
    if (!end) continue;
    if (i > start) f(value.substr(start, i - start));
    start = i + 1;
  }
}

const ClassWord* class_word(std::string_view word) {
  for (const ClassWord& w : class_words)
    if (import_same_nocase(w.word, word)) return &w;
  return nullptr;
}

// True when |value| holds the blank-separated token |token| (any case).
bool has_token(std::string_view value, std::string_view token) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] != ' ' && value[i] != '\t' &&
        value[i] != '\n')
      continue;
    if (import_same_nocase(value.substr(start, i - start), token)) return true;
    start = i + 1;
  }
  return false;
}

int mark_rank(const xmlNode* node) {
  int best = 0;
  for (const StoryMark& m : story_marks) {
    bool marked = m.tag.empty()
                      ? has_token(attribute(node, m.attribute), m.word)
                      : import_same_nocase(tag_of(node), m.tag);
    if (marked) best = std::max(best, m.rank);
  }
  return best;
}

struct Naming {
  bool never = false;  // a word says it is no part of the story
  bool story = false;  // a word says it is one
  int weight = 0;      // for scoring: -25, 0 or +25 for each of class, id
};

Naming naming(const xmlNode* node) {
  Naming n;
  for (std::string_view name : {"class", "id"}) {
    bool negative = false, positive = false;
    std::string_view before;
    each_word(attribute(node, name), [&](std::string_view word) {
      bool held = false;
      for (std::string_view h : holding_words)
        held = held || import_same_nocase(before, h);
      before = word;
      const ClassWord* w = class_word(word);
      if (w == nullptr || (held && w->weight < 0)) return;
      if (w->never) n.never = true;
      if (w->weight < 0) negative = true;
      if (w->weight > 0) positive = true;
    });
    n.story = n.story || positive;
    n.weight += negative ? -25 : (positive ? 25 : 0);
  }
  return n;
}

bool hidden(const xmlNode* node) {
  if (has_attribute(node, "hidden")) return true;
  if (import_same_nocase(attribute(node, "aria-hidden"), "true")) return true;
  std::string style;
  for (char c : attribute(node, "style"))
    if (c != ' ' && c != '\t') style.push_back(import_lower(c));
  return style.find("display:none") != std::string::npos ||
         style.find("visibility:hidden") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Measuring

struct Measure {
  std::size_t text = 0;   // bytes, each run of white space one
  std::size_t links = 0;  // of those, inside <a>
  std::size_t commas = 0;
  bool blocks = false;    // a block element inside
  bool skipped = false;
};

double link_density(const Measure& m) {
  return m.text == 0 ? 0.0 : static_cast<double>(m.links) / m.text;
}

std::size_t prose(const Measure& m) { return m.text - m.links; }

// A paragraph of text: a <p>, <pre>, <td>, <blockquote>, or a <div> or
// <section> with no block inside.
bool paragraph_like(const xmlNode* node, const Measure& m) {
  std::string_view tag = tag_of(node);
  for (std::string_view t : {"p", "pre", "blockquote"})
    if (import_same_nocase(tag, t)) return true;
  // A cell of a layout table holds paragraphs; one of a table in the story
  // holds a bit of text.
  return (import_same_nocase(tag, "td") || import_same_nocase(tag, "div") ||
          import_same_nocase(tag, "section")) &&
         !m.blocks;
}

class Page {
 public:
  explicit Page(xmlNode* root) : root_(root) {
    raw_ = true;
    measure(root_, false, 0);
    page_text_ = measures_[root_].text;
    measures_.clear();
    protect_densest();
    raw_ = false;
    measure(root_, false, 0);
  }

  const Measure& of(const xmlNode* node) const {
    static const Measure none{.skipped = true};
    auto it = measures_.find(node);
    return it == measures_.end() ? none : it->second;
  }
  xmlNode* root() const { return root_; }
  const std::vector<xmlNode*>& marked() const { return marked_; }
  const std::vector<xmlNode*>& elements() const { return elements_; }
  // True for the densest prose's ancestors (and itself when it holds half
  // the page's), which no name or part tag leaves out.
  bool is_protected(const xmlNode* node) const {
    return protected_.count(node) > 0;
  }

 private:
  // Finds the element with the most prose in paragraphs of its own (as
  // the raw pass counted it) and protects it and its ancestors.
  void protect_densest() {
    if (densest_ == nullptr || densest_prose_ < marked_shortest) return;
    if (densest_prose_ * 2 >= all_prose_) protected_.insert(densest_);
    for (const xmlNode* up = densest_->parent; up != nullptr; up = up->parent)
      protected_.insert(up);
  }

  // Measures |node| and its subtree; in the raw pass no name is judged.
  Measure measure(xmlNode* node, bool in_link, int depth) {
    Measure m;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      const char* text = reinterpret_cast<const char*>(node->content);
      bool space = true;
      for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (import_is_space(*p)) {
          if (!space) ++m.text;
          space = true;
          continue;
        }
        space = false;
        ++m.text;
        if (*p == ',') ++m.commas;
      }
      if (in_link) m.links = m.text;
      return m;
    }
    if (node->type != XML_ELEMENT_NODE) return m;
    std::string_view tag = tag_of(node);
    bool is_root = node == root_ || import_same_nocase(tag, "html");
    if (depth > deepest || tag_in(node, skipped_tags) || hidden(node)) {
      m.skipped = true;
    } else if (!raw_ && !is_root && !is_protected(node)) {
      int rank = mark_rank(node);
      Naming n = naming(node);
      // The raw pass left this element's measure under its own key.
      bool holds_story = n.story && raw_text(node) * 2 >= page_text_;
      if (tag_in(node, part_tags) || (rank == 0 && n.never && !holds_story))
        m.skipped = true;
      if (rank > 0 && !m.skipped) marked_.push_back(node);
    } else if (!raw_ && !is_root && mark_rank(node) > 0) {
      marked_.push_back(node);
    }
    if (m.skipped) {
      measures_[node] = m;
      return m;
    }
    if (!raw_) elements_.push_back(node);
    bool link = in_link || import_same_nocase(tag, "a");
    std::size_t own_prose = 0;  // in paragraphs that are its children
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
      Measure c = measure(child, link, depth + 1);
      if (c.skipped) continue;
      if (raw_ && child->type == XML_ELEMENT_NODE && paragraph_like(child, c) &&
          c.text >= paragraph_shortest)
        own_prose += prose(c);
      m.text += c.text;
      m.links += c.links;
      m.commas += c.commas;
      m.blocks = m.blocks || c.blocks ||
                 tag_in(child, paragraph_tags) || tag_in(child, line_tags);
    }
    if (raw_) {
      raw_texts_[node] = m.text;
      all_prose_ += own_prose;
      if (own_prose > densest_prose_) {
        densest_prose_ = own_prose;
        densest_ = node;
      }
    } else {
      measures_[node] = m;
    }
    return m;
  }

  std::size_t raw_text(const xmlNode* node) const {
    auto it = raw_texts_.find(node);
    return it == raw_texts_.end() ? 0 : it->second;
  }

  xmlNode* root_;
  bool raw_ = true;
  std::size_t page_text_ = 0;
  std::unordered_map<const xmlNode*, Measure> measures_;
  std::unordered_map<const xmlNode*, std::size_t> raw_texts_;
  // The raw pass's densest prose: the element with the most text in
  // paragraphs that are its children, and those texts of the whole page.
  const xmlNode* densest_ = nullptr;
  std::size_t densest_prose_ = 0;
  std::size_t all_prose_ = 0;
  std::unordered_set<const xmlNode*> protected_;
  std::vector<xmlNode*> marked_;    // in document order
  std::vector<xmlNode*> elements_;  // not skipped, in document order
};

// ---------------------------------------------------------------------------
// Choosing

// The marked story, or null.
xmlNode* marked_story(const Page& page) {
  std::size_t longest = 0;
  for (xmlNode* node : page.marked())
    longest = std::max(longest, prose(page.of(node)));
  xmlNode* best = nullptr;
  int best_rank = 0;
  std::size_t best_prose = 0;
  for (xmlNode* node : page.marked()) {
    std::size_t p = prose(page.of(node));
    if (p < marked_shortest || p * 2 < longest) continue;
    int rank = mark_rank(node);
    if (rank > best_rank || (rank == best_rank && p > best_prose)) {
      best = node;
      best_rank = rank;
      best_prose = p;
    }
  }
  if (best == nullptr) return nullptr;
  for (xmlNode* up = best->parent; up != nullptr; up = up->parent) {
    if (!import_same_nocase(tag_of(up), "article")) continue;
    if (prose(page.of(up)) * 2 <= best_prose * 3) best = up;
    break;
  }
  return best;
}

int tag_weight(const xmlNode* node) {
  std::string_view tag = tag_of(node);
  for (const TagWeight& w : tag_weights)
    if (import_same_nocase(tag, w.tag)) return w.weight;
  return 0;
}

// The scored story: the best container, then those of its siblings that
// read as the same text; in document order.
std::vector<xmlNode*> scored_story(const Page& page) {
  std::unordered_map<const xmlNode*, double> scores;
  std::vector<xmlNode*> containers;
  auto add = [&](xmlNode* node, double points) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
    auto [it, fresh] = scores.try_emplace(node, 0.0);
    if (fresh) {
      // A protected element's furniture words count for nothing.
      int words = naming(node).weight;
      if (page.is_protected(node)) words = std::max(words, 0);
      it->second = tag_weight(node) + words;
      containers.push_back(node);
    }
    it->second += points;
  };
  for (xmlNode* node : page.elements()) {
    const Measure& m = page.of(node);
    if (!paragraph_like(node, m) || m.text < paragraph_shortest) continue;
    double points = 1.0 + static_cast<double>(m.commas) +
                    std::min<double>(static_cast<double>(m.text / 100), 3.0);
    xmlNode* parent = node->parent;
    add(parent, points);
    if (parent != nullptr) {
      add(parent->parent, points / 2);
      if (parent->parent != nullptr) add(parent->parent->parent, points / 3);
    }
  }
  xmlNode* best = nullptr;
  double best_score = 0;
  auto final_score = [&](const xmlNode* node) {
    auto it = scores.find(node);
    if (it == scores.end()) return 0.0;
    return it->second * (1.0 - link_density(page.of(node)));
  };
  for (xmlNode* node : containers) {
    if (page.of(node).skipped) continue;
    double score = final_score(node);
    if (best == nullptr || score > best_score) {
      best = node;
      best_score = score;
    }
  }
  if (best == nullptr || best_score <= 0) return {};
  xmlNode* parent = best->parent;
  if (parent == nullptr || parent->type != XML_ELEMENT_NODE) return {best};
  std::vector<xmlNode*> story;
  double threshold = std::max(10.0, best_score * 0.2);
  for (xmlNode* sibling = parent->children; sibling != nullptr;
       sibling = sibling->next) {
    if (sibling->type != XML_ELEMENT_NODE) continue;
    const Measure& m = page.of(sibling);
    if (m.skipped) continue;
    bool take = sibling == best || final_score(sibling) >= threshold;
    if (!take && import_same_nocase(tag_of(sibling), "p")) {
      double density = link_density(m);
      if (m.text >= 80) {
        take = density < 0.25;
      } else if (m.text > 0 && density == 0) {
        // A short paragraph that ends a sentence.
        const xmlNode* last = sibling->last;
        std::string_view end =
            last != nullptr && last->type == XML_TEXT_NODE && last->content
                ? reinterpret_cast<const char*>(last->content)
                : "";
        while (!end.empty() && import_is_space(end.back()))
          end.remove_suffix(1);
        take = !end.empty() &&
               (end.back() == '.' || end.back() == '!' || end.back() == '?');
      }
    }
    if (take) story.push_back(sibling);
  }
  return story;
}

// ---------------------------------------------------------------------------
// Layout

class Layout {
 public:
  Layout(const Page& page) : page_(page) {}

  void element(const xmlNode* node, bool is_story_root, int depth) {
    const Measure& m = page_.of(node);
    if (m.skipped || depth > deepest) return;
    std::string_view tag = tag_of(node);
    if (import_same_nocase(tag, "h1")) return;
    bool paragraph = tag_in(node, paragraph_tags);
    bool line = tag_in(node, line_tags);
    if (!is_story_root && (paragraph || line) && m.text > 0 &&
        m.links * 2 > m.text)
      return;  // mostly links
    if (import_same_nocase(tag, "br")) {
      brk(1);
      return;
    }
    bool item = import_same_nocase(tag, "li");
    // A list item is a paragraph of its own; blocks inside it are lines.
    int breaks = item || (paragraph && in_item_ == 0) ? 2 : (paragraph || line);
    brk(breaks);
    if (item) prefix_ = "* ";
    if (import_same_nocase(tag, "td") || import_same_nocase(tag, "th"))
      space_ = true;
    bool pre = import_same_nocase(tag, "pre");
    in_item_ += item;
    in_pre_ += pre;
    for (const xmlNode* child = node->children; child != nullptr;
         child = child->next) {
      if (child->type == XML_ELEMENT_NODE)
        element(child, false, depth + 1);
      else if (child->type == XML_TEXT_NODE ||
               child->type == XML_CDATA_SECTION_NODE)
        text(reinterpret_cast<const char*>(child->content));
    }
    in_item_ -= item;
    in_pre_ -= pre;
    brk(breaks);
    if (item) prefix_.clear();
  }

  std::string take() { return std::move(out_); }

 private:
  void brk(int breaks) {
    if (breaks == 0) return;
    pending_ = std::max(pending_, breaks);
    space_ = false;
  }
  void text(const char* text) {
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) {
      char c = *p;
      if (in_pre_ > 0 && c == '\n') {
        newlines_ = std::min(newlines_ + 1, 2);
        brk(newlines_);
        continue;
      }
      if (import_is_space(c)) {
        space_ = true;
        continue;
      }
      newlines_ = 0;
      if (!out_.empty() && pending_ > 0) {
        out_.append(static_cast<std::size_t>(pending_), '\n');
      } else if (!out_.empty() && space_) {
        out_.push_back(' ');
      }
      if (pending_ > 0 || out_.empty()) {
        out_ += prefix_;
        prefix_.clear();
      }
      pending_ = 0;
      space_ = false;
      out_.push_back(c);
    }
  }

  const Page& page_;
  std::string out_;
  std::string prefix_;  // written before the next line's text
  int pending_ = 0;     // line feeds before the next text
  bool space_ = false;  // a blank before the next text
  int in_item_ = 0;
  int in_pre_ = 0;
  int newlines_ = 0;
};

}  // namespace

std::string import_extract_story(std::string_view html,
                                 std::string_view content_type) {
  if (html.empty() || html.size() > static_cast<std::size_t>(INT32_MAX))
    return "";
  std::string charset = import_extract_charset(html, content_type);
  UniqueXmlDoc doc(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, charset.c_str(),
      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
          HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC));
  if (doc == nullptr) return "";
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return "";
  Page page(root);
  std::vector<xmlNode*> story;
  xmlNode* marked = marked_story(page);
  if (marked != nullptr && mark_rank(marked) > 1) {
    story.push_back(marked);
  } else {
    // <main> and role="main" mark the page's main part, which holds the
    // story but often its share bar and related links too: the story
    // scored within it is taken when there is one.
    story = scored_story(page);
    bool inside = !story.empty();
    for (const xmlNode* node : story) {
      const xmlNode* up = node;
      while (up != nullptr && up != marked) up = up->parent;
      inside = inside && up != nullptr;
    }
    if (marked != nullptr && !inside) story = {marked};
  }
  Layout layout(page);
  for (const xmlNode* node : story) layout.element(node, true, 0);
  // A page that is not the UTF-8 it says it is keeps its stray bytes in
  // libxml2's text; each becomes U+FFFD, as in a browser.
  std::string text = layout.take();
  std::string_view rest = text;
  std::string clean;
  for (std::size_t bad; (bad = import_utf8_fault(rest)) != std::string::npos;) {
    clean.append(rest.substr(0, bad));
    clean += "\xEF\xBF\xBD";
    rest.remove_prefix(bad + 1);
  }
  if (clean.empty()) return text;
  clean.append(rest);
  return clean;
}
