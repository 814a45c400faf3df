// gazette-tool: the built binary run in scratch directories, its streams
// checked against gzip and ncompress, hand-made bad news files for verify,
// and the article text rules shared with the door's viewer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "newsfile/index_record.h"
#include "tests/testlib/testlib.h"
#include "tools/import/http_test_server.h"
#include "tools/news/news_files.h"
#include "tools/news/tool_files.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs |argv| in |cwd| with standard output and error caught in files (no
// pipe can fill up), standard input from /dev/null.
Result run(const std::vector<std::string>& argv, const std::string& cwd) {
  ScratchDir capture;
  std::string out_path = capture.file("out");
  std::string err_path = capture.file("err");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  Result result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = capture.read("out");
  result.err = capture.read("err");
  return result;
}

Result tool(const std::string& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), build_path("tools/gazette-tool"));
  return run(args, cwd);
}

Result shell(const std::string& cwd, const std::string& command) {
  return run({"/bin/sh", "-c", command}, cwd);
}

// The index's records in file order.
std::vector<IndexRecord> records_of(const std::string& index_bytes) {
  std::vector<IndexRecord> records(index_bytes.size() / index_record_size);
  for (std::size_t i = 0; i < records.size(); ++i)
    index_record_decode(
        std::span<const unsigned char, 93>(
            reinterpret_cast<const unsigned char*>(index_bytes.data()) + i * 93,
            93),
        &records[i]);
  return records;
}

std::string encode(const IndexRecord& record) {
  std::array<unsigned char, index_record_size> bytes;
  index_record_encode(record, bytes);
  return std::string(bytes.begin(), bytes.end());
}

IndexRecord record(uint32_t length, uint32_t position, const char* headline) {
  IndexRecord r{};
  r.compressed_length = length;
  r.data_position = position;
  std::snprintf(r.headline, sizeof r.headline, "%s", headline);
  return r;
}

std::vector<std::string> names_in(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The sample articles.
std::string samples_dir() { return source_path("samples/news"); }

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string compressed(const std::string& text) {
  std::string stream, err;
  EXPECT_TRUE(compress_article(text, &stream, &err)) << err;
  return stream;
}

}  // namespace

TEST(ArticleText, SplitsTheWayTheViewerReads) {
  struct Case {
    std::string text;
    bool has_body;
    const char* first_part;
    const char* body;
  };
  const Case cases[] = {
      {"Mon 1 Jan~Hello world~tail", true, "Mon 1 Jan", "Hello world"},
      {"~~Head~~Body~", true, "Head", "Body"},  // runs of ~ count as one
      {"Date\r\n~a\r\nb~", true, "Date\n", "a\nb"},  // CR dropped
      {"Date~Body\x1A~more~", true, "Date", "Body"},  // Ctrl-Z ends the text
      {"Date~Body", true, "Date", "Body"},  // no closing ~: to the end
      {"Date~Body\x1A", true, "Date", "Body"},
      {"no separator", false, "", ""},
      {"Date~", false, "", ""},
      {"Date~~", false, "", ""},
      {"Date~ \n\x03\x04 ~", false, "", ""},  // only blanks to the viewer
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    Article a;
    bool got = split_article_text(c.text, &a);
    EXPECT_EQ(got, c.has_body) << c.text;
    if (!got) continue;
    EXPECT_EQ(a.first_part, c.first_part) << c.text;
    EXPECT_EQ(a.body, c.body) << c.text;
  }
}

TEST(ArticleText, BodySurvivesAnEmptyFirstPartAndTildes) {
  // A text starting with "~" would lose its body to the skipped first part.
  Article in;
  in.headline = "Headline";
  in.body = "Body ~ with tilde";
  std::string text = article_text(in);
  Article out;
  ASSERT_TRUE(split_article_text(text, &out)) << text;
  EXPECT_EQ(out.body, "Body - with tilde");
}

// What the index holds stays whole; what it cannot hold is cut to what the
// article's page shows whole.
TEST(CutHeadline, KeepsEightyBytesCutsLongerAtAWordWithinThePage) {
  const std::string a72(72, 'a');
  const std::string a73(73, 'a');
  const std::string a80(80, 'a');
  const std::string more = " and more words";
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {a80, a80},                                    // fits the index
      {a80 + "b", a73},                              // 81 bytes, no blank
      {a73 + more, a73},                             // the blank right after
      {"word " + std::string(90, 'x'), "word"},      // last blank in reach
      {std::string(90, 'x'), std::string(73, 'x')},  // no blank: at 73
      {"x" + std::string(85, ' '), "x"},             // trailing blanks
      {a72 + "\xC3\xA9" + more, a72},                // UTF-8: whole characters
      {a72 + "\x82\x82" + more, a72 + "\x82"},  // not UTF-8 (CP437): plain cut
  };
  for (const Case& c : cases) EXPECT_EQ(cut_headline(c.in), c.want) << c.in;
}

