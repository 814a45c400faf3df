// Figures for finding stories on pages: for each page of a set (NAME.html
// beside NAME.txt, the story it holds), the word recall and precision of
// import's story extraction and of python3-readability run in the same
// pass, and how many pages each gets to at least 0.9 in both, and how many
// it loses whole. Asserts nothing. Used by benchmarks/extract_bench.sh.
//   extract_bench PAGES_DIR READABILITY_SCRIPT
//   extract_bench --show PAGE.html   (prints the story import finds)
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/import/import_extract.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
      bytes.append(buffer, n);
    fclose(f);
  }
  return bytes;
}

std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
      out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The words of UTF-8 |text|, lower case, with how often each comes:
// runs of ASCII letters and digits and of bytes beyond ASCII.
std::map<std::string, int> words(const std::string& text) {
  std::map<std::string, int> out;
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    unsigned char c = i < text.size() ? text[i] : ' ';
    if (std::isalnum(c) || c >= 0x80) {
      word.push_back(static_cast<char>(std::tolower(c)));
    } else if (!word.empty()) {
      ++out[word];
      word.clear();
    }
  }
  return out;
}

struct Score {
  double recall = 0, precision = 0;
  bool good() const { return recall >= 0.9 && precision >= 0.9; }
  bool lost() const { return recall < 0.1; }
};

Score score(const std::string& found, const std::map<std::string, int>& want) {
  std::map<std::string, int> got = words(found);
  long matched = 0, wanted = 0, given = 0;
  for (const auto& [w, n] : want) {
    wanted += n;
    auto it = got.find(w);
    if (it != got.end()) matched += std::min(n, it->second);
  }
  for (const auto& [w, n] : got) given += n;
  Score s;
  s.recall = wanted == 0 ? 0 : double(matched) / wanted;
  s.precision = given == 0 ? 0 : double(matched) / given;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--show") {
    printf("%s\n", import_extract_story(read_file(argv[2]), "").c_str());
    return 0;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: extract_bench PAGES_DIR READABILITY_SCRIPT\n");
    return 2;
  }
  std::vector<fs::path> pages;
  for (const fs::directory_entry& e : fs::directory_iterator(argv[1]))
    if (e.path().extension() == ".html" &&
        fs::exists(fs::path(e.path()).replace_extension(".txt")))
      pages.push_back(e.path());
  std::sort(pages.begin(), pages.end());
  printf("%-28s %17s %17s\n", "page", "import R / P", "readability R / P");
  int ours_good = 0, theirs_good = 0, ours_lost = 0, theirs_lost = 0;
  for (const fs::path& page : pages) {
    std::map<std::string, int> want =
        words(read_file(fs::path(page).replace_extension(".txt")));
    Score ours = score(import_extract_story(read_file(page), ""), want);
    Score theirs =
        score(command_output("/usr/bin/python3 " + shell_quoted(argv[2]) + " " +
                             shell_quoted(page.string())),
              want);
    ours_good += ours.good();
    theirs_good += theirs.good();
    ours_lost += ours.lost();
    theirs_lost += theirs.lost();
    printf("%-28s %7.2f / %5.2f%s %7.2f / %5.2f%s\n",
           page.stem().string().c_str(), ours.recall, ours.precision,
           ours.good() ? " " : "*", theirs.recall, theirs.precision,
           theirs.good() ? " " : "*");
  }
  printf(
      "\nPages with word recall and precision both at least 0.9 (of %zu):\n"
      "  import %d, python3-readability %d\n"
      "Pages whose story is lost (recall under 0.1):\n"
      "  import %d, python3-readability %d\n",
      pages.size(), ours_good, theirs_good, ours_lost, theirs_lost);
  return 0;
}
