// libxml2 set up for documents from anywhere: external entities and DTDs
// never loaded, undeclared entities taken from HTML's list, the encoding
// chosen as browsers choose it, and every message caught.
#include "tools/import/import_xml.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cp437/cp437_text.h"
#include "tools/import/import_entities.h"

namespace {

struct ContextFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// Documents never get anything from outside themselves.
xmlParserInputPtr refuse_entity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

// libxml2's generic messages (the encoding layer's among them) go nowhere:
// what matters reaches the structured handler too.
void silent(void*, const char*, ...) {}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(lower(c));
  return out;
}

// |text| on one line: runs of white space as one blank, none at the ends.
std::string one_line(const char* text) {
  std::string out;
  bool blank = false;
  for (; text != nullptr && *text != '\0'; ++text) {
    if (*text == ' ' || *text == '\n' || *text == '\r' || *text == '\t') {
      blank = !out.empty();
    } else {
      if (blank) out.push_back(' ');
      blank = false;
      out.push_back(*text);
    }
  }
  return out;
}

// What libxml2 said while parsing one document.
struct Slips {
  std::string first;  // the first error, which says what is wrong
  int line = 0;
  std::size_t count = 0;
  std::string loop;  // an entity expanding without end: never recovered
  int loop_line = 0;
};

void keep_slip(void* user, xmlErrorPtr error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  Slips* slips = static_cast<Slips*>(user);
  if (error->code == XML_ERR_ENTITY_LOOP && slips->loop.empty()) {
    slips->loop = one_line(error->message);
    slips->loop_line = error->line;
  }
  if (slips->count++ == 0) {
    slips->first = one_line(error->message);
    slips->line = error->line;
  }
}

std::string malformed(const std::string& message, int line) {
  char where[32] = "";
  if (line > 0) snprintf(where, sizeof where, " at line %d", line);
  return "malformed XML" + std::string(where) + ": " +
         (message.empty() ? std::string("not XML") : message);
}

// An entity the document does not declare: HTML's of that name, declared
// in the document as its numeric references, so that the tree holds it as
// it holds a declared one.
xmlEntityPtr get_entity(void* user, const xmlChar* name) {
  if (xmlEntityPtr found = xmlSAX2GetEntity(user, name)) return found;
  xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(user);
  char32_t first, second;
  if (ctxt->myDoc == nullptr || ctxt->inSubset != 0 ||
      !import_html_entity(reinterpret_cast<const char*>(name), &first, &second))
    return nullptr;
  if (ctxt->myDoc->intSubset == nullptr &&
      xmlCreateIntSubset(ctxt->myDoc, nullptr, nullptr, nullptr) == nullptr)
    return nullptr;
  char text[32];
  if (second != 0)
    snprintf(text, sizeof text, "&#%u;&#%u;", static_cast<unsigned>(first),
             static_cast<unsigned>(second));
  else
    snprintf(text, sizeof text, "&#%u;", static_cast<unsigned>(first));
  return xmlAddDocEntity(ctxt->myDoc, name, XML_INTERNAL_GENERAL_ENTITY,
                         nullptr, nullptr,
                         reinterpret_cast<const xmlChar*>(text));
}

bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The value of |name|="..." (or '...') in |text|; "" when absent.
std::string quoted_value(std::string_view text, std::string_view name) {
  std::size_t at = lowered(text).find(name);
  if (at == std::string_view::npos) return "";
  at = text.find_first_not_of(" \t\r\n", at + name.size());
  if (at == std::string_view::npos || text[at] != '=') return "";
  at = text.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos) return "";
  if (text[at] != '"' && text[at] != '\'') {  // charset=latin1; ...
    std::size_t end = text.find_first_of(" \t;", at);
    return std::string(
        text.substr(at, end == std::string_view::npos ? end : end - at));
  }
  std::size_t end = text.find(text[at], at + 1);
  if (end == std::string_view::npos) return "";
  return std::string(text.substr(at + 1, end - at - 1));
}

