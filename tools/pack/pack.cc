// gazette-tool pack: builds gazette.idx and gazette.dat from plain text
// files, one article per file (first line the headline, then the body),
// turned from UTF-8 (or Latin-1) into the door's code page 437.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/fd.h"
#include "tools/cli/tool.h"
#include "tools/import/import_text.h"
#include "tools/news/news_files.h"
#include "tools/news/news_lock.h"
#include "tools/news/news_replace.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"
#include "tools/pack/pack_article.h"

namespace {

// Turns text files into articles and writes them as a directory's news. The operands become a list
// of files, each file an article that is parsed, marked and compressed in memory; one failure
// among them ends the run before the writers' lock is taken. Under the lock the old news is opened
// for appending or, for a replacement, counted and held under temporary names, and
// write_news_entries then writes one list of entries. The entries point into the article vector,
// so it must not change once they are built.
const char help[] =
    "Usage: gazette-tool pack [--directory DIR] [--append|--replace]\n"
    "                         [--source NAME]\n"
    "                         [--date TEXT] [--encoding cp437|utf-8|latin1]\n"
    "                         [--lock-wait S] FILE|FOLDER...\n"
    "\n"
    "Builds the door's news files gazette.idx and gazette.dat in DIR "
    "(default:\n"
    "the current directory) from text files, one article per file: the first\n"
    "line is the headline, the rest of the file the body. A FOLDER stands for\n"
    "its *.txt files in name order. The articles go into the index in the\n"
    "order given; the door lists the last one first. With --append they are\n"
    "added to the news already there, above it on the callers' list; the\n"
    "articles there stay as they are, and one packed again unchanged is\n"
    "skipped. With --replace they take the place of the news there, which is\n"
    "kept as gazette.idx.old and gazette.dat.old (one generation: the .old\n"
    "files of the time before go). Given neither, pack writes only where\n"
    "there are no articles yet: onto news that holds some it writes nothing\n"
    "and says so (exit status 2).\n"
    "\n"
    "Headlines: the index holds 80 characters, the door's headline list shows\n"
    "the first 47 and the article's page the whole headline (up to 73). One\n"
    "longer than 47 is noted on standard error; one longer than 80 is cut at\n"
    "a word to fit the article's page.\n"
    "\n"
    "Each article's text begins with a line the door skips: the file's date\n"
    "(or TEXT) and the source NAME.\n"
    "\n"
    "The door's callers see code page 437. A file that is UTF-8 (as Linux\n"
    "editors write) is converted: letters and signs code page 437 has keep\n"
    "their form (e acute, pound, box drawing), others get the ASCII stand-in\n"
    "gazette-tool import gives them (curly quotes straight, dashes \"-\",\n"
    "bullets \"*\", the ellipsis \"...\", the euro sign \"EUR\"), and what "
    "has\n"
    "neither becomes \"?\", said on standard error with the characters and\n"
    "how often they came. A file that is not UTF-8 is taken as code page 437\n"
    "bytes as it is, with a note; plain ASCII is the same in all three.\n"
    "--encoding names the files' encoding instead of this guess.\n"
    "\n"
    "What the door would misread in the converted text is changed, with a\n"
    "note on standard error: a headline over 80 characters is cut at a word,\n"
    "\"~\" becomes \"-\", a backquote an apostrophe, tabs and other control\n"
    "characters blanks, CR LF line ends LF. A file with an empty first line,\n"
    "no body, a NUL byte or a text over 65535 bytes is rejected, and then\n"
    "nothing is written. Both files are replaced together, keeping the old\n"
    "files' mode, owner and group (only root can keep another user's; a\n"
    "note says when that failed); when pack fails the old ones stay.\n"
    "\n"
    "Writers of one directory's news (pack, import) take turns: each holds a\n"
    "lock on the directory from before it reads the news until the new files\n"
    "are in place, so none loses what another added meanwhile. One that waits\n"
    "says so after a few seconds, and gives up after --lock-wait seconds.\n"
    "\n"
    "Options:\n"
    "  --directory DIR  where gazette.idx and gazette.dat are written\n"
    "  --append         add to the news in DIR\n"
    "  --replace        replace the news in DIR, keeping it as the .old files\n"
    "  --source NAME    the source named in each article (default Gazette)\n"
    "  --date TEXT      the date line of every article (default: the date\n"
    "                   each file was last changed)\n"
    "  --encoding ENC   the files are cp437, utf-8 or latin1 (ISO-8859-1)\n"
    "                   (default: utf-8 where a file is UTF-8, else cp437)\n"
    "  --lock-wait S    wait up to S seconds for another writer of the news\n"
    "                   (default 60)\n"
    "\n"
    "Examples:\n"
    "  gazette-tool pack --directory /bbs/doors/gazette --append meeting.txt\n"
    "  gazette-tool pack --directory /bbs/doors/gazette --replace news/*.txt\n";

// An option marked true stands alone; the others take a value.
constexpr ToolOption options[] = {
    {"--directory"}, {"--append", true}, {"--replace", true}, {"--source"},
    {"--date"},      {"--encoding"},     {"--lock-wait"},
};

// A file to pack, with the stat result from when it was found, which later supplies the article's
// date.
struct Input {
  std::string path;
  struct stat st;
};

// Expands the operands into the files to read. False after reporting a
// missing operand or a folder without text files.
bool collect_inputs(const std::vector<std::string>& operands,
                    std::vector<Input>* inputs) {
  // A bad operand only clears this flag and the loop goes on, so one run reports every operand
  // that fails.
  bool ok = true;
  for (const std::string& operand : operands) {
    struct stat st;
    if (stat(operand.c_str(), &st) != 0) {
      std::fprintf(stderr, "gazette-tool pack: cannot read %s: %s\n",
                   operand.c_str(), std::strerror(errno));
      ok = false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      // A file named outright is taken whatever its suffix; the .txt filter is for folders only.
      inputs->push_back({operand, st});
      continue;
    }
    UniqueDir dir(opendir(operand.c_str()));
    if (!dir) {
      std::fprintf(stderr, "gazette-tool pack: cannot read %s: %s\n",
                   operand.c_str(), std::strerror(errno));
      ok = false;
      continue;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir.get())) {
      std::size_t n = std::strlen(entry->d_name);
      // The length test keeps the pointer from starting before the name, and leaves out a file
      // called just ".txt": "a.txt" has 5 characters and passes.
      if (n > 4 && strcasecmp(entry->d_name + n - 4, ".txt") == 0)
        names.emplace_back(entry->d_name);
    }
    // readdir gives names in no set order, and the order here becomes the order in the index. The
    // comparison is by bytes, so "10.txt" comes before "2.txt" and "B.txt" before "a.txt".
    std::sort(names.begin(), names.end());
    // back() needs a string that is not empty; an empty operand has already failed in stat above.
    std::string prefix = operand.back() == '/' ? operand : operand + "/";
    std::size_t found = 0;
    for (const std::string& name : names) {
      Input input{prefix + name, {}};
      // stat follows symbolic links, so a link to a regular file counts. A subfolder named like a
      // text file, or an entry that has vanished since, is passed over without a message; if
      // nothing else is left, the folder is reported as empty below.
      if (stat(input.path.c_str(), &input.st) != 0 ||
          !S_ISREG(input.st.st_mode))
        continue;
      inputs->push_back(input);
      ++found;
    }
    if (found == 0) {
      std::fprintf(stderr, "gazette-tool pack: %s holds no .txt files\n",
                   operand.c_str());
      ok = false;
    }
  }
  return ok;
}

