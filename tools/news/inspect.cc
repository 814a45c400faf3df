// gazette-tool list, cat and verify: the news files seen the way the door
// sees them, articles numbered in the order the door lists them (the index's
// last record first). The text is code page 437; list and cat show it as
// UTF-8 on a UTF-8 terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli/tool.h"
#include "tools/news/mapped_file.h"
#include "tools/news/news_files.h"
#include "tools/news/tool_text.h"

namespace {

const char list_help[] =
    "Usage: gazette-tool list [--directory DIR] [--raw]\n"
    "\n"
    "Lists the headlines of gazette.idx in DIR (default: the current\n"
    "directory) in the order the door shows them, numbered from 1, with each\n"
    "article's compressed size and the size of its text (\"bad\" when it does\n"
    "not decode; \"gazette-tool verify\" says why). Control characters in a\n"
    "headline show as \"?\".\n"
    "\n"
    "The headlines are code page 437, as the door sends them. When standard\n"
    "output is a terminal whose locale is UTF-8 they are shown as UTF-8, the\n"
    "way a caller's code page 437 screen shows them; otherwise (a pipe, a\n"
    "file, another locale), and with --raw, as the bytes stored.\n"
    "\n"
    "Options:\n"
    "  --directory DIR  where gazette.idx and gazette.dat are\n"
    "  --raw            the bytes as stored, also on a UTF-8 terminal\n";

const char cat_help[] =
    "Usage: gazette-tool cat [--directory DIR] [--raw] N\n"
    "\n"
    "Writes the text of article N (numbered as \"gazette-tool list\" shows\n"
    "them) to standard output, decoded as the door decodes it: a line the door\n"
    "skips (date and source), \"~\", the body, \"~\". A stream that breaks off\n"
    "gives what decoded before the fault, then an error.\n"
    "\n"
    "The text is code page 437, as the door sends it. When standard output is\n"
    "a terminal whose locale is UTF-8 it is shown as UTF-8, every byte but\n"
    "tab, line feed and carriage return as its code page 437 sign (so no\n"
    "byte of it drives the terminal); in another locale as stored. On a\n"
    "terminal a line feed follows the text, so that the prompt starts a line\n"
    "of its own. Into a pipe or a file, and with --raw, the bytes come as\n"
    "stored. To page through it: gazette-tool cat N | iconv -f CP437 | less\n"
    "\n"
    "Options:\n"
    "  --directory DIR  where gazette.idx and gazette.dat are\n"
    "  --raw            the bytes as stored, also on a UTF-8 terminal\n";

// The figures 93, 32767, 100000 and 65535 are typed into this text by hand. Nothing ties them to
// constants such as index_record_size or index_max_records, so a change there must be repeated
// here.
const char verify_help[] =
    "Usage: gazette-tool verify [--directory DIR]\n"
    "\n"
    "Checks gazette.idx and gazette.dat in DIR (default: the current\n"
    "directory) the way the door reads them: the index must be whole 93-byte\n"
    "records (the door reads every one, also beyond 32767, the most that\n"
    "pack and import write, up to 100000); each article's bytes must lie\n"
    "inside the data file and be at most 65535; each must be a .Z stream\n"
    "that decodes without an invalid code to a text the door can read, with\n"
    "a body; each headline must be NUL-terminated inside its field and not\n"
    "empty. Every bad article is reported with its number as \"gazette-tool\n"
    "list\" shows it.\n";

// verify parses with this table, which has no --raw, because it prints findings rather than
// article text. list and cat share show_options.
constexpr ToolOption directory_option[] = {{"--directory"}};
constexpr ToolOption show_options[] = {{"--directory"}, {"--raw", true}};

// True when code page 437 text goes to standard output as UTF-8: it is a
// terminal, the locale says UTF-8 and --raw was not given.
bool show_as_utf8(const ToolArgs& args) {
  return !args.has("--raw") && tool_text_utf8_terminal(stdout);
}

// True when gazette.idx holds more records than the door lists, with
// |*err| saying so (the size named); such a file is not loaded.
bool index_too_large(const std::string& directory, std::string* err) {
  std::string path = news_file_path(directory, "gazette.idx");
  struct stat info;
  // A file that cannot be examined is not called too large: |*err| stays untouched and load_index
  // goes on to load_file, which reports the reason.
  if (stat(path.c_str(), &info) != 0) return false;
  long long records =
      static_cast<long long>(index_record_count(uint64_t(info.st_size)));
  // An index of exactly index_max_records records still passes; one more is refused. A partial
  // record at the end does not count towards the limit.
  if (records <= index_max_records) return false;
  *err = path + " holds " + std::to_string(records) + " records (" +
         std::to_string(static_cast<long long>(info.st_size)) +
         " bytes), more than the " + std::to_string(index_max_records) +
         " the door lists: the door shows \"Cannot get number of Records!\"";
  return true;
}

// The index in file order, as raw records; |trailing| gets the bytes of a
// partial record at its end.
bool load_index(const std::string& directory,
                std::vector<std::array<unsigned char, index_record_size>>* raw,
                std::size_t* trailing, std::string* err) {
  // Tested from the file's size before anything is read, so an oversized index never gets into
  // memory.
  if (index_too_large(directory, err)) return false;
  std::string bytes;
  if (!load_file(news_file_path(directory, "gazette.idx"), &bytes, err))
    return false;
  // Whole records only. With 93-byte records a file of 200 bytes gives a count of 2 and 14
  // trailing bytes, which are reported through |trailing| but not copied.
  std::size_t count = index_record_count(bytes.size());
  raw->resize(count);
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy((*raw)[i].data(), bytes.data() + i * index_record_size,
                index_record_size);
  *trailing = index_trailing_bytes(bytes.size());
  return true;
}

IndexRecord decode(const std::array<unsigned char, index_record_size>& raw) {
  IndexRecord record;
  index_record_decode(raw, &record);
  return record;
}

// A headline as it may go to the sysop's terminal: control bytes (which a
// foreign index could hold) shown as "?".
std::string printable(const char* headline) {
  // The copy ends at the first NUL, and each replacement is one byte for one byte. The cast in the
  // test matters: where char is signed, code page 437 letters from 0x80 up would compare as below
  // 0x20 and all turn into "?".
  std::string s(headline);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

// Parses a command's |options|; returns -1 to go on.
int parse(int argc, char** argv, const char* command, const char* help,
          std::span<const ToolOption> options, ToolArgs* args) {
  std::string err;
  // A faulty command line is reported even if it also asks for help, since args->help is looked at
  // only after the parse succeeds.
  if (!tool_parse_args(argc, argv, options, args, &err))
    return tool_usage_error(command, err);
  if (args->help) return tool_show_help(help);
  // Callers test for status >= 0, so -1 works as "go on" only as long as the exit statuses
  // returned above are not negative.
  return -1;
}

}  // namespace

int list_main(int argc, char** argv) {
  ToolArgs args;
  if (int status = parse(argc, argv, "list", list_help, show_options, &args);
      status >= 0)
    return status;
  // The directory comes through --directory alone, so a bare operand is refused rather than taken
  // for one.
  if (!args.operands.empty())
    return tool_usage_error("list", "takes no file names (use --directory)");
  std::string directory = args.get("--directory", ".");
  std::vector<std::array<unsigned char, index_record_size>> raw;
  std::size_t trailing = 0;
  std::string err;
  if (!load_index(directory, &raw, &trailing, &err)) {
    std::fprintf(stderr, "gazette-tool list: %s\n", err.c_str());
    return tool_exit_file_error;
  }
  MappedFile data;
  // A data file that cannot be opened does not stop the listing. The headlines come from the index
  // alone, the size column keeps its "-", and the failure shows in the exit status at the end.
  bool have_data = data.open(news_file_path(directory, "gazette.dat"), &err);
  if (!have_data) std::fprintf(stderr, "gazette-tool list: %s\n", err.c_str());
  const bool utf8 = show_as_utf8(args);
  std::printf("%5s %7s %7s  %s\n", "No.", ".Z", "Text", "Headline");
  int number = 0;
  // Walks the records backwards to number them as the door does: of three records, raw[2] is
  // article 1 and raw[0] is article 3. cat and verify must count the same way, or their numbers
  // would name other articles.
  for (auto it = raw.rbegin(); it != raw.rend(); ++it) {
    IndexRecord record = decode(*it);
    char text_size[16] = "-";
    if (have_data) {
      std::string text;
      // The reason left in |err| is dropped on purpose, as the list has room only for "bad";
      // verify makes the same call and prints it.
      if (decode_article(data.bytes(), record, &text, &err))
        std::snprintf(text_size, sizeof text_size, "%zu", text.size());
      else
        std::snprintf(text_size, sizeof text_size, "bad");
    }
    // Control bytes are replaced while the headline is still code page 437, before any conversion,
    // so they come out as "?" in both forms of output.
    std::string headline = printable(record.headline);
    if (utf8) headline = tool_text_cp437_as_utf8(headline);
    std::printf("%5d %7u %7s  %s\n", ++number,
                unsigned(record.compressed_length), text_size,
                headline.c_str());
  }
  // Articles marked "bad" do not change the status; only a data file that could not be opened
  // does. Judging the contents is verify's work.
  return have_data ? tool_exit_ok : tool_exit_file_error;
}

int cat_main(int argc, char** argv) {
  ToolArgs args;
  if (int status = parse(argc, argv, "cat", cat_help, show_options, &args);
      status >= 0)
    return status;
  if (args.operands.size() != 1)
    return tool_usage_error("cat", "name one article by its number");
  const std::string& operand = args.operands[0];
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  long number = std::strtol(operand.c_str(), &end, 10);
  // Each test catches a different input: "12x" stops at the "x", a number too big for long sets
  // errno, and "0" or "-3" falls below 1. The empty operand is tested by itself because strtol
  // leaves |end| at its terminating NUL.
  if (operand.empty() || *end != '\0' || errno != 0 || number < 1)
    return tool_usage_error("cat", "\"" + operand +
                                       "\" is not an article number (1, 2, ...)");
  std::string directory = args.get("--directory", ".");
  std::vector<std::array<unsigned char, index_record_size>> raw;
  std::size_t trailing = 0;
  std::string err;
  if (!load_index(directory, &raw, &trailing, &err)) {
    std::fprintf(stderr, "gazette-tool cat: %s\n", err.c_str());
    return tool_exit_file_error;
  }
  // The cast to an unsigned type loses nothing, because numbers below 1 were refused above.
  if (std::size_t(number) > raw.size()) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "there is no article %ld (the index holds %zu)", number,
                  raw.size());
    return tool_usage_error("cat", message);
  }
  // Turns list's numbering into a file position: with 5 records, article 1 is raw[4] and article 5
  // is raw[0]. The range checks above keep the subtraction from wrapping.
  IndexRecord record = decode(raw[raw.size() - std::size_t(number)]);
  std::string text;
  // A failure is only remembered here. |text| may already hold what decoded before the fault, and
  // that is written out before the error is reported.
  bool ok = read_article_text(directory, record, &text, &err);
  // The conversion comes before the extra line feed is added, so it sees only stored bytes.
  if (show_as_utf8(args)) text = tool_text_cp437_as_utf8(text);
  // On a terminal the sysop's prompt comes back on a line of its own; the
  // stored text ends with its last "~", not a line feed.
  if (!args.has("--raw") && isatty(STDOUT_FILENO) == 1 && !text.empty() &&
      text.back() != '\n')
    text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing before the error message below keeps the partial text ahead of it when both streams
  // go to the same terminal.
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "gazette-tool cat: cannot write: %s\n",
                 std::strerror(errno));
    return tool_exit_file_error;
  }
  if (!ok) {
    std::fprintf(stderr, "gazette-tool cat: article %ld: %s\n", number,
                 err.c_str());
    // The exit status hangs on the wording of read_article_text's messages: those for a failed
    // open or read begin with "cannot ", those for a bad slice or stream do not. Rewording either
    // kind changes the status cat returns.
    bool file_error = err.starts_with("cannot ");
    return file_error ? tool_exit_file_error : tool_exit_bad_data;
  }
  return tool_exit_ok;
}