// ISO-8859-1 and US-ASCII by the names documents and servers give them.
bool means_latin1(const std::string& name) {
  static constexpr const char* names[] = {
      "iso-8859-1", "iso8859-1", "iso_8859-1",  "iso_8859-1:1987",
      "latin1",     "latin-1",   "l1",          "iso-ir-100",
      "cp819",      "ibm819",    "csisolatin1", "us-ascii",
      "ascii",      "us",        "iso646-us",   "ansi_x3.4-1968",
      "csascii"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

bool known_encoding(const std::string& name) {
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
  if (handler == nullptr) return false;
  xmlCharEncCloseFunc(handler);
  return true;
}

// How the document's bytes are read.
struct Encoding {
  std::string forced;  // told to the parser over the declaration; "" none
  bool utf8 = false;   // UTF-8, whose stray bytes are read as windows-1252
  std::string note;    // a declaration not followed, for |repaired|
};

Encoding chosen_encoding(std::string_view document,
                         std::string_view content_type) {
  Encoding chosen;
  if (starts_with(document, "\xFE\xFF") || starts_with(document, "\xFF\xFE"))
    return chosen;  // UTF-16 by its byte order mark
  if (starts_with(document, "\xEF\xBB\xBF")) {
    chosen.utf8 = true;
    return chosen;
  }
  std::string declared;
  if (starts_with(document, "<?xml")) {
    std::size_t end = document.find("?>");
    if (end != std::string_view::npos && end < 512)
      declared = lowered(quoted_value(document.substr(0, end), "encoding"));
  }
  std::string name = declared.empty()
                         ? lowered(quoted_value(content_type, "charset"))
                         : declared;
  if (means_latin1(name)) {
    chosen.forced = "windows-1252";
  } else if (name.empty() || name == "utf-8" || name == "utf8") {
    chosen.forced = declared.empty() && !name.empty() ? "UTF-8" : "";
    chosen.utf8 = true;
  } else if (starts_with(name, "utf-16") || starts_with(name, "ucs-2") ||
             !known_encoding(name)) {
    // UTF-16 cannot start with ASCII's "<?xml": UTF-8 mislabelled, as is
    // most text in an encoding nobody knows.
    chosen.forced = "UTF-8";
    chosen.utf8 = true;
    chosen.note = "its encoding \"" + name.substr(0, 40) + "\" read as UTF-8";
  } else if (declared.empty()) {
    chosen.forced = name;
  }
  return chosen;
}

// The windows-1252 character of byte |b| (0x80 and up); 0 for the five
// windows-1252 leaves undefined.
char32_t windows_1252(unsigned char b) {
  static constexpr char16_t c1[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  return b < 0xA0 ? c1[b - 0x80] : b;
}

// |bytes| (windows-1252) in UTF-8; the five bytes windows-1252 leaves
// undefined as the C1 controls ISO-8859-1 has there.
std::string from_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      char32_t c = windows_1252(b);
      cp437_utf8_encode(c != 0 ? c : b, &out);
    }
  }
  return out;
}

// |document| with each byte that is not part of a UTF-8 character read as
// windows-1252 (an undefined one as U+FFFD); |*note| counts them and names
// the first.
std::string utf8_repaired(std::string_view document, std::size_t fault,
                          std::string* note) {
  std::string out(document.substr(0, fault));
  std::size_t count = 0;
  const unsigned char first = static_cast<unsigned char>(document[fault]);
  const std::size_t line =
      1 + static_cast<std::size_t>(
              std::count(document.begin(), document.begin() + fault, '\n'));
  std::size_t at = fault;
  while (at < document.size()) {
    std::size_t next = cp437_utf8_fault(document.substr(at));
    if (next == std::string_view::npos) {
      out.append(document.substr(at));
      break;
    }
    out.append(document.substr(at, next));
    at += next;
    char32_t c = windows_1252(static_cast<unsigned char>(document[at]));
    cp437_utf8_encode(c == 0 ? 0xFFFD : c, &out);
    ++count;
    ++at;
  }
  char text[120];
  snprintf(text, sizeof text,
           "%zu byte%s not UTF-8 (the first, 0x%02X, at line %zu) read as "
           "windows-1252",
           count, count == 1 ? "" : "s", first, line);
  *note = text;
  return out;
}

}  // namespace