// Opens the news already in |directory| into |news| and sets |entries| to
// write it, as it lies, before the new |articles| (so the door lists the new
// ones first), leaving out a new one that is already there unchanged. The
// old articles are neither decoded nor read: only one whose headline a new
// article has is looked at. Sets |there| to the number of old ones. False
// after reporting news that cannot be read.
bool append_to_news(const std::string& directory, OldNews* news,
                    const std::vector<Article>& articles,
                    std::vector<NewsEntry>* entries, std::size_t* there) {
  std::string err;
  if (!news->open(directory, &err)) {
    std::fprintf(stderr,
                 "gazette-tool pack: the news in %s: %s; nothing written "
                 "(pack --replace rebuilds it)\n",
                 directory.c_str(), err.c_str());
    return false;
  }
  // The keys are views of the headlines in |articles|, which therefore must stay unchanged while
  // the map lives. It is a multimap because two new articles may share a headline and each has to
  // be compared by itself.
  std::unordered_multimap<std::string_view, std::size_t> by_headline;
  for (std::size_t j = 0; j < articles.size(); ++j)
    by_headline.emplace(articles[j].headline, j);
  // found[j] says that articles[j] is already in the old news.
  std::vector<bool> found(articles.size());
  for (std::size_t i = 0; i < news->size(); ++i) {
    auto [from, to] = by_headline.equal_range(news->headline(i));
    for (auto it = from; it != to; ++it) {
      // A match is final, so later old articles with the same headline are not compared again. One
      // old article can match several new ones, and then all of those are skipped; new articles
      // are not compared with each other, so two equal ones that are not in the old news both go
      // in.
      if (!found[it->second])
        found[it->second] = same_article(*news, i, articles[it->second]);
    }
  }
  *there = news->size();
  entries->resize(news->size());
  // Entry i keeps old article i. With the old order unchanged, the writer can join streams that
  // lie one after another into a single copied run.
  for (std::size_t i = 0; i < news->size(); ++i) (*entries)[i].kept = long(i);
  for (std::size_t j = 0; j < articles.size(); ++j) {
    if (found[j]) {
      std::fprintf(stderr,
                   "gazette-tool pack: \"%s\" is already in the news "
                   "unchanged; skipped\n",
                   tool_text_for(stderr, articles[j].headline).c_str());
      continue;
    }
    // Only the address is stored, so |articles| must outlive |entries| and must not reallocate
    // before the news is written.
    entries->push_back({.article = &articles[j]});
  }
  return true;
}

}  // namespace

