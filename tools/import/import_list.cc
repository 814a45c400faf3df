// Feed lists: plain text lines or OPML, and the options of one feed.
#include "tools/import/import_list.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "tools/import/import_date.h"
#include "tools/import/import_feed.h"
#include "tools/import/import_fetch.h"
#include "tools/import/import_file.h"
#include "tools/import/import_text.h"

namespace {

// One row per option. import_read_feed_list asks |flag| whether to take a value; a new option
// needs both a row here and a branch in import_set_feed_option, or it ends as unknown.
struct FeedOptionName {
  std::string_view name;
  bool flag;  // given alone, without a value
};

// The options one feed of a feed list may have of its own.
constexpr std::array<FeedOptionName, 6> feed_option_names = {{
    {"--keep", false},
    {"--max", false},
    {"--since", false},
    {"--headline-length", false},
    {"--name", false},
    {"--full-text", true},
}};

// |suffix| must be in lower case, as only |s| is folded: "FEEDS.OPML" matches ".opml". Letters
// outside ASCII are compared as they are.
bool ends_nocase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The directory of the file |path| ("" for the current one), so that
// "/" + a location is absolute.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string directory =
      slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  if (directory == "/") directory.clear();
  return directory;
}

// Whether |text| starts with |prefix|.
bool starts(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// |location| from a list in |list_directory|: addresses as they are,
// relative paths below the list's directory.
std::string resolved(const std::string& location,
                     const std::string& list_directory) {
  if (import_is_url(location) || location.empty() || location[0] == '/' ||
      list_directory.empty())
    return location;
  return list_directory + "/" + location;
}

// The failed calls give the system's words alone ("feeds.txt: No such file or directory"), without
// the "cannot open: " that import_file_read_reason would put before them; the other outcomes use
// its text.
bool read_whole(const std::string& path, int timeout_seconds,
                std::string* bytes, std::string* err) {
  int error = 0;
  ImportFileRead read = import_read_file(path, bytes, &error, timeout_seconds);
  if (read == ImportFileRead::done) return true;
  *err = path + ": " +
         (read == ImportFileRead::cannot_open ||
                  read == ImportFileRead::cannot_read
              ? std::string(std::strerror(error))
              : import_file_read_reason(read, error, timeout_seconds));
  return false;
}

}  // namespace

bool import_parse_count(std::string_view text, std::size_t* out) {
  // At most nine digits, so the largest sum is 999999999 and fits even a 32-bit size_t; the loop
  // needs no overflow test.
  if (text.empty() || text.size() > 9) return false;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  *out = n;
  return n > 0;
}

bool import_is_feed_option(std::string_view name, bool* flag) {
  for (const FeedOptionName& option : feed_option_names) {
    if (option.name != name) continue;
    if (flag != nullptr) *flag = option.flag;
    return true;
  }
  return false;
}

// A refused value leaves |options| as it was, since each branch stores only after its checks.
// Options that take no count are dealt with first; from import_parse_count on, the value has to be
// a number.
bool import_set_feed_option(std::string_view name, const std::string& value,
                            FeedOptions* options, std::string* err) {
  const std::string option(name);
  if (name == "--name") {
    if (value.find_first_not_of(" \t") == std::string::npos) {
      *err = "--name needs a name";
      return false;
    }
    options->name = value;
    return true;
  }
  if (name == "--full-text") {
    options->full_text = true;
    return true;
  }
  if (name == "--since") {
    int64_t day;
    if (!import_parse_day(value, &day)) {
      *err = "--since wants a date as YYYY-MM-DD, not \"" + value + "\"";
      return false;
    }
    options->since = day;
    return true;
  }
  std::size_t n;
  if (!import_parse_count(value, &n)) {
    *err = option + " wants a whole number above 0, not \"" + value + "\"";
    return false;
  }
  if (name == "--keep") {
    options->keep = n;
  } else if (name == "--max") {
    options->max_items = n;
  } else if (name == "--headline-length") {
    if (n < 20 || n > 80) {
      *err = "--headline-length is 20 to 80 characters";
      return false;
    }
    options->headline_length = n;
  } else {
    *err = "unknown option " + option;
    return false;
  }
  return true;
}