int verify_main(int argc, char** argv) {
  ToolArgs args;
  if (int status =
          parse(argc, argv, "verify", verify_help, directory_option, &args);
      status >= 0)
    return status;
  if (!args.operands.empty())
    return tool_usage_error("verify", "takes no file names (use --directory)");
  std::string directory = args.get("--directory", ".");
  std::string index_path = news_file_path(directory, "gazette.idx");
  std::string data_path = news_file_path(directory, "gazette.dat");
  std::vector<std::array<unsigned char, index_record_size>> raw;
  std::size_t trailing = 0;
  std::string err;
  // load_index makes this test too, but would report it as a file error. Here an oversized index
  // is a finding, so it goes to standard output and gives the bad-data status.
  if (index_too_large(directory, &err)) {
    std::printf("%s\n", err.c_str());
    return tool_exit_bad_data;
  }
  if (!load_index(directory, &raw, &trailing, &err)) {
    std::fprintf(stderr, "gazette-tool verify: %s\n", err.c_str());
    return tool_exit_file_error;
  }
  MappedFile data;
  // Unlike list, verify stops without the data file, since no article could be checked.
  if (!data.open(data_path, &err)) {
    std::fprintf(stderr, "gazette-tool verify: %s\n", err.c_str());
    return tool_exit_file_error;
  }
  int problems = 0;
  if (trailing != 0) {
    std::printf(
        "%s: %zu bytes is not a whole number of %d-byte records; the door "
        "ignores the last %zu\n",
        index_path.c_str(), raw.size() * index_record_size + trailing,
        index_record_size, trailing);
    // A partial record counts as a problem of its own and so spoils the exit status, but the whole
    // records before it are still checked.
    ++problems;
  }
  int bad = 0;
  int number = 0;
  for (auto it = raw.rbegin(); it != raw.rend(); ++it) {
    ++number;
    IndexRecord record = decode(*it);
    std::vector<std::string> reasons;
    // Looks at the raw field, not the decoded record, to see whether the stored bytes hold a NUL.
    // The empty test applies only to a headline that has one.
    if (!index_headline_terminated(it->data()))
      reasons.push_back("the headline has no NUL within its 81 bytes");
    else if (record.headline[0] == '\0')
      reasons.push_back("the headline is empty");
    std::string text;
    // Runs whatever the headline test found, so one article can be reported for both its headline
    // and its text.
    if (!decode_article(data.bytes(), record, &text, &err)) {
      reasons.push_back(err);
    } else {
      Article parts;
      // This also fails when the body holds nothing but blanks, line feeds and the bytes 03 and
      // 04.
      if (!split_article_text(text, &parts))
        reasons.push_back("the text has no body (nothing after its first \"~\")");
    }
    // Prints one line per reason, with the headline cut to 40 bytes, while |bad| below goes up
    // once per article however many reasons it has.
    for (const std::string& reason : reasons)
      std::printf("article %d (\"%.40s\"): %s\n", number,
                  printable(record.headline).c_str(), reason.c_str());
    if (!reasons.empty()) ++bad;
  }
  std::printf("%s: %zu article%s, %d bad\n", index_path.c_str(), raw.size(),
              raw.size() == 1 ? "" : "s", bad);
  return problems + bad == 0 ? tool_exit_ok : tool_exit_bad_data;
}