int pack_main(int argc, char** argv) {
  ToolArgs args;
  std::string err;
  if (!tool_parse_args(argc, argv, options, &args, &err))
    return tool_usage_error("pack", err);
  if (args.help) return tool_show_help(help);
  if (args.operands.empty())
    return tool_usage_error("pack", "name the text files or folders to pack");
  std::string directory = args.get("--directory", ".");
  std::string source = args.get("--source", "Gazette");
  std::string date = args.get("--date", "");
  bool append = args.has("--append");
  bool replace = args.has("--replace");
  if (append && replace)
    return tool_usage_error("pack", "give --append or --replace, not both");
  // Left empty, it lets parse_article judge each file by itself; a value holds for all files.
  std::optional<TextEncoding> encoding;
  if (args.has("--encoding")) {
    TextEncoding named;
    if (!parse_encoding(args.get("--encoding", ""), &named))
      return tool_usage_error("pack", "--encoding is cp437, utf-8 or latin1");
    encoding = named;
  }

  int lock_wait = news_lock_default_wait_seconds;
  if (args.has("--lock-wait") &&
      !tool_parse_seconds(args.get("--lock-wait", ""), &lock_wait))
    return tool_usage_error("pack", "--lock-wait is 0 to 3600 seconds");

  std::vector<Input> inputs;
  // A failure here does not stop the run yet: the files that were found are still read and parsed,
  // so their faults are reported in the same run.
  bool files_ok = collect_inputs(args.operands, &inputs);
  bool data_ok = true;
  std::vector<Article> articles;
  for (const Input& input : inputs) {
    std::string bytes;
    if (!load_file(input.path, &bytes, &err)) {
      std::fprintf(stderr, "gazette-tool pack: %s\n", err.c_str());
      files_ok = false;
      continue;
    }
    // An empty --date counts as none given. With a date the article's first line reads like "3
    // May, Gazette"; if file_date gives nothing, the source stands alone.
    std::string when = date.empty() ? file_date(input.st) : date;
    Article article;
    std::vector<std::string> notes;
    bool ok = parse_article(std::move(bytes), encoding,
                            when.empty() ? source : when + ", " + source,
                            &article, &notes, &err);
    // Printed before |ok| is looked at, so the notes on a rejected file appear as well.
    for (const std::string& note : notes)
      std::fprintf(stderr, "gazette-tool pack: %s: %s\n", input.path.c_str(),
                   note.c_str());
    if (!ok) {
      std::fprintf(stderr, "gazette-tool pack: %s: rejected: %s\n",
                   input.path.c_str(), err.c_str());
      data_ok = false;
      continue;
    }
    // This is only a note: the headline goes into the index at its full parsed length.
    if (article.headline.size() > listed_headline_length)
      std::fprintf(stderr,
                   "gazette-tool pack: %s: headline of %zu characters; the "
                   "door's headline list shows the first %zu\n",
                   input.path.c_str(), article.headline.size(),
                   listed_headline_length);
    // The writer stores the mark in the reserved field of the article's index record.
    article.mark = article_mark_packed;
    articles.push_back(std::move(article));
  }
  // One bad file stops the whole batch. When there were both unreadable files and rejected texts,
  // the exit status is the one for file errors.
  if (!files_ok || !data_ok) {
    std::fprintf(stderr, "gazette-tool pack: nothing written\n");
    return files_ok ? tool_exit_bad_data : tool_exit_file_error;
  }
  // Compressed before the lock, which is then held only for reading the
  // index and copying the news.
  for (std::size_t i = 0; i < articles.size(); ++i) {
    // Fills in article.stream, which write_news_entries then takes as it is instead of compressing
    // under the lock. It also runs clean_article, so it has to come before append_to_news compares
    // headlines with those in the index.
    if (!prepare_article(&articles[i], &err)) {
      std::fprintf(stderr,
                   "gazette-tool pack: article %zu (\"%s\"): %s; nothing "
                   "written\n",
                   i + 1,
                   tool_text_for(stderr, articles[i].headline.substr(0, 40))
                       .c_str(),
                   err.c_str());
      return tool_exit_bad_data;
    }
  }
  // Declared before |news| and |old_files|, so it is destroyed after them: temporary names that
  // |old_files| still holds on an early return are removed before the lock object goes.
  NewsLock lock;
  if (!lock.take(directory, lock_wait, "pack", stderr, &err)) {
    std::fprintf(stderr, "gazette-tool pack: %s; nothing written\n",
                 err.c_str());
    return tool_exit_file_error;
  }
  std::size_t there = 0;
  OldNews news;
  std::vector<NewsEntry> entries;
  NewsKeepOld old_files;
  std::vector<std::string> notes;
  if (!append) {
    // Counted under the lock, since another writer could otherwise add articles between the count
    // and the write, and they would be replaced without --replace.
    if (!news_articles_there(directory, &there, &err)) {
      std::fprintf(stderr, "gazette-tool pack: %s; nothing written\n",
                   err.c_str());
      return tool_exit_file_error;
    }
    if (there > 0 && !replace) {
      std::fprintf(stderr, "gazette-tool pack: %s\n",
                   news_refusal(directory, there).c_str());
      return tool_exit_usage;
    }
    // Has to come before the write, which renames new files over the old names. With no articles
    // there nothing is held, and an older .old generation stays as it is.
    if (there > 0 && !old_files.hold(directory, &notes, &err)) {
      std::fprintf(stderr, "gazette-tool pack: %s; nothing written\n",
                   err.c_str());
      return tool_exit_file_error;
    }
    for (const Article& article : articles)
      entries.push_back({.article = &article});
  } else if (!append_to_news(directory, &news, articles, &entries, &there)) {
    return tool_exit_file_error;
  }
  // With --append the entries begin with the |there| old articles: 12 old ones and 3 packed, of
  // which 1 is skipped, make 14 entries and 2 added. Otherwise every entry is new, and |there|
  // counts the articles being replaced.
  const std::size_t added = append ? entries.size() - there : entries.size();
  // Reached only with --append, when every article was found in the old news. Without it there is
  // at least one entry, because an operand that yields no file has already ended the run. Packing
  // the same files again thus succeeds and leaves both news files untouched.
  if (added == 0) {
    std::printf("Nothing new to add to %s; the news was left as it was\n",
                news_file_path(directory, "gazette.idx").c_str());
    return tool_exit_ok;
  }
  // The limit is on the whole index, kept articles included, so even one new article can pass it
  // when appending.
  if (entries.size() > std::size_t(index_max_records_written)) {
    std::fprintf(stderr,
                 "gazette-tool pack: %zu articles are more than a news index "
                 "takes (%d); nothing written\n",
                 entries.size(), index_max_records_written);
    return tool_exit_bad_data;
  }
  bool bad_input = false;
  bool written =
      write_news_entries(directory, entries, &news, &err, &bad_input, &notes);
  // The .old names are given only after the new files are in place, so a failed write leaves the
  // previous .old generation alone. If this renaming fails the new news still stands, so it
  // becomes a note and the exit status remains success.
  if (written && !old_files.keep(&err))
    notes.push_back("the news is replaced, but " + err);
  // Holds what hold, the writer and keep had to say, and is printed whether or not the write
  // succeeded.
  for (const std::string& note : notes)
    std::fprintf(stderr, "gazette-tool pack: %s\n", note.c_str());
  if (!written) {
    std::fprintf(stderr, "gazette-tool pack: %s; nothing written\n",
                 err.c_str());
    // The writer sets |bad_input| when the articles themselves are at fault, such as too many of
    // them or a data file past 4 GiB; other failures count as file errors.
    return bad_input ? tool_exit_bad_data : tool_exit_file_error;
  }
  std::printf("Packed %zu article%s into %s and %s", added,
              added == 1 ? "" : "s",
              news_file_path(directory, "gazette.idx").c_str(),
              news_file_path(directory, "gazette.dat").c_str());
  // The new records lie after the old ones in the index, but the door lists the last first, hence
  // "above".
  if (append && there > 0) std::printf(", above the %zu already there", there);
  if (!append && there > 0) {
    std::printf(", replacing the %zu article%s there", there,
                there == 1 ? "" : "s");
    const std::vector<std::string>& kept = old_files.kept();
    // The list may be shorter than two names or empty, as hold skips files it cannot keep. The
    // first name opens the bracket and the line after the loop closes it only if there was one:
    // two names give " (kept as A and B)".
    for (std::size_t i = 0; i < kept.size(); ++i)
      std::printf("%s%s", i == 0 ? " (kept as " : " and ", kept[i].c_str());
    if (!kept.empty()) std::printf(")");
  }
  std::printf("\n");
  return tool_exit_ok;
}
