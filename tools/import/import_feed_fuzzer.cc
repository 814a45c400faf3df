// libFuzzer harness for what import reads from others or from its own
// directory: any bytes as a feed (RSS, Atom or JSON Feed, with a server's
// charset or none), as a feed date, as an OPML file, as a feed list line
// and as the state file. Besides "no crash, no
// sanitizer report" it checks that a feed gives no more items than asked
// for and that a state, written and parsed again, reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/import_date.h"
#include "tools/import/import_feed.h"
#include "tools/import/import_list.h"
#include "tools/import/import_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string err;
  Feed feed;
  // Odd sizes come with a charset as servers send one.
  std::string_view type = size % 2 ? "text/xml; charset=ISO-8859-1" : "";
  if (import_parse_feed(input, &feed, &err, 3, type) &&
      feed.items.size() > import_most_items)
    abort();
  int64_t seconds;
  import_parse_date(input.substr(0, 120), &seconds);
  std::vector<std::string> urls;
  import_parse_opml(input, &urls, &err);
  std::vector<std::string> words;
  import_split_words(input.substr(0, 4096), &words, &err);

  ImportState state;
  if (import_parse_state(input, &state)) {
    std::string text = import_state_text(state);
    ImportState again;
    if (!import_parse_state(text, &again) || import_state_text(again) != text)
      abort();
  }
  return 0;
}