// Quotes may open anywhere in a word and are taken off, so --name="Daily News" is the one word
// --name=Daily News and "" alone is an empty word. On a missing closing quote |words| holds just
// the words before the faulty one.
bool import_split_words(std::string_view line, std::vector<std::string>* words,
                        std::string* err) {
  words->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // Tested only where a word begins, so "page#top" stays whole.
    if (c == '#') break;  // a comment to the end of the line
    std::string word;
    while (i < line.size()) {
      c = line[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
      if (c == '"' || c == '\'') {
        std::size_t close = line.find(c, i + 1);
        if (close == std::string_view::npos) {
          *err = std::string("no closing ") + c;
          return false;
        }
        word.append(line.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      word += c;
      ++i;
    }
    words->push_back(std::move(word));
  }
  return true;
}

bool import_names_opml(std::string_view location, std::string_view document) {
  if (ends_nocase(location, ".opml")) return true;
  std::string_view rest = document;
  if (starts(rest, "\xEF\xBB\xBF")) rest.remove_prefix(3);  // a BOM
  for (;;) {
    std::size_t text = rest.find_first_not_of(" \t\r\n");
    if (text == std::string_view::npos) return false;
    rest.remove_prefix(text);
    std::string_view close;
    // "<!--" has to be tried before "<!", which it also starts with: a comment may contain ">"
    // well before its "-->".
    if (starts(rest, "<?"))
      close = "?>";
    else if (starts(rest, "<!--"))
      close = "-->";
    else if (starts(rest, "<!"))
      close = ">";
    else
      break;
    std::size_t end = rest.find(close);
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + close.size());
  }
  // The size test keeps rest[5] inside the view; the character after the name then rules out
  // longer names such as "<opmlx".
  if (!starts(rest, "<opml") || rest.size() == 5) return false;
  const char after = rest[5];
  return after == '>' || after == '/' || after == ' ' || after == '\t' ||
         after == '\r' || after == '\n';
}

// Each feed takes over the options of the line that named the OPML file, and an origin naming
// both, such as "feeds.txt:3 (subs.opml)". New entries are added to what |feeds| holds; a parse
// failure adds none.
bool import_opml_entries(const std::string& location, std::string_view document,
                         const FeedEntry& line, std::vector<FeedEntry>* feeds,
                         std::string* err) {
  std::vector<std::string> urls;
  if (!import_parse_opml(document, &urls, err)) return false;
  const std::string directory =
      import_is_url(location) ? "" : directory_of(location);
  for (const std::string& url : urls) {
    FeedEntry entry{
        resolved(url, directory), line.options,
        line.origin.empty() ? location : line.origin + " (" + location + ")"};
    // A list fetched from an address may name addresses only, so a path in it is left out and
    // opens no local file.
    if (import_is_url(location) && !import_is_url(entry.location)) continue;
    feeds->push_back(std::move(entry));
  }
  return true;
}

// |unreadable| tells a file that could not be read from one whose contents are at fault. When a
// plain list fails on a line, |feeds| already holds the entries of the lines before it.
bool import_read_feed_list(const std::string& path,
                           std::vector<FeedEntry>* feeds, std::string* err,
                           bool* unreadable, int timeout_seconds) {
  *unreadable = false;
  std::string bytes;
  if (!read_whole(path, timeout_seconds, &bytes, err)) {
    *unreadable = true;
    return false;
  }
  const std::string directory = directory_of(path);

  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);  // a BOM
  std::size_t text = bytes.find_first_not_of(" \t\r\n");
  // Any leading "<" is enough here, without the search for the root element that import_names_opml
  // makes.
  if (ends_nocase(path, ".opml") ||
      (text != std::string::npos && bytes[text] == '<')) {
    std::vector<std::string> urls;
    std::string why;
    if (!import_parse_opml(bytes, &urls, &why)) {
      *err = path + ": " + why;
      return false;
    }
    for (const std::string& url : urls)
      feeds->push_back(FeedEntry{resolved(url, directory), {}, path});
    return true;
  }

  std::size_t number = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    // The last line may lack its newline; |at| then ends one past the size, which stops the loop.
    if (end == std::string::npos) end = bytes.size();
    // A view into |bytes|, which must not change during the loop. The "\r" of a CRLF line end
    // stays in it and import_split_words drops it as a blank.
    std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    ++number;
    std::string where = path + ":" + std::to_string(number);
    std::vector<std::string> words;
    std::string why;
    if (!import_split_words(line, &words, &why)) {
      *err = where + ": " + why;
      return false;
    }
    if (words.empty()) continue;
    FeedEntry entry{resolved(words[0], directory), {}, where, true};
    // A file whose name begins with "-" can still be listed as "./-name".
    if (!words[0].empty() && words[0][0] == '-') {
      *err = where + ": a line starts with the feed's address or path, not "
             "with an option (" + words[0] + ")";
      return false;
    }
    for (std::size_t w = 1; w < words.size(); ++w) {
      std::string name = words[w], value;
      bool has_value = false;
      // Split at the first "=", so a value may contain others: "--name=a=b" gives the name
      // "--name" and the value "a=b".
      if (std::size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        has_value = true;
      }
      bool flag = false;
      if (!import_is_feed_option(name, &flag)) {
        *err = where + ": " +
               (name.empty() || name[0] != '-'
                    ? "one feed a line; \"" + words[w] + "\" is not an option"
                    : "unknown option " + name);
        return false;
      }
      // "--keep 20" takes the next word and "--keep=20" does not. "--keep=" counts as having a
      // value, an empty one, which import_set_feed_option refuses.
      if (!flag && !has_value) {
        if (w + 1 >= words.size()) {
          *err = where + ": " + name + " needs a value";
          return false;
        }
        value = words[++w];
      }
      if (!import_set_feed_option(name, value, &entry.options, &why)) {
        *err = where + ": " + why;
        return false;
      }
    }
    feeds->push_back(std::move(entry));
  }
  return true;
}
