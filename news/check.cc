// -CHECK, the door's half: what the first caller would meet in the news, the
// screens and the instructions of this directory, found by reading alone,
// each finding a line on standard output.
#include "news/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cp437/cp437.h"
#include "door/door.h"
#include "lzw/lzw.h"
#include "lzw/open.h"
#include "news/files.h"
#include "news/instructions.h"
#include "news/viewer.h"
#include "newsfile/article_slice.h"
#include "newsfile/index_record.h"

namespace {

// |cp437| as the sysop's UTF-8 terminal shows it, control bytes as blanks.
std::string shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    // Plain char may be signed, and a byte such as 0x81 would then be negative, pass the test for
    // below 0x20 and come out as a blank instead of its CP437 character.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      out += ' ';
    else
      cp437_append_utf8(byte, out);
  }
  return out;
}

// Opens news file |name| for reading when it is a regular file; null with a
// problem reported (|missing| is the caller's message for a file not there).
FILE* open_news_file(const char* name, const char* missing) {
  // The path is used for the tests and the messages. The caller owns the file returned and closes
  // it with files_close.
  std::string path = files_find(name);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    door_check_report(door_check_problem, "news", "%s: %s (%s)", path.c_str(),
                      std::strerror(errno), missing);
    return nullptr;
  }
  // Tested before the open because opening a FIFO for reading would wait for a writer. The caller
  // also needs a meaningful size and reads at offsets, which a regular file gives.
  if (!S_ISREG(info.st_mode)) {
    door_check_report(door_check_problem, "news", "%s is not a regular file",
                      path.c_str());
    return nullptr;
  }
  // A file that passed stat can still fail here, for instance for want of read permission, so
  // errno is reported a second time.
  FILE* file = files_open(name, "rb");
  if (!file)
    door_check_report(door_check_problem, "news", "%s: %s (%s)", path.c_str(),
                      std::strerror(errno), missing);
  return file;
}

// Why the door cannot show the article of |raw| (its 93 bytes), from the data
// file |data| of |data_size| bytes; "" when it can. Its text goes to |text|.
std::string check_record(const unsigned char* raw, FILE* data,
                         uint64_t data_size) {
  // The tests below run from the cheapest to the dearest: the headline, then the slice by
  // arithmetic alone, then the bytes, then a full decode. The first that fails gives the answer,
  // so a record with several faults shows one.
  IndexRecord record;
  index_record_decode(std::span<const unsigned char, index_record_size>(
                          raw, index_record_size),
                      &record);
  if (!index_headline_terminated(raw))
    return "the headline has no NUL within its 81 bytes";
  if (record.headline[0] == '\0') return "the headline is empty";
  uint32_t length = record.compressed_length;
  // The slice check takes the position as the record holds it. This converted offset is the one
  // that pread needs.
  uint64_t start = article_stream_offset(record.data_position);
  ArticleSlice slice =
      article_slice_check(length, record.data_position, data_size);
  // Built ahead for the cases that share it. An empty stream words its own ending, since its
  // message does not end the session.
  std::string ends = std::string(" (\"") + article_slice_message(slice) +
                     "\" ends the session)";
  switch (slice) {
    case ArticleSlice::empty:
      return std::string("its stream is empty (\"") +
             article_slice_message(slice) + "\")";
    case ArticleSlice::unallocatable:
    case ArticleSlice::too_long:
      return "its stream of " + std::to_string(length) +
             " bytes is longer than the " +
             std::to_string(article_max_stream_length) + " the door fetches" +
             ends;
    case ArticleSlice::outside:
      return "its bytes lie outside gazette.dat" + ends;
    case ArticleSlice::ok:
      break;
  }
  // Only a length that the slice check has passed gets here, so a damaged record's length, which
  // could be near 4 GB, never sizes this buffer.
  std::vector<unsigned char> stream(length);
  if (pread(fileno(data), stream.data(), length, off_t(start)) !=
      ssize_t(length))
    return std::string("cannot read its bytes: ") + std::strerror(errno);
  return check_article_stream(stream).problem;
}