TEST(Pack, RoundTripsThroughListCatAndVerify) {
  ScratchDir dir;
  std::string long_headline =
      "Council Weighs a Plan for the Ferry Road Crossing That Would Need "
      "Federal Funds And More";  // 88 characters
  std::filesystem::create_directory(dir.file("news"));
  // Empty lines (also of blanks, or of CR LF line ends) part paragraphs.
  dir.write("news/b.txt",
            "Second Story\n\nBody of the\nsecond story.\n\nIts second "
            "paragraph.\r\n \r\nThird.\n");
  // A tab and an escape (which would reach the caller's terminal) in a.txt.
  dir.write("news/a.txt", "First Story\r\nCR LF body\r\nline\ttwo\x1B[2J\r\n");
  dir.write("news/c.TXT", long_headline + "\nThird body with ~ and `tick`.\n");
  dir.write("news/notes.md", "not an article\nbody\n");
  Result r = tool(dir.path(), {"pack", "--directory", "out", "--date",
                               "Mon 1 Jan 2024", "--source", "Test", "news"});
  ASSERT_EQ(r.status, 3) << r.err;  // the directory does not exist yet
  EXPECT_NE(r.err.find("cannot create a temporary file in out"),
            std::string::npos)
      << r.err;
  std::filesystem::create_directory(dir.file("out"));
  r = tool(dir.path(), {"pack", "--directory", "out", "--date",
                        "Mon 1 Jan 2024", "--source", "Test", "news"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("news/c.TXT: headline of 88 characters cut to 73"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("replaced 1 \"~\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("replaced 2 backquotes"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("news/a.txt: replaced 2 control characters"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(names_in(dir.file("out")),
            (std::vector<std::string>{"gazette.dat", "gazette.idx"}));

  r = tool(dir.path(), {"list", "--directory", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string cut = long_headline.substr(0, 73);
  EXPECT_NE(r.out.find("    1 "), std::string::npos);
  std::size_t third = r.out.find("  " + cut + "\n");
  std::size_t second = r.out.find("  Second Story\n");
  std::size_t first = r.out.find("  First Story\n");
  ASSERT_NE(third, std::string::npos) << r.out;
  EXPECT_LT(third, second);  // the last file first, as the door lists them
  EXPECT_LT(second, first);
  EXPECT_NE(r.out.find("\n    3 "), std::string::npos);
  EXPECT_EQ(r.out.find("not an article"), std::string::npos);

  const char* want[] = {
      "Mon 1 Jan 2024, Test~Third body with - and 'tick'.~",
      "Mon 1 Jan 2024, Test~Body of the\nsecond story.\n\nIts second "
      "paragraph.\n \nThird.~",
      "Mon 1 Jan 2024, Test~CR LF body\nline two [2J~",
  };
  for (int n = 1; n <= 3; ++n) {
    r = tool(dir.path(), {"cat", "--directory", "out", std::to_string(n)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want[n - 1]) << n;
  }
  r = tool(dir.path(), {"verify", "--directory=out"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("3 articles, 0 bad"), std::string::npos) << r.out;
}

// Text files in UTF-8 (as Linux editors write them), Latin-1 and code page
// 437 become the code page 437 bytes a caller's screen shows, with the
// importer's stand-ins; what cannot be converted is said.
TEST(Pack, ConvertsTextFilesToCodePage437) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;  // --encoding, or "" to let pack guess
    std::string headline;  // as stored
    std::string body;
    std::vector<std::string> notes;  // on standard error; none at all if empty
  };
  const Case cases[] = {
      {"utf-8",
       "\xEF\xBB\xBF" "Caf\u00E9 \u201Cnews\u201D \u2014 \u20AC5\u2026\n"
       "\u2022 Na\u00EFve \u00BD, \u2018quoted\u2019, \u02DC \u4E2D\u6587 "
       "\uE000\uE000 \U0001F600 ~\n",
       "", "Caf\x82 \"news\" - EUR5...",
       "* Na\x8Bve \xAB, 'quoted', - zhong wen ?? ? -",
       {"3 characters without a form in code page 437 became \"?\": "
        "U+E000 \"\uE000\" (2), U+1F600 \"\U0001F600\" (1)",
        "replaced 1 \"~\" with \"-\""}},
      {"ascii", "Plain news\nBody, as it is.\n", "", "Plain news",
       "Body, as it is.", {}},
      {"cp437", "Caf\x82 \xC9\xCD\xBB\nBody \x82.\n", "", "Caf\x82 \xC9\xCD\xBB",
       "Body \x82.",
       {"not UTF-8 (byte 3 is 0x82), so taken as code page 437 as it is"}},
      {"latin-1 guessed", "Caf\xE9\nNa\xEFve.\n", "", "Caf\xE9", "Na\xEFve.",
       {"not UTF-8 (byte 3 is 0xE9)"}},
      {"latin-1", "Caf\xE9 \xBD\nNa\xEFve \x93quoted\x94.\n", "latin1",
       "Caf\x82 \xAB", "Na\x8Bve ?quoted?.",
       {"2 characters without a form in code page 437 became \"?\": "
        "U+0093 (1), U+0094 (1)"}},
      {"cp437 named", "Caf\u00E9\nBody.\n", "cp437", "Caf\xC3\xA9", "Body.",
       {}},
      {"utf-8 named", "Caf\x82 \u00E9\nBody.\n", "UTF-8", "Caf? \x82", "Body.",
       {"1 byte that is not UTF-8 became \"?\" (the first is byte 3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("a.txt", c.bytes);
    std::vector<std::string> args = {"pack", "--date", "Mon", "a.txt"};
    if (*c.encoding) args.insert(args.begin() + 1, {"--encoding", c.encoding});
    Result r = tool(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.notes.empty()) {
      EXPECT_EQ(r.err, "");
    }
    for (const std::string& note : c.notes)
      EXPECT_NE(r.err.find("gazette-tool pack: a.txt: " + note),
                std::string::npos)
          << r.err;
    Result listed = tool(dir.path(), {"list", "--raw"});
    EXPECT_NE(listed.out.find("  " + c.headline + "\n"), std::string::npos)
        << listed.out;
    EXPECT_EQ(tool(dir.path(), {"cat", "--raw", "1"}).out,
              "Mon, Gazette~" + c.body + "~");
  }
  ScratchDir dir;
  dir.write("a.txt", "A\nB\n");
  Result r = tool(dir.path(), {"pack", "--encoding", "ebcdic", "a.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--encoding is cp437, utf-8 or latin1"),
            std::string::npos)
      << r.err;
}

TEST(Pack, SampleStreamsDecodeWithGzipCompressAndTheDoorsDecoder) {
  ScratchDir dir;
  Result r = tool(dir.path(), {"pack", "--directory", dir.path(),
                               samples_dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The samples need no changes; one headline is longer than the list shows.
  EXPECT_EQ(r.err, "gazette-tool pack: " + samples_dir() +
                       "/30-mill-trail.txt: headline of 80 characters; the "
                       "door's headline list shows the first 47\n");
  std::string index = dir.read("gazette.idx");
  std::string data = dir.read("gazette.dat");
  std::vector<IndexRecord> records = records_of(index);
  ASSERT_GE(records.size(), 30u);
  ASSERT_LE(records.size(), 60u);
  EXPECT_EQ(index.size(), records.size() * 93);
  uint64_t next = 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const IndexRecord& rec = records[i];
    EXPECT_EQ(rec.data_position, next) << "streams lie back to back";
    next += rec.compressed_length;
    std::string stream = data.substr(rec.data_position - 1, rec.compressed_length);
    ASSERT_EQ(stream.substr(0, 3), "\x1F\x9D\x90") << "block mode, 16 bits";
    dir.write("one.Z", stream);
    Result gz = shell(dir.path(), "gzip -dc < one.Z");
    Result nc = shell(dir.path(), "compress -dc < one.Z");
    std::string own;
    EXPECT_EQ(decode_stream(
                  std::span(reinterpret_cast<const unsigned char*>(stream.data()),
                            stream.size()),
                  [&own](std::span<const unsigned char> piece) {
                    own.append(piece.begin(), piece.end());
                    return true;
                  },
                  nullptr),
              DecodeStatus::ok);
    EXPECT_EQ(gz.status, 0);
    EXPECT_EQ(nc.status, 0);
    EXPECT_EQ(gz.out, own) << i;
    EXPECT_EQ(nc.out, own) << i;
    Article parts;
    EXPECT_TRUE(split_article_text(own, &parts)) << i;
  }
  EXPECT_EQ(next - 1, data.size()) << "nothing after the last stream";
  // The sample set holds a headline of exactly 80 characters.
  bool has_80 = false;
  for (const IndexRecord& rec : records) has_80 |= strlen(rec.headline) == 80;
  EXPECT_TRUE(has_80);
}

TEST(Pack, RejectionsLeaveTheOldFilesAndNoTemporaryFiles) {
  // Noise in the upper half of CP437 passes every check on the text but
  // grows under LZW past what the door fetches; pack finds that out only
  // while writing the temporary data file.
  std::string noise = "Noise\n";
  for (uint32_t i = 0, x = 1; i < 64000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += char(0x80 | ((x >> 16) & 0x7F));
  }
  struct Case {
    std::string name;
    std::string bytes;  // file content; name "-" means no such file
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"empty.txt", "", 1, "empty.txt: rejected: the first line (the headline) is empty"},
      {"blank.txt", "  \nBody text\n", 1, "the first line (the headline) is empty"},
      {"nobody.txt", "Headline only\n", 1, "rejected: the article has no body"},
      {"blanks.txt", "Headline\n\n \t \r\n\n", 1, "the article has no body"},
      {"nul.txt", std::string("Head\nBo\0dy\n", 11), 1, "byte 7 is a NUL"},
      {"huge.txt", "Head\n" + std::string(70000, 'x') + "\n", 1,
       "the article text is 70026 bytes; the door reads at most 65535"},
      // 44006 bytes of UTF-8 whose stand-ins make a text too long.
      {"grows.txt", "Head\n" + repeated("\u00A9", 22000) + "\n", 1,
       "the article text is 66026 bytes; the door reads at most 65535"},
      {"noise.txt", noise, 1,
       "article 2 (\"Noise\"): it compresses to"},
      {"missing.txt", "-", 3, "cannot read missing.txt: No such file"},
      {"emptydir", "/", 3, "emptydir holds no .txt files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("good.txt", "Good Story\nA body.\n");
    ASSERT_EQ(tool(dir.path(), {"pack", "good.txt"}).status, 0);
    std::string old_index = dir.read("gazette.idx");
    std::string old_data = dir.read("gazette.dat");
    if (c.bytes == "/")
      std::filesystem::create_directory(dir.file(c.name));
    else if (c.bytes != "-")
      dir.write(c.name, c.bytes);
    Result r = tool(dir.path(), {"pack", "good.txt", c.name});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("gazette.idx"), old_index);
    EXPECT_EQ(dir.read("gazette.dat"), old_data);
    for (const std::string& name : names_in(dir.path()))
      EXPECT_NE(name[0], '.') << "temporary file left: " << name;
  }
}

TEST(Pack, FindsAndReplacesNewsFilesWhateverTheirCase) {
  ScratchDir dir;
  dir.write("a.txt", "Alpha\nFirst body.\n");
  ASSERT_EQ(tool(dir.path(), {"pack", "a.txt"}).status, 0);
  std::filesystem::rename(dir.file("gazette.idx"), dir.file("GAZETTE.IDX"));
  std::filesystem::rename(dir.file("gazette.dat"), dir.file("Gazette.Dat"));
  Result r = tool(dir.path(), {"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Alpha"), std::string::npos);
  dir.write("b.txt", "Beta\nSecond body.\n");
  ASSERT_EQ(tool(dir.path(), {"pack", "--replace", "b.txt"}).status, 0);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{
                            "GAZETTE.IDX", "GAZETTE.IDX.old", "Gazette.Dat",
                            "Gazette.Dat.old", "a.txt", "b.txt"}));
  r = tool(dir.path(), {"cat", "1"});
  EXPECT_NE(r.out.find("Second body."), std::string::npos) << r.err;
}

TEST(Verify, ReportsEachBadRecordByItsListNumber) {
  ScratchDir dir;
  std::string good = compressed("date~A fine body.~");
  std::string no_body = compressed("date line only");
  std::string corrupt = compressed(std::string(3000, 'q') + "~body~");
  for (std::size_t i = 6; i < corrupt.size(); ++i) corrupt[i] = '\xFF';
  std::string garbage = "this is not compressed";
  std::string data = good + no_body + corrupt + garbage;
  uint32_t at_no_body = uint32_t(good.size() + 1);
  uint32_t at_corrupt = at_no_body + uint32_t(no_body.size());
  uint32_t at_garbage = at_corrupt + uint32_t(corrupt.size());
  IndexRecord no_nul = record(uint32_t(good.size()), 1, "");
  std::memset(no_nul.headline, 'N', sizeof no_nul.headline);
  std::string index_bytes = encode(no_nul);  // index_record_encode cuts it
  index_bytes[12 + 80] = 'N';                // so break the field by hand
  // File order; list (and verify) number them from the last.
  const IndexRecord file_order[] = {
      record(uint32_t(good.size()), 0, "Good"),                          // 8
      record(uint32_t(no_body.size()), at_no_body, "No body"),           // 7
      record(uint32_t(corrupt.size()), at_corrupt, "Corrupt"),           // 6
      record(uint32_t(garbage.size()), at_garbage, "Garbage"),           // 5
      record(100, uint32_t(data.size()) - 10, "Past the end"),           // 4
      record(0, 1, "Zero length"),                                       // 3
      record(uint32_t(good.size()), 1, ""),                              // 2
  };
  std::string index;
  for (const IndexRecord& r : file_order) index += encode(r);
  index += index_bytes;  // 1
  index += std::string(40, 'x');  // a partial record
  dir.write("gazette.idx", index);
  dir.write("gazette.dat", data);

  Result r = tool(dir.path(), {"verify"});
  EXPECT_EQ(r.status, 1);
  const char* expected[] = {
      "gazette.idx: 784 bytes is not a whole number of 93-byte records",
      "article 1 (\"NNNN",
      "): the headline has no NUL within its 81 bytes",
      "article 2 (\"\"): the headline is empty",
      "article 3 (\"Zero length\"): compressed length is 0",
      "article 4 (\"Past the end\"): its bytes",
      "lie outside the data file",
      "article 5 (\"Garbage\"): not a .Z stream",
      "article 6 (\"Corrupt\"): holds an invalid code after",
      "article 7 (\"No body\"): the text has no body",
      "8 articles, 7 bad",
  };
  for (const char* line : expected)
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("\"Good\""), std::string::npos) << r.out;

  r = tool(dir.path(), {"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("    6    "), std::string::npos);
  EXPECT_NE(r.out.find(" bad  Corrupt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     18  Good\n"), std::string::npos) << r.out;
}

// The door reads every record of an index, also beyond the 32,767 that pack
// and import write; verify passes such an index.
TEST(Verify, PassesAnIndexBeyond32767Records) {
  ScratchDir dir;
  std::string good = compressed("date~A fine body.~");
  std::string one = encode(record(uint32_t(good.size()), 1, "Same story"));
  std::string index;
  for (int i = 0; i < 32768; ++i) index += one;
  dir.write("gazette.idx", index);
  dir.write("gazette.dat", good);
  Result r = tool(dir.path(), {"verify"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Unz, DecodesLikeCompressAndStopsAtCorruptionWithWhatDecoded) {
  ScratchDir dir;
  // Several megabytes: codes grow to 16 bits, clear codes come, and the
  // output passes the tool's write buffer many times.
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i)
    text += "line " + std::to_string(i * 7919 % 100003) + " of the test text\n";
  dir.write("big.txt", text);
  ASSERT_EQ(shell(dir.path(), "compress -c big.txt > big.Z").status, 0);
  Result r = tool(dir.path(), {"unz", "big.Z"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == text) << "decoded " << r.out.size() << " bytes";

  // Corrupt from a point on: once with short codes early in a small stream,
  // once deep in the big one. What decoded before the fault comes out, as
  // gzip gives it, and the status says the data was bad.
  dir.write("small.txt", text.substr(0, 3000));
  ASSERT_EQ(shell(dir.path(), "compress -c small.txt > small.Z").status, 0);
  struct Corruption {
    const char* file;
    std::size_t from;
    std::size_t at_least;
  };
  const Corruption corruptions[] = {{"small.Z", 150, 200},
                                    {"big.Z", 40000, 60000}};
  for (const Corruption& c : corruptions) {
    SCOPED_TRACE(c.file);
    std::string stream = dir.read(c.file);
    for (std::size_t i = c.from; i < stream.size(); ++i) stream[i] = '\xFF';
    dir.write("bad.Z", stream);
    r = tool(dir.path(), {"unz", "bad.Z"});
    Result gz = shell(dir.path(), "gzip -dc bad.Z");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.Z: holds an invalid code after " +
                         std::to_string(r.out.size()) + " decoded bytes"),
              std::string::npos)
        << r.err;
    EXPECT_GT(r.out.size(), c.at_least);
    EXPECT_EQ(text.compare(0, r.out.size(), r.out), 0) << "a prefix";
    EXPECT_TRUE(r.out == gz.out) << r.out.size() << " vs gzip " << gz.out.size();
  }

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  dir.write("plain.txt", "hello");
  const Case cases[] = {
      {{"unz", "plain.txt"}, 1, "plain.txt: not a .Z stream"},
      {{"unz", "none.Z"}, 3, "cannot open none.Z: No such file"},
      {{"unz"}, 2, "name the .Z files"},
  };
  for (const Case& c : cases) {
    r = tool(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// compress's stream of 48 MB of zeros holds strings of up to 9,800 bytes,
// longer than the door's decode stack: unz gives all of it, as compress -dc
// does. Compared by size and checksum through pipes.
TEST(Unz, DecodesStringsLongerThanTheDoorTakes) {
  ScratchDir dir;
  ASSERT_EQ(shell(dir.path(), "head -c 48000000 /dev/zero | compress -c > zeros.Z")
                .status,
            0);
  Result r = shell(
      dir.path(),
      "{ " + shell_quoted(build_path("tools/gazette-tool")) +
          " unz zeros.Z; echo \"unz exited $?\" >&2; } | cksum; "
          "compress -dc zeros.Z | cksum");
  EXPECT_EQ(r.err, "unz exited 0\n");
  std::size_t line_end = r.out.find('\n');
  ASSERT_NE(line_end, std::string::npos) << r.out;
  std::string unz_sum = r.out.substr(0, line_end);
  EXPECT_NE(unz_sum.find(" 48000000"), std::string::npos) << unz_sum;
  EXPECT_EQ(r.out, unz_sum + "\n" + unz_sum + "\n") << "unz, then compress -dc";
}

// pack and import run in gazette-tool-writer beside gazette-tool; a copy of
// gazette-tool alone still reads and decodes, and says what pack misses.
TEST(Tool, WritingCommandsRunTheWriterBesideIt) {
  ScratchDir dir;
  dir.write("a.txt", "Alpha\nBody.\n");
  ASSERT_EQ(tool(dir.path(), {"pack", "a.txt"}).status, 0);
  ScratchDir alone;
  std::filesystem::copy_file(build_path("tools/gazette-tool"),
                             alone.file("gazette-tool"));
  std::string copy = alone.file("gazette-tool");
  Result listed = run({copy, "list"}, dir.path());
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Alpha"), std::string::npos);
  for (const char* command : {"pack", "import"}) {
    Result r = run({copy, command, "a.txt"}, dir.path());
    EXPECT_EQ(r.status, 3) << command;
    EXPECT_NE(r.err.find(std::string("gazette-tool ") + command +
                         ": cannot run " + alone.file("gazette-tool-writer")),
              std::string::npos)
        << r.err;
  }
}

TEST(Tool, HelpAndCommandLineErrors) {
  ScratchDir dir;
  dir.write("a.txt", "Alpha\nBody.\n");
  ASSERT_EQ(tool(dir.path(), {"pack", "a.txt"}).status, 0);
  ScratchDir empty;
  struct Case {
    std::vector<std::string> args;
    bool in_empty;
    int status;
    const char* text;  // in stdout for status 0, else in stderr
  };
  const Case cases[] = {
      {{"--help"}, false, 0, "Commands:\n  pack"},
      {{"help", "pack"}, false, 0, "Usage: gazette-tool pack"},
      {{"pack", "--help"}, false, 0, "Exit status: 0 done; 1 bad data"},
      {{"help", "verify"}, false, 0, "Usage: gazette-tool verify"},
      {{"help", "help"}, false, 0, "Usage: gazette-tool help [COMMAND]"},
      {{"help", "frobnicate"}, false, 2, "no command \"frobnicate\""},
      {{}, false, 2, "Usage: gazette-tool COMMAND"},
      {{"frobnicate"}, false, 2, "no command \"frobnicate\""},
      {{"pack"}, false, 2, "name the text files or folders"},
      {{"pack", "--colour", "red", "a.txt"}, false, 2, "unknown option --colour"},
      {{"pack", "a.txt", "--source"}, false, 2, "--source needs a value"},
      {{"cat"}, false, 2, "name one article"},
      {{"cat", "two"}, false, 2, "\"two\" is not an article number"},
      {{"cat", "2"}, false, 2, "there is no article 2 (the index holds 1)"},
      {{"cat", "--raw=yes", "1"}, false, 2, "option --raw takes no value"},
      {{"list", "x"}, false, 2, "takes no file names"},
      {{"list"}, true, 3, "cannot open ./gazette.idx: No such file"},
      {{"verify"}, true, 3, "cannot open ./gazette.idx"},
  };
  for (const Case& c : cases) {
    Result r = tool(c.in_empty ? empty.path() : dir.path(), c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << shown << " " << r.err;
    const std::string& where = c.status == 0 ? r.out : r.err;
    EXPECT_NE(where.find(c.text), std::string::npos) << shown << ":\n" << where;
  }
}

// list and cat on the sysop's terminal: code page 437 shown as UTF-8 when
// standard output is a terminal whose locale says UTF-8; the stored bytes
// with --raw, in another locale and into a file or pipe. On a terminal cat
// ends the text with a line feed, so the prompt starts a line of its own.
TEST(Tool, ListAndCatShowCodePage437AsUtf8OnAUtf8Terminal) {
  ScratchDir dir;
  // An e acute and a double frame; in the body also control bytes, which
  // on a UTF-8 terminal show as their signs instead of acting.
  const std::string headline = "Caf\x82 \xC9\xCD\xBB";
  const std::string text = "Mon~Caf\x82\x01\x1B[2J\ttab~";
  const std::string stream = compressed(text);
  dir.write("gazette.idx",
            encode(record(uint32_t(stream.size()), 1, headline.c_str())));
  dir.write("gazette.dat", stream);
  const std::string headline_utf8 = "Caf\u00E9 \u2554\u2550\u2557";
  const std::string text_utf8 = "Mon~Caf\u00E9\u263A\u2190[2J\ttab~";
  struct Case {
    std::vector<std::string> args;
    LineKind kind;  // pty: a terminal; socket: standard output is a file
    const char* locale;
    bool utf8;
    const char* end = "";  // what cat writes after the text
  };
  const Case cases[] = {
      {{"cat", "1"}, LineKind::pty, "C.UTF-8", true, "\n"},
      {{"list"}, LineKind::pty, "C.UTF-8", true},
      {{"cat", "--raw", "1"}, LineKind::pty, "C.UTF-8", false},
      {{"list", "--raw"}, LineKind::pty, "C.UTF-8", false},
      {{"cat", "1"}, LineKind::pty, "C", false, "\n"},
      {{"cat", "1"}, LineKind::socket, "C.UTF-8", false},
      {{"list"}, LineKind::socket, "C.UTF-8", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {build_path("tools/gazette-tool")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string trace = c.args[0] + (c.args.size() > 2 ? " --raw" : "") +
                        (c.kind == LineKind::pty ? " on a pty" : " to a file") +
                        " in " + c.locale;
    SCOPED_TRACE(trace);
    DoorProcess tool_run(argv, dir.path(), c.kind,
                         {std::string("LC_ALL=") + c.locale});
    tool_run.read_for(20000);  // until the program closes its end
    ASSERT_EQ(tool_run.wait_exit(), 0) << tool_run.child_stdout();
    std::string shown =
        c.kind == LineKind::pty ? tool_run.output() : tool_run.child_stdout();
    for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;)
      shown.erase(at, 1);  // the pty's line ends
    if (c.args[0] == "cat")
      EXPECT_EQ(shown, (c.utf8 ? text_utf8 : text) + c.end);
    else
      EXPECT_NE(shown.find("  " + (c.utf8 ? headline_utf8 : headline) + "\n"),
                std::string::npos)
          << shown;
  }
}

// pack quotes a headline on standard error as list shows it: as UTF-8 on a
// UTF-8 terminal, the stored code page 437 bytes elsewhere.
TEST(Tool, PackQuotesHeadlinesAsUtf8OnAUtf8Terminal) {
  ScratchDir dir;
  std::string words;
  for (int i = 0; i < 16; ++i) words += " word";
  dir.write("news.txt", "Caf\u00E9" + words + "\nBody.\n");  // 84 characters
  const std::string kept = words.substr(0, 65);  // cut at a word to 69
  struct Case {
    LineKind kind;  // pty: standard error is a terminal; socket: a file
    const char* locale;
    std::string quoted;
  };
  const Case cases[] = {
      {LineKind::pty, "C.UTF-8", "Caf\u00E9" + kept},
      {LineKind::pty, "C", "Caf\x82" + kept},
      {LineKind::socket, "C.UTF-8", "Caf\x82" + kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind == LineKind::pty ? "pty" : "file") +
                 " in " + c.locale);
    DoorProcess run(
        {"/bin/sh", "-c", "exec \"$0\" pack --replace news.txt 2>&1",
         build_path("tools/gazette-tool")},
        dir.path(), c.kind, {std::string("LC_ALL=") + c.locale});
    run.read_for(20000);  // until the program closes its end
    ASSERT_EQ(run.wait_exit(), 0) << run.child_stdout();
    std::string shown =
        c.kind == LineKind::pty ? run.output() : run.child_stdout();
    EXPECT_NE(shown.find("headline of 84 characters cut to 69: \"" +
                         c.quoted + "\""),
              std::string::npos)
        << shown;
  }
}

namespace {

// One record of the news as stored: its headline, mark and .Z stream.
struct Stored {
  std::string headline;
  uint32_t mark;
  std::string stream;
};

std::vector<Stored> stored_news(const ScratchDir& dir) {
  std::string data = dir.read("gazette.dat");
  std::vector<Stored> out;
  for (const IndexRecord& r : records_of(dir.read("gazette.idx")))
    out.push_back({r.headline, r.reserved,
                   data.substr(r.data_position - 1, r.compressed_length)});
  return out;
}

std::vector<std::string> stored_headlines(const ScratchDir& dir) {
  std::vector<std::string> out;
  for (const Stored& s : stored_news(dir)) out.push_back(s.headline);
  return out;
}

// An RSS 2.0 feed of |items|: title, guid ("" for none) and day of January
// 2024.
struct FeedItem {
  std::string title;
  std::string guid;
  int day;
};

std::string rss(const std::vector<FeedItem>& items) {
  std::string text =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>"
      "<title>Town Feed</title>";
  for (const FeedItem& item : items) {
    text += "<item><title>" + item.title + "</title>";
    if (!item.guid.empty()) text += "<guid>" + item.guid + "</guid>";
    text += tool_format("<pubDate>%02d Jan 2024 10:00 GMT</pubDate>", item.day);
    text += "<description>About " + item.title + ".</description></item>";
  }
  return text + "</channel></rss>";
}

}  // namespace

TEST(Pack, AppendAddsOnTopAndLeavesTheNewsThereAsItWas) {
  ScratchDir dir;
  // News from elsewhere: a stream of 12-bit codes, a tab in its text and a
  // mark of its own. pack would make none of these, so any re-making shows.
  dir.write("old.txt", "Mon 1 Jan 2024, Elsewhere~An old\tbody.~");
  ASSERT_EQ(shell(dir.path(), "compress -b 12 -c old.txt > old.Z").status, 0);
  const std::string old_stream = dir.read("old.Z");
  IndexRecord old = record(uint32_t(old_stream.size()), 1, "Old story");
  old.reserved = 0xDEADBEEF;
  dir.write("gazette.idx", encode(old));
  dir.write("gazette.dat", old_stream);
  dir.write("a.txt", "Alpha\nFirst body.\n");
  dir.write("b.txt", "Beta\nSecond body.\n");

  Result r = tool(dir.path(), {"pack", "--append", "--date", "Tue 2 Jan 2024",
                               "a.txt", "b.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Packed 2 articles into ./gazette.idx and ./gazette.dat, above "
            "the 1 already there\n");
  {  // onto no news there is nothing to be above
    ScratchDir empty;
    empty.write("a.txt", "Alpha\nFirst body.\n");
    Result first = tool(empty.path(), {"pack", "--append", "a.txt"});
    EXPECT_EQ(first.out,
              "Packed 1 article into ./gazette.idx and ./gazette.dat\n");
  }
  std::vector<Stored> news = stored_news(dir);
  ASSERT_EQ(news.size(), 3u);
  EXPECT_EQ(news[0].headline, "Old story");
  EXPECT_EQ(news[0].mark, 0xDEADBEEFu);
  EXPECT_TRUE(news[0].stream == old_stream) << "the old stream is copied";
  EXPECT_EQ(news[1].headline, "Alpha");
  EXPECT_EQ(news[2].headline, "Beta");
  EXPECT_EQ(dir.read("gazette.idx").substr(93, 4), "PACK");
  r = tool(dir.path(), {"list"});
  std::size_t beta = r.out.find("Beta"), alpha = r.out.find("Alpha");
  EXPECT_LT(beta, alpha) << r.out;  // the newest at the top
  EXPECT_LT(alpha, r.out.find("Old story")) << r.out;
  r = tool(dir.path(), {"cat", "3"});
  EXPECT_EQ(r.out, "Mon 1 Jan 2024, Elsewhere~An old\tbody.~");

  // Appending again leaves all three as they are; what is there unchanged
  // is skipped.
  dir.write("c.txt", "Gamma\nThird body.\n");
  r = tool(dir.path(),
           {"pack", "--append", "--date", "Tue 2 Jan 2024", "b.txt", "c.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "gazette-tool pack: \"Beta\" is already in the news unchanged; "
            "skipped\n");
  std::vector<Stored> again = stored_news(dir);
  ASSERT_EQ(again.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again[i].headline, news[i].headline);
    EXPECT_EQ(again[i].mark, news[i].mark);
    EXPECT_TRUE(again[i].stream == news[i].stream) << i;
  }
  EXPECT_EQ(again[3].headline, "Gamma");

  // Nothing new, or news the door could not show: the files stay.
  const std::string index = dir.read("gazette.idx");
  std::string data = dir.read("gazette.dat");
  r = tool(dir.path(),
           {"pack", "--append", "--date", "Tue 2 Jan 2024", "c.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Nothing new to add to ./gazette.idx; the news was left as it "
            "was\n");
  data.resize(data.size() - 4);
  dir.write("gazette.dat", data);
  r = tool(dir.path(), {"pack", "--append", "a.txt"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("the news in .: article 4 of 4 (\"Gamma\") cannot be "
                       "read: its bytes"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nothing written (pack --replace rebuilds it)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("gazette.idx"), index);
  EXPECT_EQ(dir.read("gazette.dat"), data);
}

// A board's own articles among feed news: --keep counts and drops feed
// articles only, unless told to count all; news written before articles
// were marked is told apart by its text.
TEST(Import, KeepDropsFeedArticlesAndSaysWhat) {
  const std::string kept_a =
      "gazette-tool import: --keep 2 dropped the 3 oldest articles from "
      "feeds; the oldest kept is \"Feed 4\" (2024-01-04 10:00 UTC - Town "
      "Feed); 2 articles packed by hand stay besides\n";
  struct Case {
    std::vector<std::string> args;
    bool unmarked;  // the marks cleared before the import
    std::vector<std::string> headlines;
    std::string err;
  };
  const Case cases[] = {
      {{"--keep", "2"},
       false,
       {"Board meeting", "Sysop on holiday", "Feed 4", "Feed 5"},
       kept_a},
      {{"--keep", "2"},
       true,
       {"Board meeting", "Sysop on holiday", "Feed 4", "Feed 5"},
       kept_a},
      {{"--keep", "2", "--keep-all-sources"},
       false,
       {"Feed 4", "Feed 5"},
       "gazette-tool import: --keep 2 dropped the 5 oldest articles (2 "
       "packed by hand); the oldest kept is \"Feed 4\" (2024-01-04 10:00 UTC "
       "- Town Feed)\n"},
      {{"--keep", "4", "--keep-all-sources"},
       false,
       {"Feed 3", "Sysop on holiday", "Feed 4", "Feed 5"},
       "gazette-tool import: --keep 4 dropped the 3 oldest articles (1 "
       "packed by hand); the oldest kept is \"Feed 3\" (2024-01-03 10:00 UTC "
       "- Town Feed)\n"},
      {{"--keep", "9"},
       false,
       {"Board meeting", "Feed 1", "Feed 2", "Feed 3", "Sysop on holiday",
        "Feed 4", "Feed 5"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " all" : "") +
                 (c.unmarked ? " unmarked" : ""));
    ScratchDir dir;
    dir.write("board.txt", "Board meeting\nOn Friday.\n");
    dir.write("sysop.txt", "Sysop on holiday\nBack on Monday.\n");
    // Feed 2 has no guid nor link: only its first line tells its origin.
    dir.write(
        "one.xml",
        rss({{"Feed 3", "g3", 3}, {"Feed 2", "", 2}, {"Feed 1", "g1", 1}}));
    dir.write("two.xml", rss({{"Feed 5", "g5", 5}, {"Feed 4", "g4", 4}}));
    const std::vector<std::vector<std::string>> steps = {
        {"pack", "--date", "Sun 31 Dec 2023", "board.txt"},
        {"import", "--append", "one.xml"},
        {"pack", "--append", "sysop.txt"},
    };
    for (const std::vector<std::string>& step : steps) {
      Result r = tool(dir.path(), step);
      ASSERT_EQ(r.status, 0) << step[0] << ": " << r.err;
    }
    const std::string board_stream = stored_news(dir)[0].stream;
    if (c.unmarked) {
      std::string index = dir.read("gazette.idx");
      for (std::size_t at = 0; at < index.size(); at += 93)
        index.replace(at, 4, 4, '\0');
      dir.write("gazette.idx", index);
    }
    // Without --quiet, which keeps the note to itself: the note, then the
    // summary line.
    std::vector<std::string> args = {"import", "--append"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("two.xml");
    Result r = tool(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    const std::string rest = r.err.substr(std::min(c.err.size(), r.err.size()));
    EXPECT_EQ(rest.rfind("gazette-tool import: 1 feed: 1 read", 0), 0u) << rest;
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    EXPECT_EQ(stored_headlines(dir), c.headlines);
    std::vector<Stored> news = stored_news(dir);
    if (news[0].headline == "Board meeting") {
      EXPECT_TRUE(news[0].stream == board_stream) << "copied as it was";
    }
    // The articles after a dropped one moved up in the data file.
    r = tool(dir.path(), {"verify"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (std::size_t n = 1; n <= c.headlines.size(); ++n) {
      const std::string& h = c.headlines[c.headlines.size() - n];
      std::string body = h == "Board meeting"      ? "On Friday."
                         : h == "Sysop on holiday" ? "Back on Monday."
                                                   : "About " + h + ".";
      r = tool(dir.path(), {"cat", std::to_string(n)});
      // A feed's article opens with its from line, a packed one does not.
      std::string end = (h.starts_with("Feed") ? "\n\n" : "~") + body + "~";
      EXPECT_NE(r.out.find(end), std::string::npos) << r.out;
    }
  }
}

// The state file without the articles it records: as a state written
// before it recorded them, which reads every article's first part.
std::string without_articles(std::string state) {
  std::string out;
  for (std::size_t at = 0; at < state.size();) {
    std::size_t end = state.find('\n', at);
    end = end == std::string::npos ? state.size() : end + 1;
    std::string_view line(state.data() + at, end - at);
    if (!line.starts_with("articles ") && !line.starts_with("article "))
      out += line;
    at = end;
  }
  return out;
}

// A run of import --append that finds its articles in the state file gives
// the news, the messages and the state that decoding them gives, run after
// run (packed by hand, dropped by --keep, gone from the feed, unmarked
// news); it does not decode an article no feed item may be.
TEST(ImportState, RecordedArticlesStandInForDecodingThem) {
  for (bool unmarked : {false, true}) {
    SCOPED_TRACE(unmarked ? "unmarked" : "marked");
    ScratchDir fast, decoding;
    for (ScratchDir* dir : {&fast, &decoding}) {
      dir->write("board.txt", "Board meeting\nOn Friday.\n");
      ASSERT_EQ(tool(dir->path(), {"pack", "--date", "Sun 31 Dec 2023",
                                   "board.txt"}).status, 0);
    }
    struct Step {
      std::vector<FeedItem> items;
      std::vector<std::string> options;
    };
    const Step steps[] = {
        {{{"Feed 3", "g3", 3}, {"Feed 2", "", 2}, {"Feed 1", "g1", 1}}, {"--keep", "2"}},
        {{{"Feed 4", "g4", 4}, {"Feed 3", "g3", 3}, {"Feed 2", "", 2}}, {"--keep", "2"}},
        // Feed 3 and 4 left the feed: the news's dates rank them.
        {{{"Feed 6", "g6", 6}, {"Feed 5", "g5", 5}}, {"--keep", "3"}},
        {{{"Feed 6", "g6", 6}, {"Feed 5", "g5", 5}}, {"--keep", "3"}},
        {{{"Feed 7", "g7", 7}}, {"--keep", "3", "--keep-all-sources"}},
        {{{"Feed 8", "g8", 8}, {"Feed 7", "g7", 7}}, {}},
    };
    for (std::size_t n = 0; n < std::size(steps); ++n) {
      SCOPED_TRACE("step " + std::to_string(n + 1));
      std::vector<std::string> args = {"import", "--append"};
      args.insert(args.end(), steps[n].options.begin(), steps[n].options.end());
      args.push_back("feed.xml");
      Result r[2];
      for (int d = 0; d < 2; ++d) {
        ScratchDir& dir = d == 0 ? fast : decoding;
        dir.write("feed.xml", rss(steps[n].items));
        if (d == 1 && n > 0)
          dir.write("gazette-import.state",
                    without_articles(dir.read("gazette-import.state")));
        r[d] = tool(dir.path(), args);
        ASSERT_EQ(r[d].status, 0) << r[d].err;
        if (unmarked && n == 0) {
          // News written before the marks: the text alone tells a feed's.
          std::string index = dir.read("gazette.idx");
          for (std::size_t at = 0; at < index.size(); at += 93)
            index.replace(at, 4, 4, '\0');
          dir.write("gazette.idx", index);
        }
      }
      EXPECT_EQ(r[0].err, r[1].err);
      EXPECT_EQ(fast.read("gazette.idx"), decoding.read("gazette.idx"));
      EXPECT_EQ(fast.read("gazette.dat"), decoding.read("gazette.dat"));
      EXPECT_EQ(without_articles(fast.read("gazette-import.state")),
                without_articles(decoding.read("gazette-import.state")));
    }
    // The state's articles are read while the state names these very
    // files: an article no feed item is stays undecoded (here one
    // gone from the feed, made one that cannot be decoded at all, its time
    // as it was).
    ASSERT_EQ(stored_headlines(fast)[0], "Feed 5");
    std::string data = fast.read("gazette.dat");
    struct stat st;
    ASSERT_EQ(stat(fast.file("gazette.dat").c_str(), &st), 0);
    data[0] = data[1] = '\0';
    fast.write("gazette.dat", data);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, fast.file("gazette.dat").c_str(), times, 0), 0);
    fast.write("feed.xml", rss({{"Feed 9", "g9", 9}}));
    Result skipped = tool(fast.path(), {"import", "--append", "feed.xml"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    fast.write("gazette-import.state",
               without_articles(fast.read("gazette-import.state")));
    Result decoded = tool(fast.path(), {"import", "--append", "feed.xml"});
    EXPECT_EQ(decoded.status, 3);
    EXPECT_NE(decoded.err.find("(\"Feed 5\") cannot be read: not a .Z stream"),
              std::string::npos) << decoded.err;
  }
}

// A state whose articles do not describe the news files (another writer
// changed them, the state came from other news, it holds none) gives the
// news that no state gives, and the messages of the state without them.
TEST(ImportState, AStateOfOtherNewsGivesWhatNoStateGives) {
  ScratchDir base, other;
  base.write("board.txt", "Board meeting\nOn Friday.\n");
  base.write("sysop.txt", "Sysop on holiday\nBack on Monday.\n");
  base.write("feed.xml", rss({{"Feed 4", "g4", 4}, {"Feed 3", "g3", 3},
                              {"Feed 2", "g2", 2}, {"Feed 1", "g1", 1}}));
  for (const std::vector<std::string>& step :
       std::vector<std::vector<std::string>>{
           {"pack", "--date", "Sun 31 Dec 2023", "board.txt"},
           {"import", "--append", "--keep", "2", "feed.xml"},
           {"pack", "--append", "sysop.txt"}}) {
    Result r = tool(base.path(), step);
    ASSERT_EQ(r.status, 0) << step[0] << ": " << r.err;
  }
  // Other news of as many articles, from a feed of the same name.
  other.write("feed.xml", rss({{"Other 4", "o4", 4}, {"Other 3", "o3", 3},
                               {"Other 2", "o2", 2}, {"Other 1", "o1", 1}}));
  ASSERT_EQ(tool(other.path(), {"import", "--append", "feed.xml"}).status, 0);
  ASSERT_EQ(stored_news(other).size(), stored_news(base).size());

  const char* kinds[] = {"none", "stale", "without articles", "other news"};
  std::vector<std::string> files, errs;
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    ScratchDir dir;
    for (const char* name : {"gazette.idx", "gazette.dat", "board.txt", "sysop.txt"})
      dir.write(name, base.read(name));
    std::string state = base.read("gazette-import.state");
    if (kind == kinds[2]) state = without_articles(state);
    if (kind == kinds[3]) state = other.read("gazette-import.state");
    if (kind != kinds[0]) dir.write("gazette-import.state", state);
    dir.write("feed.xml", rss({{"Feed 5", "g5", 5}, {"Feed 4", "g4", 4},
                               {"Feed 3", "g3", 3}, {"Feed 2", "g2", 2},
                               {"Feed 1", "g1", 1}}));
    std::string news;
    for (int run = 0; run < 2; ++run) {
      Result r = tool(dir.path(), {"import", "--append", "--keep", "2", "feed.xml"});
      ASSERT_EQ(r.status, 0) << r.err;
      if (run == 0) errs.push_back(r.err);
      news += dir.read("gazette.idx") + dir.read("gazette.dat");
    }
    files.push_back(news);
    EXPECT_EQ(stored_headlines(dir),
              (std::vector<std::string>{"Board meeting", "Feed 4",
                                        "Sysop on holiday", "Feed 5"}));
  }
  for (std::size_t k = 1; k < std::size(kinds); ++k)
    EXPECT_TRUE(files[k] == files[0]) << kinds[k];
  EXPECT_EQ(errs[1], errs[2]);
  EXPECT_EQ(errs[0], errs[3]);
}

// The index holds 80 characters of a headline, the door's list shows 47:
// pack notes each longer headline, import counts them per feed unless a
// --headline-length was chosen.
TEST(Tool, HeadlinesLongerThanTheListShowsAreNoted) {
  auto headline_of = [](std::size_t length) {
    std::string h;
    while (h.size() < length) h += "word ";
    h.resize(length);
    if (h.back() == ' ') h.back() = 'x';
    return h;
  };
  const std::string listed = "; the door's headline list shows the first 47\n";
  struct Case {
    std::size_t length;
    std::string notes;  // after "gazette-tool pack: news.txt: "
  };
  const Case cases[] = {
      {46, ""},
      {47, ""},
      {48, "headline of 48 characters" + listed},
      {80, "headline of 80 characters" + listed},
      {81, "headline of 81 characters cut to 69: \"" + headline_of(69) +
               "\"\ngazette-tool pack: news.txt: headline of 69 characters" +
               listed},
  };
  ScratchDir dir;
  std::vector<FeedItem> items;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    dir.write("news.txt", headline_of(c.length) + "\nBody.\n");
    Result r = tool(dir.path(), {"pack", "--replace", "news.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              c.notes.empty() ? "" : "gazette-tool pack: news.txt: " + c.notes);
    EXPECT_EQ(
        stored_headlines(dir)[0],
        headline_of(c.length > 80 ? 69 : c.length));
    items.push_back({headline_of(c.length), std::to_string(c.length), 1});
  }
  dir.write("feed.xml", rss(items));
  Result r = tool(dir.path(), {"import", "--replace", "feed.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "gazette-tool import: feed.xml: 3 new headlines are longer than "
            "the 47 characters the door's headline list shows (the longest "
            "has 80; --headline-length 47 cuts at a word)\n");
  std::vector<std::string> imported = stored_headlines(dir);
  EXPECT_NE(std::find(imported.begin(), imported.end(), headline_of(80)),
            imported.end())
      << "kept whole";
  r = tool(dir.path(), {"import", "--replace", "--quiet", "--headline-length",
                        "80", "feed.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "the sysop chose the length";
}

// Run from root's crontab over a BBS user's news, pack and import leave the
// files to their owner; a sysop who may not give files away is told.
TEST(Tool, ReplacedNewsFilesKeepTheirOwnerGroupAndMode) {
  if (geteuid() != 0)
    GTEST_SKIP() << "changing a file's owner needs root; these tests run as "
                    "uid "
                 << geteuid();
  struct Case {
    const char* name;
    uid_t runner;     // 0: root; else run through setpriv as this user
    uid_t old_owner;  // of the files replaced; -1: no files yet
    uid_t new_owner;  // of the files written
    bool told;        // a note on the owner
  };
  const Case cases[] = {
      {"root over the BBS user's files", 0, 12345, 12345, false},
      {"another user over them", 12346, 12345, 12346, true},
      {"their owner", 12345, 12345, 12345, false},
      {"root, no files yet", 0, uid_t(-1), 0, false},
  };
  // Another user may not reach the build tree (a checkout in a private
  // directory), so the programs run from a copy that everyone can run.
  ScratchDir programs;
  ASSERT_EQ(chmod(programs.path().c_str(), 0755), 0);
  for (const char* name : {"gazette-tool", "gazette-tool-writer"})
    std::filesystem::copy_file(build_path(std::string("tools/") + name),
                               programs.file(name));
  for (const char* command : {"pack", "import"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + ", " + c.name);
      ScratchDir dir;
      ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
      dir.write("a.txt", "Alpha\nBody.\n");
      dir.write("feed.xml", rss({{"Feed 1", "g1", 1}}));
      if (c.old_owner != uid_t(-1)) {
        ASSERT_EQ(tool(dir.path(), {"pack", "a.txt"}).status, 0);
        for (const char* name : {"gazette.idx", "gazette.dat"}) {
          ASSERT_EQ(chown(dir.file(name).c_str(), c.old_owner, c.old_owner), 0);
          ASSERT_EQ(chmod(dir.file(name).c_str(), 0640), 0);
        }
      }
      std::vector<std::string> argv;
      if (c.runner != 0) {
        std::string id = std::to_string(c.runner);
        argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                "--clear-groups"};
      }
      argv.push_back(programs.file("gazette-tool"));
      argv.push_back(command);
      argv.push_back("--replace");
      if (command == std::string("import")) argv.push_back("--quiet");
      argv.push_back(command == std::string("pack") ? "a.txt" : "feed.xml");
      Result r = run(argv, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      for (const char* name : {"gazette.idx", "gazette.dat"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.new_owner) << name;
        EXPECT_EQ(st.st_gid, c.new_owner) << name;
        if (c.old_owner != uid_t(-1)) {
          EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
        }
        std::string note = tool_format(
            "gazette-tool %s: ./%s: the old file belonged to 12345:12345, "
            "the new one belongs to 12346:12346 (Operation not permitted; "
            "only root can keep the owner); its mode 0640 is kept\n",
            command, name);
        EXPECT_EQ(r.err.find(note) != std::string::npos, c.told) << r.err;
      }
      if (!c.told) {
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Writers of one directory's news side by side

namespace {

bool has_headline(const std::vector<std::string>& headlines,
                  const std::string& headline) {
  return std::find(headlines.begin(), headlines.end(), headline) !=
         headlines.end();
}

}  // namespace

// Two appends started together: each waits for the other's lock and builds
// on what it wrote, so no round loses an article.
TEST(Writers, TwoAppendsAtOnceKeepEveryArticle) {
  ScratchDir dir;
  dir.write("first.txt", "First\nThe news before the race.\n");
  ASSERT_EQ(tool(dir.path(), {"pack", "first.txt"}).status, 0);
  const std::string gazette_tool = build_path("tools/gazette-tool");
  std::vector<std::string> expected = {"First"};
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    std::string a = tool_format("A%02d", round), b = tool_format("B%02d", round);
    dir.write(a + ".txt", a + "\nBy the first writer.\n");
    dir.write(b + ".txt", b + "\nBy the second writer.\n");
    std::string one = shell_quoted(gazette_tool) + " pack --append " + a +
                      ".txt >a.out 2>&1";
    std::string two = shell_quoted(gazette_tool) + " pack --append " + b +
                      ".txt >b.out 2>&1";
    Result r = shell(dir.path(), one + " & p=$!; " + two +
                                     " & q=$!; wait $p || exit 1; wait $q || "
                                     "exit 2");
    ASSERT_EQ(r.status, 0) << dir.read("a.out") << dir.read("b.out");
    std::vector<std::string> headlines = stored_headlines(dir);
    expected.push_back(a);
    expected.push_back(b);
    ASSERT_EQ(headlines.size(), expected.size());
    for (const std::string& h : expected)
      EXPECT_TRUE(has_headline(headlines, h)) << h << " is lost";
  }
}

// An import reads the news only once its feeds are in: a pack that ran
// while it was fetching keeps its article, round after round.
TEST(Writers, PackDuringASlowImportKeepsBoth) {
  ScratchDir dir;
  HttpTestServer server;
  std::vector<FeedItem> items;
  std::vector<std::string> packed;
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    items.insert(items.begin(), {tool_format("Feed %d", round),
                                 tool_format("g%d", round), round});
    // Each request waits until the test lets it answer: the import stays
    // under way, for as long as the test needs, with no clock involved.
    server.add("/feed.xml", HttpTestServer::Reply::held_back(
                                HttpTestServer::Reply::ok(
                                    "application/rss+xml", rss(items))));
    Result imported;
    std::thread import([&] {
      imported = tool(dir.path(), {"import", "--append", "--timeout", "30",
                                   server.url("/feed.xml")});
    });
    bool held = server.take_held();
    if (held) {
      std::string name = tool_format("Board %d", round);
      packed.push_back(name);
      dir.write("board.txt", name + "\nPacked while the feed was slow.\n");
      Result r = tool(dir.path(), {"pack", "--append", "board.txt"});
      EXPECT_EQ(r.status, 0) << r.err;
      server.release_held();
    }
    import.join();
    ASSERT_TRUE(held) << "the import never asked";
    ASSERT_EQ(imported.status, 0) << imported.err;
    std::vector<std::string> headlines = stored_headlines(dir);
    EXPECT_EQ(headlines.size(), std::size_t(2 * round));
    for (const std::string& h : packed)
      EXPECT_TRUE(has_headline(headlines, h)) << h << " is lost";
    for (const FeedItem& item : items)
      EXPECT_TRUE(has_headline(headlines, item.title)) << item.title;
  }
}

// An append reads the old news only where a new article's headline is
// there: the same stream, or the same text from another compressor, is the
// same article; the same headline over another text is a new one.
TEST(Writers, AppendSkipsTheSameTextWhoeverCompressedIt) {
  ScratchDir dir;
  dir.write("old.txt", "Tue 2 Jan 2024, Gazette~Gamma body.~");
  ASSERT_EQ(shell(dir.path(), "compress -b 12 -c old.txt > old.Z").status, 0);
  const std::string old_stream = dir.read("old.Z");
  dir.write("gazette.idx", encode(record(uint32_t(old_stream.size()), 1, "Gamma")));
  dir.write("gazette.dat", old_stream);
  dir.write("same.txt", "Gamma\nGamma body.\n");
  dir.write("other.txt", "Gamma\nAnother body.\n");
  Result r = tool(dir.path(), {"pack", "--append", "--date", "Tue 2 Jan 2024",
                               "same.txt", "other.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "gazette-tool pack: \"Gamma\" is already in the news unchanged; "
            "skipped\n");
  std::vector<Stored> news = stored_news(dir);
  ASSERT_EQ(news.size(), 2u);
  EXPECT_TRUE(news[0].stream == old_stream);
  EXPECT_EQ(tool(dir.path(), {"cat", "1"}).out,
            "Tue 2 Jan 2024, Gazette~Another body.~");
}

// A writer that cannot have the lock says it waits, then gives up within
// its limit and leaves the news as it was.
TEST(Writers, ALockHeldTooLongFailsWithAMessage) {
  ScratchDir dir;
  dir.write("a.txt", "Alpha\nFirst body.\n");
  dir.write("b.txt", "Beta\nSecond body.\n");
  ASSERT_EQ(tool(dir.path(), {"pack", "a.txt"}).status, 0);
  const std::string index = dir.read("gazette.idx");
  const std::string data = dir.read("gazette.dat");
  dir.write("feed.xml", rss({{"Feed 1", "g1", 1}}));
  UniqueFd held(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(flock(held.get(), LOCK_EX), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"pack", "--append", "--lock-wait", "4", "b.txt"},
       "gazette-tool pack: waiting for another gazette-tool writing the news "
       "in . (up to 4 seconds)\n"
       "gazette-tool pack: another gazette-tool still holds the lock on . "
       "after 4 seconds (--lock-wait gives it longer); nothing written\n"},
      {{"import", "--append", "--lock-wait", "0", "feed.xml"},
       "gazette-tool import: another gazette-tool still holds the lock on . "
       "after 0 seconds (--lock-wait gives it longer); the news was left as "
       "it was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Result r = tool(dir.path(), c.args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.read("gazette.idx"), index);
    EXPECT_EQ(dir.read("gazette.dat"), data);
  }
  held.close_now();
  Result r = tool(dir.path(), {"pack", "--append", "--lock-wait", "0", "b.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// A news file that is a symbolic link is replaced by a file of the writer's
// own; the link's target keeps its bytes and hands on no owner nor mode.
TEST(Writers, ASymbolicLinkHandsOnNoOwnerOrMode) {
  ScratchDir dir;
  ScratchDir elsewhere;
  dir.write("a.txt", "Alpha\nFirst body.\n");
  for (const char* name : {"gazette.idx", "gazette.dat"}) {
    elsewhere.write(name, "not news");
    ASSERT_EQ(chmod(elsewhere.file(name).c_str(), 0604), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(elsewhere.file(name).c_str(), 12345, 12345), 0);
    }
    ASSERT_EQ(symlink(elsewhere.file(name).c_str(), dir.file(name).c_str()), 0);
  }
  mode_t mask = umask(0);
  umask(mask);
  Result r = tool(dir.path(), {"pack", "--replace", "a.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"gazette.idx", "gazette.dat"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_gid, getegid());
    EXPECT_EQ(elsewhere.read(name), "not news");
  }
  EXPECT_EQ(stored_headlines(dir), std::vector<std::string>{"Alpha"});
}

// Past a file-size limit the write fails like any other, says why and
// leaves no temporary files; leftovers of a writer killed long ago go, the
// files of one that may still be at work stay.
TEST(Writers, FileSizeLimitAndLeftoverTemporaryFiles) {
  ScratchDir dir;
  dir.write("a.txt", "Alpha\nFirst body.\n");
  ASSERT_EQ(tool(dir.path(), {"pack", "a.txt"}).status, 0);
  const std::string index = dir.read("gazette.idx");
  std::string noise = "Noise\n";
  for (uint32_t i = 0, x = 7; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += char('a' + (x >> 16) % 26);
  }
  dir.write("noise.txt", noise);
  Result r = shell(dir.path(), "ulimit -f 8; exec " +
                                   shell_quoted(build_path("tools/gazette-tool")) +
                                   " pack --append noise.txt");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("File too large; nothing written"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("gazette.idx"), index);
  for (const std::string& name : names_in(dir.path()))
    EXPECT_NE(name[0], '.') << "temporary file left: " << name;

  const char* old_names[] = {".gazette.dat.a1B2c3", ".gazette.idx.ZZZZZZ",
                             ".gazette-import.state.q9W8e7"};
  const char* kept_names[] = {".gazette.dat.fresh1", ".gazette.idx.old",
                              ".gazette.dat.old1234", ".notes.dat.abcdef"};
  timespec long_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const char* name : old_names) dir.write(name, "left over");
  for (const char* name : kept_names) dir.write(name, "someone's");
  for (const char* name : old_names)
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), long_ago, 0), 0);
  for (const char* name : kept_names) {
    if (std::string(name) != ".gazette.dat.fresh1") {
      ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), long_ago, 0), 0);
    }
  }
  dir.write("b.txt", "Beta\nSecond body.\n");
  r = tool(dir.path(), {"pack", "--append", "b.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names = names_in(dir.path());
  for (const char* name : old_names)
    EXPECT_FALSE(has_headline(names, name)) << name;
  for (const char* name : kept_names)
    EXPECT_TRUE(has_headline(names, name)) << name;
}

// ---------------------------------------------------------------------------
// Adding to the news, or replacing it

// Without --append or --replace a writer onto news that holds articles
// writes nothing and says how to add or replace; --replace keeps the news
// it replaced as the .old files (one generation, mode kept); news without
// articles takes either.
TEST(Writers, ReplacingTheNewsTakesAnOptionAndKeepsTheOld) {
  for (const char* command : {"pack", "import"}) {
    SCOPED_TRACE(command);
    const std::string name = command;
    ScratchDir dir;
    dir.write("a.txt", "Alpha\nFirst body.\n");
    dir.write("b.txt", "Beta\nSecond body.\n");
    dir.write("c.txt", "Gamma\nThird body.\n");
    dir.write("feed.xml", rss({{"Feed 1", "g1", 1}}));
    const std::string input = name == "pack" ? "b.txt" : "feed.xml";
    dir.write("gazette.idx", "");  // an empty index holds no articles
    ASSERT_EQ(tool(dir.path(), {"pack", "a.txt"}).status, 0);
    ASSERT_EQ(chmod(dir.file("gazette.dat").c_str(), 0640), 0);
    const std::string first_index = dir.read("gazette.idx");
    const std::string first_data = dir.read("gazette.dat");
    const std::vector<std::string> first_names = dir.list();

    Result r = tool(dir.path(), {command, input});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "gazette-tool " + name +
                         ": ./gazette.idx holds 1 article; nothing written "
                         "(--append adds to them, --replace replaces them)\n");
    EXPECT_EQ(dir.read("gazette.idx"), first_index);
    EXPECT_EQ(dir.read("gazette.dat"), first_data);
    EXPECT_EQ(dir.list(), first_names);
    EXPECT_EQ(
        tool(dir.path(), {command, "--append", "--replace", input}).status, 2);

    r = tool(dir.path(), {command, "--replace", input});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string said = name == "pack" ? r.out : r.err;
    EXPECT_NE(said.find(name == "pack" ? "replacing the 1 article there (kept "
                                         "as ./gazette.idx.old and "
                                         "./gazette.dat.old)\n"
                                       : "; the news replaced is kept as "
                                         "./gazette.idx.old and "
                                         "./gazette.dat.old\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(dir.read("gazette.idx.old"), first_index);
    EXPECT_EQ(dir.read("gazette.dat.old"), first_data);
    struct stat st;
    ASSERT_EQ(stat(dir.file("gazette.dat.old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(dir.read("gazette.idx"), first_index);
    for (const std::string& file : dir.list())
      EXPECT_NE(file[0], '.') << "temporary file left: " << file;

    // One generation: the next replacement keeps only the news it replaced.
    const std::string second_index = dir.read("gazette.idx");
    const std::string second_data = dir.read("gazette.dat");
    ASSERT_EQ(tool(dir.path(), {"pack", "--replace", "c.txt"}).status, 0);
    EXPECT_EQ(dir.read("gazette.idx.old"), second_index);
    EXPECT_EQ(dir.read("gazette.dat.old"), second_data);
  }
}

// import takes only regular files: a FIFO as a feed, as a feed list or as
// the state file is refused at once in one line (nothing waits for a writer
// that never comes), and the import goes on where it can.
TEST(Writers, ImportRefusesAFifoAtOnce) {
  struct Case {
    const char* fifo;  // the name made a FIFO
    std::vector<std::string> args;
    int status;
    std::string line;  // the first line on standard error
  };
  const Case cases[] = {
      {"flaky.xml",
       {"--append", "--quiet", "feed.xml", "flaky.xml"},
       4,
       "flaky.xml: not a regular file (a FIFO); not read; its articles stay "
       "as they were"},
      {"feeds.txt",
       {"--append", "--feeds", "feeds.txt"},
       3,
       "cannot read the feed list feeds.txt: not a regular file (a FIFO); "
       "not read"},
      {"gazette-import.state",
       {"--append", "--quiet", "feed.xml"},
       0,
       "./gazette-import.state is not a regular file (a FIFO); every feed is "
       "fetched whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    ScratchDir dir;
    dir.write("feed.xml", rss({{"Feed 1", "g1", 1}}));
    ASSERT_EQ(mkfifo(dir.file(c.fifo).c_str(), 0600), 0);
    // Under timeout(1), so that a wait shows as its status 124, not a hang.
    std::vector<std::string> argv = {
        "/usr/bin/timeout", "20", build_path("tools/gazette-tool"), "import"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Result r = run(argv, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "gazette-tool import: " + c.line);
    if (c.status != 3) {
      EXPECT_EQ(stored_headlines(dir), std::vector<std::string>{"Feed 1"});
    }
  }
}

// Hourly cron runs under --quiet: nothing while every feed is read; a feed
// that fails from the 5th run to the 15th is told when it starts and when
// it ends, with since when and for how many runs; the state file remembers
// it between runs, and a failure that lasts a day is told again.
TEST(Writers, QuietCronRunsTellOnlyAFailingFeedsStartAndEnd) {
  ScratchDir dir;
  dir.write("good.xml", rss({{"Good 1", "g1", 1}}));
  const std::string flaky = rss({{"Flaky 1", "f1", 1}});
  std::string err;
  const auto hourly = [&](int run_number) {
    std::vector<FeedItem> items;
    for (int i = run_number; i > run_number - 3 && i > 0; --i)
      items.push_back(
          {"Good " + std::to_string(i), "g" + std::to_string(i), i});
    dir.write("good.xml", rss(items));
    Result r = tool(dir.path(), {"import", "--append", "--quiet", "--keep",
                                 "200", "good.xml", "flaky.xml"});
    err += r.err;
    return r.status;
  };
  for (int run_number = 1; run_number <= 24; ++run_number) {
    SCOPED_TRACE(run_number);
    const bool failing = run_number >= 5 && run_number <= 15;
    if (failing)
      std::filesystem::remove(dir.file("flaky.xml"));
    else
      dir.write("flaky.xml", flaky);
    EXPECT_EQ(hourly(run_number), failing ? 4 : 0) << err;
  }
  const std::regex told(
      "gazette-tool import: flaky.xml: cannot open: No such file or "
      "directory; its articles stay as they were\n"
      "gazette-tool import: flaky.xml: read again \\(failing since "
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}, 11 runs\\)\n");
  EXPECT_TRUE(std::regex_match(err, told)) << err;
  EXPECT_NE(stored_headlines(dir).size(), 0u);

  // Failing again: told at once; a day later, told again with its count.
  std::filesystem::remove(dir.file("flaky.xml"));
  err.clear();
  EXPECT_EQ(hourly(25), 4);
  EXPECT_EQ(hourly(26), 4);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  std::string state = dir.read("gazette-import.state");
  const std::size_t at = state.find("\nfailing ");
  ASSERT_NE(at, std::string::npos) << state;
  const std::size_t end = state.find('\n', at + 1);
  const long long day_ago = static_cast<long long>(time(nullptr)) - 25 * 3600;
  state.replace(at, end - at,
                tool_format("\nfailing %lld 2 %lld", day_ago, day_ago));
  dir.write("gazette-import.state", state);
  err.clear();
  EXPECT_EQ(hourly(27), 4);
  EXPECT_NE(err.find("; its articles stay as they were"), std::string::npos)
      << err;
  EXPECT_NE(err.find(", 3 runs)"), std::string::npos) << err;
  err.clear();
  EXPECT_EQ(hourly(28), 4);
  EXPECT_EQ(err, "") << "told once a day";
}

// import's notes quote headlines in UTF-8 also when standard error is a
// file (cron's mail, the journal), not the news's code page 437 bytes.
TEST(Writers, ImportNotesAreUtf8WhateverStandardErrorIs) {
  ScratchDir dir;
  dir.write("feed.xml", rss({{"Caf\u00E9 opens", "g2", 2}, {"Old", "g1", 1}}));
  Result r = tool(dir.path(), {"import", "--keep", "1", "feed.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the oldest kept is \"Caf\u00E9 opens\""),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\x82'), std::string::npos) << r.err;
  EXPECT_EQ(stored_headlines(dir), std::vector<std::string>{"Caf\x82 opens"});
}
