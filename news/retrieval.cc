// Cutting an article out of gazette.dat and decoding it into its text.
#include "news/retrieval.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "door/door.h"
#include "list/list.h"
#include "lzw/lzw.h"
#include "lzw/open.h"
#include "news/error_report.h"
#include "news/files.h"
#include "news/index.h"
#include "news/menu.h"
#include "news/random_pick.h"
#include "newsfile/article_slice.h"
#include "os/fd.h"

namespace {

FILE* temp_stream = nullptr;   // the article's compressed bytes
FILE* story_stream = nullptr;  // the decoded article text

constexpr int piece_size = 1024;

// Writes |count| bytes to |fd| in as many writes as it takes; false on error.
bool write_all(int fd, const unsigned char* bytes, size_t count) {
  return os_write_all(
      fd, std::string_view(reinterpret_cast<const char*>(bytes), count));
}

}  // namespace

int fetch_article(int16_t random) {
  if (!headline_list) return 0;
  if (random) {
    if (record_count <= 0) return 0;
    // The session's own sequence, never the same headline twice in a row.
    int32_t steps = random_pick_next(record_count);
    void* element = list_first(headline_list);
    for (int32_t i = 0; i < steps && element; ++i) {
      void* next = list_next(element);
      if (!next) break;
      element = next;
    }
    current_headline = static_cast<IndexRecord*>(element);
  }
  if (!current_headline) return 0;
  door_log(random ? "article (random reading): %s" : "article: %s",
           current_headline->headline);
  files_close(&story_stream);  // an article text nobody took

  // The data file opened at start-up beside the index: a refresh since then
  // has renamed other news files into place, and only this one holds the
  // articles the headline list points into.
  FILE* data_stream = data_file;
  if (!data_stream) report_error(error_file, "Cannot open gazette.dat!", 1);
  clearerr(data_stream);
  temp_stream = files_create_private("gazette.bin");
  if (!temp_stream)
    report_working_file_error("Cannot open temporary file!",
                              "cannot create the working file gazette.bin");

  // A stream the door cannot fetch (longer than 65,535 bytes, or running
  // past the end of the data file) is refused before anything is allocated
  // for it; an empty one reads nothing, and the decoder finds no stream.
  uint32_t length = current_headline->compressed_length;
  uint64_t start = article_stream_offset(current_headline->data_position);
  struct stat info;
  if (fstat(fileno(data_stream), &info) != 0)
    report_error(error_file, "Error reading from data file!", 1);
  switch (ArticleSlice slice =
              article_slice_check(length, current_headline->data_position,
                                  uint64_t(info.st_size))) {
    case ArticleSlice::unallocatable:
      report_error(error_memory, article_slice_message(slice), 1);
      break;
    case ArticleSlice::too_long:
    case ArticleSlice::outside:
      report_error(error_file, article_slice_message(slice), 1);
      break;
    case ArticleSlice::ok:
    case ArticleSlice::empty:
      break;
  }
  std::vector<unsigned char> block;
  try {
    block.resize(length);
  } catch (const std::bad_alloc&) {
    report_error(error_memory, "Error allocating memory for decompression", 1);
  }
  // The stream stays open from fetch to fetch, so a data_position of 0 (read
  // from the start of the file) also seeks, to the start.
  if (fseeko(data_stream, off_t(start), SEEK_SET) != 0) {
    std::vector<unsigned char>().swap(block);
    report_error(error_file, "Cannot find place in data file!", 1);
  }
  // An empty slice reads and writes nothing; the decoder then finds no
  // stream in it.
  if (length > 0 && std::fread(block.data(), 1, length, data_stream) != length) {
    std::vector<unsigned char>().swap(block);
    report_error(error_file, "Error reading from data file!", 1);
  }
  if ((length > 0 &&
       std::fwrite(block.data(), 1, length, temp_stream) != length) ||
      std::fflush(temp_stream) != 0) {
    int error = errno;
    std::vector<unsigned char>().swap(block);
    errno = error;
    report_working_file_error("Error writing to temporary file!",
                              "cannot write the working file gazette.bin");
  }
  std::vector<unsigned char>().swap(block);

  // The working file has no name any more; reading it again from its start
  // stands for closing and reopening it.
  if (std::fseek(temp_stream, 0, SEEK_SET) != 0)
    report_working_file_error("Error re-opening temporary file!",
                              "cannot read the working file gazette.bin again");
  story_stream = files_create_private("story.txt");
  if (!story_stream)
    report_working_file_error("Error opening decompressed article file",
                              "cannot create the working file story.txt");
  if (fstat(fileno(temp_stream), &info) != 0)
    report_error(error_decompress, "Cannot get filesize of temporary file!", 1);

  // Tables kept from an earlier article with narrower codes are made anew
  // for this stream's width, read again from its start. Only a real
  // shortage of memory is reported below.
  int16_t opened = lzw_open_fresh(read_temp_byte, [] {
    if (std::fseek(temp_stream, 0, SEEK_SET) != 0)
      report_working_file_error(
          "Error re-opening temporary file!",
          "cannot read the working file gazette.bin again");
    return true;
  });
  if (opened == -1)
    report_error(error_decompress,
                 "Error uncompressing data! Not a compressed format?", 0);
  else if (opened != 0)
    report_error(error_decompress, "Not enough memory for decompress routine",
                 0);

  // A failed open leaves the decoder without a stream: its first read gives
  // -1 and the article text stays empty. So does invalid data part-way: the
  // text then holds what decoded before it.
  // The tools write no text longer than article_max_text_length: a stream
  // that decodes to more is not theirs, and its text stops there. A few
  // kilobytes of crafted stream could otherwise decode to hundreds of megabytes
  // of working file.
  unsigned char piece[piece_size];
  int16_t n;
  size_t written = 0;
  do {
    n = lzw_read(piece, piece_size);
    size_t take =
        n > 0 ? std::min(size_t(n), article_max_text_length - written) : 0;
    if (take > 0 && !write_all(fileno(story_stream), piece, take))
      report_working_file_error("Error writing decompressed data to disk",
                                "cannot write the working file story.txt");
    written += take;
  } while (n == piece_size && written < article_max_text_length);

  files_close(&temp_stream);
  return 0;
}

// Called once for every compressed byte: the door has one thread, so the
// stream is read without stdio's lock, and the error flag is looked at only
// when no byte came.
int read_temp_byte() {
  if (!temp_stream) return -1;
  int c = getc_unlocked(temp_stream);
  if (c != EOF) return c;
  if (std::ferror(temp_stream)) {
    const char* reason = errno ? std::strerror(errno) : "Unknown error";
    // The wording is the door's of old; the sysop reads it where
    // door_sysop_line puts it (never on the caller's line).
    door_sysop_line((std::string("Read error: ") + reason).c_str());
    door_log("read error on a working file: %s; exit code %d", reason,
             error_exit_working_file);
    std::exit(error_exit_working_file);
  }
  return -1;
}

FILE* retrieval_take_story() {
  FILE* story = story_stream;
  story_stream = nullptr;
  return story;
}

void retrieval_set_temp_for_test(FILE* file) { temp_stream = file; }