// Goes from the sizes down to the streams: the index's size gives the number of records, each
// record is read and decoded, and check_record then follows it into the data file. A bad article
// is a warning and the loop goes on, while a file that cannot be used or an index that is too long
// ends the check early.
void check_news() {
  FILE* index = open_news_file("gazette.idx", "Cannot open index file Gazette.idx");
  FILE* data = open_news_file("gazette.dat", "Cannot open data file Gazette.dat");
  // Tested only after both opens, so that when both files are missing each gets its own line. One
  // of the two may be null when they are closed here.
  if (!index || !data) {
    files_close(&index);
    files_close(&data);
    return;
  }
  struct stat index_info, data_info;
  // Sizes are taken from the open files, not from their names, so they belong to the same files
  // that the reads below use.
  fstat(fileno(index), &index_info);
  fstat(fileno(data), &data_info);
  uint64_t records = index_record_count(uint64_t(index_info.st_size));
  uint64_t trailing = index_trailing_bytes(uint64_t(index_info.st_size));
  // Returning here keeps an oversized index from being walked record by record.
  if (records > uint64_t(index_max_records)) {
    door_check_report(door_check_problem, "news",
                      "%s holds %llu records (%lld bytes), more than the %lld "
                      "the door lists: callers get \"Cannot get number of "
                      "Records!\"",
                      files_find("gazette.idx").c_str(),
                      static_cast<unsigned long long>(records),
                      static_cast<long long>(index_info.st_size),
                      static_cast<long long>(index_max_records));
    files_close(&index);
    files_close(&data);
    return;
  }
  door_check_report(door_check_finding, "news", "%s: %llu records",
                    files_find("gazette.idx").c_str(),
                    static_cast<unsigned long long>(records));
  if (trailing)
    door_check_report(door_check_warning, "news",
                      "gazette.idx ends in %llu bytes of a partial record, "
                      "which the door ignores",
                      static_cast<unsigned long long>(trailing));
  if (records == 0)
    door_check_report(door_check_warning, "news",
                      "no articles: callers see \"There is no news to read.\"");

  // Numbered as the headline list shows them: the file's last record first.
  uint64_t bad = 0;
  std::string newest;
  unsigned char raw[index_record_size];
  for (uint64_t number = 1; number <= records; ++number) {
    // With 3 records of 93 bytes, number 1 is read at 186 and number 3 at 0. Since number never
    // exceeds records, the unsigned subtraction cannot wrap, and a partial record at the end of
    // the file shifts nothing.
    off_t at = off_t((records - number) * index_record_size);
    if (pread(fileno(index), raw, sizeof raw, at) != ssize_t(sizeof raw)) {
      door_check_report(door_check_problem, "news", "cannot read gazette.idx: %s",
                        std::strerror(errno));
      break;
    }
    // check_record decodes the same bytes for itself. This copy supplies the headline for the
    // messages.
    IndexRecord record;
    index_record_decode(std::span<const unsigned char, index_record_size>(raw),
                        &record);
    // Kept before the article is checked, so the newest headline is reported even when its article
    // is bad.
    if (number == 1) newest = record.headline;
    std::string problem = check_record(raw, data, uint64_t(data_info.st_size));
    if (problem.empty()) continue;
    ++bad;
    door_check_report(door_check_warning, "news", "article %llu (\"%.40s\"): %s",
                      static_cast<unsigned long long>(number),
                      shown(record.headline).c_str(), problem.c_str());
  }
  door_check_report(door_check_finding, "news",
                    "%s: %llu article%s decoded, %llu bad",
                    files_find("gazette.dat").c_str(),
                    static_cast<unsigned long long>(records),
                    records == 1 ? "" : "s",
                    static_cast<unsigned long long>(bad));
  if (records > 0)
    door_check_report(door_check_finding, "news", "newest headline: \"%s\"",
                      shown(newest).c_str());
  files_close(&index);
  files_close(&data);
}

// Any two files in the directory whose names differ only in case, of the
// news files and the instructions (the kit looks at the display files): the
// one the door uses is named.
void check_spellings() {
  for (const char* name : {"gazette.idx", "gazette.dat", "instruct.txt"}) {
    std::string choice = "the door uses " + files_find(name);
    door_check_case_clash("", name, choice.c_str());
  }
}

// The plain-ASCII callers' own page, when there is one.
void check_plain_instructions() {
  std::string path = files_find("instruct.asc");
  struct stat info;
  // This page is optional, so its absence passes without a line, unlike that of instruct.txt.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  door_check_report(door_check_finding, "instructions",
                    "%s: %lld bytes, the page plain-ASCII callers get",
                    path.c_str(), static_cast<long long>(info.st_size));
}

