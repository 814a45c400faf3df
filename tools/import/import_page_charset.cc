// The character set a page is read in, as browsers choose it: the HTTP
// header's, else a <meta>'s, else UTF-8 or windows-1252 by the bytes.
#include "tools/import/import_page_charset.h"

#include <libxml/encoding.h>

#include <string>

#include "tools/import/import_ascii.h"
#include "tools/import/import_text.h"

namespace {

// The charset=... value in |text| at or after |from|; "" when none.
std::string charset_value(std::string_view text, std::size_t from = 0) {
  std::string lowered;
  for (char c : text) lowered.push_back(import_lower(c));
  std::size_t at = lowered.find("charset", from);
  if (at == std::string::npos) return "";
  at += 7;
  while (at < lowered.size() && import_is_space(lowered[at])) ++at;
  if (at >= lowered.size() || lowered[at] != '=') return "";
  ++at;
  while (at < lowered.size() && (import_is_space(lowered[at]) ||
                                 lowered[at] == '"' || lowered[at] == '\''))
    ++at;
  std::size_t end = at;
  while (end < lowered.size() && !import_is_space(lowered[end]) &&
         lowered[end] != '"' && lowered[end] != '\'' && lowered[end] != ';' &&
         lowered[end] != '>' && lowered[end] != '/')
    ++end;
  return lowered.substr(at, end - at);
}

// The charset a <meta> among the first 4096 bytes of |html| declares.
std::string meta_charset(std::string_view html) {
  std::string_view head = html.substr(0, 4096);
  std::size_t at = 0;
  for (;;) {
    std::size_t open = head.find('<', at);
    if (open == std::string_view::npos) return "";
    std::size_t close = head.find('>', open);
    if (close == std::string_view::npos) return "";
    std::string_view tag = head.substr(open + 1, close - open - 1);
    if (tag.size() > 4 && import_same_nocase(tag.substr(0, 4), "meta") &&
        import_is_space(tag[4])) {
      std::string value = charset_value(tag);
      if (!value.empty()) return value;
    }
    at = close + 1;
  }
}

bool known_charset(const std::string& name) {
  xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(name.c_str());
  if (handler == nullptr) return false;
  xmlCharEncCloseFunc(handler);
  return true;
}

}  // namespace

std::string import_extract_charset(std::string_view html,
                                   std::string_view content_type) {
  if (html.substr(0, 3) == "\xEF\xBB\xBF") return "utf-8";
  std::string name = charset_value(content_type);
  if (name.empty()) {
    name = meta_charset(html);
    // A page cannot declare itself in UTF-16 in ASCII bytes.
    if (name.rfind("utf-16", 0) == 0) name = "utf-8";
  }
  for (std::string_view latin : {"iso-8859-1", "iso8859-1", "latin1", "l1",
                                 "us-ascii", "ascii", "cp819"})
    if (name == latin) name = "windows-1252";
  if (name == "utf8") name = "utf-8";
  if (!name.empty() && known_charset(name)) return name;
  return import_utf8_fault(html) == std::string_view::npos ? "utf-8"
                                                           : "windows-1252";
}