UniqueXmlDoc import_read_xml(std::string_view document,
                             std::string_view content_type, bool recover,
                             std::string* repaired, std::string* err) {
  repaired->clear();
  xmlInitParser();
  xmlSetExternalEntityLoader(refuse_entity);
  xmlSetGenericErrorFunc(nullptr, silent);
  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
  if (ctxt == nullptr) {
    *err = "out of memory";
    return nullptr;
  }
  ctxt->sax->getEntity = get_entity;
  Encoding encoding = chosen_encoding(document, content_type);
  std::vector<std::string> notes;
  if (!encoding.note.empty()) notes.push_back(encoding.note);
  std::string converted;
  if (encoding.forced == "windows-1252") {
    // Converted here rather than by iconv, which stops at the five bytes
    // windows-1252 leaves undefined (ISO-8859-1's C1 controls, kept).
    converted = from_windows_1252(document);
    document = converted;
    encoding.forced = "UTF-8";
  } else if (encoding.utf8) {
    std::size_t fault = cp437_utf8_fault(document);
    if (fault != std::string_view::npos) {
      notes.emplace_back();
      converted = utf8_repaired(document, fault, &notes.back());
      document = converted;
    }
  }
  // "&#X41;", which HTML reads and XML does not, as "&#x41;" (in UTF-8,
  // where those bytes can mean nothing else).
  if ((encoding.utf8 || encoding.forced == "UTF-8") &&
      document.find("&#X") != std::string_view::npos) {
    if (converted.empty()) converted.assign(document);
    for (std::size_t at = 0;
         (at = converted.find("&#X", at)) != std::string::npos; at += 3)
      converted[at + 2] = 'x';
    document = converted;
  }
  // No XML_PARSE_NOENT (entities stay references for the reader to expand
  // as far as it wants), no DTD loading, no network.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  if (recover) options |= XML_PARSE_RECOVER;
  if (!encoding.forced.empty()) options |= XML_PARSE_IGNORE_ENC;
  Slips slips;
  xmlSetStructuredErrorFunc(&slips, keep_slip);
  UniqueXmlDoc doc(xmlCtxtReadMemory(
      ctxt.get(), document.data(), static_cast<int>(document.size()), nullptr,
      encoding.forced.empty() ? nullptr : encoding.forced.c_str(), options));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!slips.loop.empty()) {
    *err = malformed(slips.loop, slips.loop_line);
    return nullptr;
  }
  if (doc == nullptr || (!recover && !ctxt->wellFormed)) {
    *err = malformed(slips.first, slips.line);
    return nullptr;
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    *err =
        slips.count > 0 ? malformed(slips.first, slips.line) : "empty document";
    return nullptr;
  }
  if (slips.count > 0) {
    std::string slip = malformed(slips.first, slips.line);
    if (slips.count > 1) {
      char more[40];
      snprintf(more, sizeof more, " (and %zu more)", slips.count - 1);
      slip += more;
    }
    notes.insert(notes.begin(), slip);
  }
  for (const std::string& note : notes)
    *repaired += (repaired->empty() ? "" : "; ") + note;
  return doc;
}

std::string import_windows_1252_controls(std::string text) {
  if (text.find('\xC2') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char next = i + 1 < text.size() ? text[i + 1] : 0;
    if (text[i] == '\xC2' && next >= 0x80 && next <= 0x9F &&
        windows_1252(next) != 0) {
      cp437_utf8_encode(windows_1252(next), &out);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}
