// The HTML named character references, the WHATWG list as a sorted table
// (generated into import_entities.inc by scripts/gen-html-entities).
#include "tools/import/import_entities.h"

#include <algorithm>
#include <iterator>

namespace {

struct HtmlEntity {
  const char* name;
  char32_t first;
  char32_t second;
};

constexpr HtmlEntity html_entities[] = {
#include "tools/import/import_entities.inc"
};

}  // namespace

bool import_html_entity(std::string_view name, char32_t* first,
                        char32_t* second) {
  const HtmlEntity* end = std::end(html_entities);
  const HtmlEntity* at = std::lower_bound(
      std::begin(html_entities), end, name,
      [](const HtmlEntity& e, std::string_view n) { return e.name < n; });
  if (at == end || at->name != name) return false;
  *first = at->first;
  *second = at->second;
  return true;
}