void check_instructions() {
  std::string path = files_find("instruct.txt");
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    door_check_report(door_check_warning, "instructions",
                      "%s: missing (the I key shows \"Cannot open the "
                      "instruction file!\")",
                      path.c_str());
    return;
  }
  FILE* file = files_open("instruct.txt", "rb");
  if (!file) {
    door_check_report(door_check_warning, "instructions", "%s: %s",
                      path.c_str(), std::strerror(errno));
    return;
  }
  std::string text(instructions_max_bytes, '\0');
  // fread's count cuts the buffer down to what the file held. Without it, a short file would keep
  // the NUL filling.
  text.resize(std::fread(text.data(), 1, text.size(), file));
  files_close(&file);
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));  // the page ends at a NUL
  long crlf = 0, lf = 0, cr = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The pair is tried first and its LF skipped, or it would count again as a lone CR and a lone
    // LF. "a\r\nb\rc\n" gives one of each kind.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++crlf;
      ++i;
    } else if (text[i] == '\n') {
      ++lf;
    } else if (text[i] == '\r') {
      ++cr;
    }
  }
  std::string ends;
  if (crlf + lf + cr == 0) ends = "no line ends";
  else if (lf == 0 && cr == 0) ends = "CR LF line ends";
  else if (crlf == 0 && cr == 0) ends = "LF line ends";
  else
    ends = "mixed line ends (" + std::to_string(crlf) + " CR LF, " +
           std::to_string(lf) + " LF, " + std::to_string(cr) + " CR)";
  door_check_report(door_check_finding, "instructions", "%s: %lld bytes, %s",
                    path.c_str(), static_cast<long long>(info.st_size),
                    ends.c_str());
  // The file's size is compared, because the text was already cut to the limit and can never
  // exceed it.
  if (info.st_size > instructions_max_bytes)
    door_check_report(door_check_warning, "instructions",
                      "only its first %d bytes are shown", instructions_max_bytes);
  // A last line without an end still counts: "a\nb" and "a\nb\n" are both 2 lines, and an empty
  // text is 0.
  long lines = crlf + lf + cr + (text.empty() || text.back() == '\n' ? 0 : 1);
  if (lines > 19)
    door_check_report(door_check_warning, "instructions",
                      "%ld lines: the window holds 19, the rest runs over the "
                      "menu screen",
                      lines);
}

}  // namespace

// Decodes the whole stream through the decoder's one open stream, held in lzw_state, so it must
// not run while another stream is being read. An empty problem means success. After a failure
// partway, text still holds what was decoded before it.
CheckedArticle check_article_stream(std::span<const unsigned char> stream) {
  CheckedArticle result;
  // Tables sized for another article's width are made anew, as a fetch does.
  int16_t opened = lzw_open_memory(stream);
  if (opened == -1) {
    result.problem = "not a .Z stream (\"Error uncompressing data! Not a "
                     "compressed format?\")";
    return result;
  }
  if (opened != 0) {
    result.problem = "its codes are wider than the decoder's tables can serve";
    return result;
  }
  unsigned char piece[1024];
  for (;;) {
    int16_t n = lzw_read(piece, sizeof piece);
    if (n < 0) {
      result.problem = "an invalid code after " +
                       std::to_string(result.text.size()) +
                       " bytes of text: the caller sees the text up to there";
      return result;
    }
    result.text.append(reinterpret_cast<const char*>(piece), std::size_t(n));
    // Tested after each piece, so a small stream that expands enormously stops at most 1024 bytes
    // past the limit.
    if (result.text.size() > article_max_text_length) {
      result.problem = "its text is longer than the " +
                       std::to_string(article_max_text_length) +
                       " bytes the door reads";
      return result;
    }
    // A piece that is not full marks the end of the stream. A text of exactly 2048 bytes takes a
    // third read, which returns 0 and adds nothing.
    if (n < int16_t(sizeof piece)) break;
  }
  // The text is put through the viewer's own two steps, so the body judged empty here is the one
  // the viewer would get.
  if (viewer_article_body(viewer_text_mode(result.text)).empty())
    result.problem = "the text has no body (nothing after its first \"~\")";
  return result;
}

// The findings come out in the order of these calls. A check that returns early ends only itself,
// so unusable news files still leave the screens and instructions to be looked at.
void check_door() {
  door_check_session();
  check_news();
  door_check_display_file("gazette", "title screen");
  door_check_display_file("gazmain", "main screen");
  check_spellings();
  check_instructions();
  check_plain_instructions();
  door_check_end();
}
