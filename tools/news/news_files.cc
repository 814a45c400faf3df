// Reading gazette.idx and gazette.dat for the sysop's tools: the records,
// the news already there, and decoding through the door's own decoder (the
// article texts and their cleaning are article_text.cc). Writing them
// (libarchive's compress filter and the atomic replacement of both files) is
// news_write.cc, apart, so that the commands that only read do not load
// libarchive.
#include "tools/news/news_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lzw/lzw.h"
#include "lzw/open.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

namespace {

// Where the door takes an article's bytes from, or false with |err| when it
// would not fetch them: none, more than it fetches, or outside a data file
// of |file_size| bytes.
bool article_slice(const IndexRecord& record, uint64_t file_size,
                   uint64_t* position, std::string* err) {
  *position = article_stream_offset(record.data_position);
  // The sum is made in 64 bits, so a large 32-bit position plus length does not wrap. |end| is one
  // past the last byte, hence the end - 1 in the message: 50 bytes at 100 run from 100 to 149.
  uint64_t end = *position + record.compressed_length;
  switch (article_slice_check(record.compressed_length, record.data_position,
                              file_size)) {
    case ArticleSlice::ok:
      return true;
    case ArticleSlice::empty:
      *err = "compressed length is 0";
      return false;
    // Both lengths are beyond what the door fetches, so they share one message that names the
    // limit.
    case ArticleSlice::unallocatable:
    case ArticleSlice::too_long:
      *err = tool_format("compressed length %" PRIu32
                         " is more than the door fetches (%" PRIu32 ")",
                         record.compressed_length, article_max_stream_length);
      return false;
    case ArticleSlice::outside:
      *err = tool_format("its bytes %" PRIu64 " to %" PRIu64
                         " lie outside the data file (%" PRIu64 " bytes)",
                         *position, end - 1, file_size);
      return false;
  }
  // Reached only if the check returns a value that no case names. Without a default, the compiler
  // can warn when ArticleSlice gains a value that is not handled here.
  return false;
}

// Decodes the stream |slice| that article_slice passed into |text|; false
// with |err| when it does not decode or its text is longer than the door
// reads.
bool decode_slice(std::span<const unsigned char> slice, std::string* text,
                  std::string* err) {
  // Emptied first, then filled piece by piece, so after a failed decode |text| holds whatever came
  // before the fault. cat relies on that to show a broken article's beginning.
  text->clear();
  DecodeStatus status = decode_stream(
      slice,
      [text](std::span<const unsigned char> piece) {
        text->append(reinterpret_cast<const char*>(piece.data()),
                     piece.size());
        // Appending to the string is never reported as a failure, so decode_stream cannot return
        // sink_failed from here.
        return true;
      },
      err);
  if (status != DecodeStatus::ok) return false;
  // The limit is tested on the finished text, which stays in |text| although the result is false.
  if (text->size() > article_max_text_length) {
    *err = tool_format("its text is %zu bytes, more than the door reads (%zu)",
                       text->size(), article_max_text_length);
    return false;
  }
  return true;
}

}  // namespace

std::string news_file_path(const std::string& directory,
                           const std::string& name) {
  std::string found;
  if (UniqueDir dir{opendir(directory.empty() ? "." : directory.c_str())}) {
    while (dirent* entry = readdir(dir.get())) {
      // An exact match wins at once, wherever it stands in the directory. A name differing only in
      // case, such as GAZETTE.IDX, is kept as second choice, and the first such entry readdir
      // gives is the one used.
      if (std::strcmp(entry->d_name, name.c_str()) == 0) {
        found = name;
        break;
      }
      if (found.empty() && strcasecmp(entry->d_name, name.c_str()) == 0)
        found = entry->d_name;
    }
  }
  // With no match, or a directory that cannot be listed, the name goes back as asked for, so the
  // caller's own open or stat reports what is wrong.
  return tool_join_path(directory, found.empty() ? name : found);
}

bool load_file(const std::string& path, std::string* bytes, std::string* err) {
  bytes->clear();
  UniqueFd fd(open(path.c_str(), O_RDONLY));
  if (fd.get() < 0) {
    *err = "cannot open " + path + ": " + tool_system_reason();
    return false;
  }
  struct stat st;
  // Opening a directory for reading succeeds and only the read would fail, so it is caught here
  // with a clearer message.
  if (fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *err = "cannot read " + path + ": it is a directory";
    return false;
  }
  // The size only saves reallocations. os_read_all decides how much is read, so pipes and other
  // files without a useful size work too.
  if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
    bytes->reserve(std::size_t(st.st_size));
  if (!os_read_all(fd.get(), bytes)) {
    *err = "cannot read " + path + ": " + tool_system_reason();
    return false;
  }
  return true;
}

bool read_index(const std::string& directory, std::vector<IndexRecord>* records,
                std::string* err) {
  records->clear();
  std::string bytes;
  if (!load_file(news_file_path(directory, "gazette.idx"), &bytes, err))
    return false;
  // A partial record at the end is dropped without a word, and no upper limit is applied. The
  // records keep their file order, the reverse of the order the door lists them in.
  std::size_t count = index_record_count(bytes.size());
  records->resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::span<const unsigned char, index_record_size> record(
        reinterpret_cast<const unsigned char*>(bytes.data()) +
            i * index_record_size,
        index_record_size);
    index_record_decode(record, &(*records)[i]);
  }
  return true;
}

DecodeStatus decode_stream(
    std::span<const unsigned char> stream,
    const std::function<bool(std::span<const unsigned char>)>& sink,
    std::string* err) {
  std::string ignored;
  // Lets callers pass null for |err| while the code below writes to it freely.
  if (!err) err = &ignored;
  // Tables sized for an earlier, narrower stream are made anew.
  int16_t opened = lzw_open_memory(stream);
  if (opened == -1) {
    *err = "not a .Z stream (it does not begin with 1F 9D)";
    return DecodeStatus::not_compressed;
  }
  if (opened != 0) {
    *err = tool_format(
        "needs wider codes than the decoder's tables serve (%d bits)", opened);
    return DecodeStatus::too_wide;
  }
  // 32767 is the largest count an int16_t can return, so this is the biggest piece whose length
  // cannot be mistaken for an error.
  constexpr int16_t piece = 32767;
  // Being static, the buffer is shared by all calls and overwritten by the next read. A sink must
  // copy what it wants to keep, and two decodes must not run at the same time.
  static unsigned char buffer[piece];
  uint64_t delivered = 0;
  for (;;) {
    int16_t n = lzw_read(buffer, piece);
    if (n == 0) return DecodeStatus::ok;
    if (n < 0) break;
    if (!sink(std::span<const unsigned char>(buffer, std::size_t(n)))) {
      *err = "the output could not be written";
      return DecodeStatus::sink_failed;
    }
    delivered += uint64_t(n);
  }
  // The failing call drops what it had placed. Decode again in the same
  // pieces up to that point, then byte by byte, so that everything before
  // the invalid code reaches the sink. A one-byte call may still have placed
  // the last byte of a good string before it met the bad code: a third run
  // that presets the buffer differently shows whether it did.
  std::string tail;
  // -1 means that the run never reached the failing call; otherwise the entry is the buffer byte,
  // 0 to 255, found after that call.
  int placed[2] = {-1, -1};
  for (int run = 0; run < 2; ++run) {
    if (lzw_open_memory(stream) != 0) break;
    uint64_t skipped = 0;
    // Only full pieces are skipped. If the invalid code comes after 70000 bytes, the first run
    // delivered two pieces, 65534 bytes, and the byte-by-byte part then recovers the other 4466.
    while (skipped < delivered && lzw_read(buffer, piece) == piece)
      skipped += uint64_t(piece);
    if (skipped != delivered) break;  // cannot happen: the first run got here
    for (std::size_t i = 0;; ++i) {
      // If the failing call stores nothing, the runs end with 00 and FF and disagree. If it stores
      // an "A", both end with 41 and the byte is known to be real.
      buffer[0] = run == 0 ? 0x00 : 0xFF;
      int16_t n = lzw_read(buffer, 1);
      if (n < 0) {
        placed[run] = buffer[0];
        break;
      }
      if (n == 0) break;  // cannot happen either
      if (run == 0)
        tail += char(buffer[0]);
      else if (i >= tail.size() || tail[i] != char(buffer[0]))
        break;
    }
  }
  if (placed[0] >= 0 && placed[0] == placed[1]) tail += char(placed[0]);
  // The recovered bytes go out in one call after the full pieces, so the sink gets the text in
  // order and without repeats.
  if (!tail.empty() &&
      !sink(std::span<const unsigned char>(
          reinterpret_cast<const unsigned char*>(tail.data()), tail.size()))) {
    *err = "the output could not be written";
    return DecodeStatus::sink_failed;
  }
  *err = tool_format("holds an invalid code after %" PRIu64 " decoded bytes",
                     delivered + tail.size());
  return DecodeStatus::invalid_code;
}

bool decode_article(std::span<const unsigned char> data_file,
                    const IndexRecord& record, std::string* text,
                    std::string* err) {
  text->clear();
  uint64_t position;
  // This check must come first: subspan does no range check of its own and relies on the slice
  // lying inside the data file.
  if (!article_slice(record, data_file.size(), &position, err)) return false;
  return decode_slice(
      data_file.subspan(std::size_t(position), record.compressed_length), text,
      err);
}

bool read_article_text(const std::string& directory, const IndexRecord& record,
                       std::string* text, std::string* err) {
  text->clear();
  std::string path = news_file_path(directory, "gazette.dat");
  UniqueFd fd(open(path.c_str(), O_RDONLY));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
    *err = "cannot open " + path + ": " + tool_system_reason();
    return false;
  }
  uint64_t position;
  if (!article_slice(record, uint64_t(st.st_size), &position, err))
    return false;
  // Allocated only after article_slice has bounded the length, so a wild value in the index cannot
  // ask for a huge buffer. Only this article's bytes are read, not the whole data file.
  std::vector<unsigned char> slice(record.compressed_length);
  std::size_t got = 0;
  while (got < slice.size()) {
    ssize_t n = pread(fd.get(), slice.data() + got, slice.size() - got,
                      off_t(position + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the file has become shorter than fstat said. errno says nothing then, so
    // the message has its own words, and it keeps the "cannot " beginning that cat tests for.
    if (n <= 0) {
      *err = "cannot read " + path + ": " +
             (n == 0 ? std::string("it ends early") : tool_system_reason());
      return false;
    }
    got += std::size_t(n);
  }
  return decode_slice(slice, text, err);
}

bool OldNews::open(const std::string& directory, std::string* err) {
  // Stays 0 until everything below has succeeded.
  count_ = 0;
  std::string index_path = news_file_path(directory, "gazette.idx");
  data_path_ = news_file_path(directory, "gazette.dat");
  struct stat st;
  // Only when both files are missing is there no news. If just one is missing, the code goes on
  // and the open of that file fails with its reason. Each errno is read straight after its own
  // stat.
  if (stat(index_path.c_str(), &st) != 0 && errno == ENOENT &&
      stat(data_path_.c_str(), &st) != 0 && errno == ENOENT)
    return true;  // no news yet
  if (!index_.open(index_path, err)) return false;
  data_fd_.reset(::open(data_path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (data_fd_.get() < 0 || fstat(data_fd_.get(), &st) != 0) {
    *err = "cannot open " + data_path_ + ": " + tool_system_reason();
    return false;
  }
  std::size_t count = index_record_count(index_.bytes().size());
  // Every record is checked before the news counts as open, because the accessors below compute
  // offsets without any test. One bad record refuses the whole news.
  for (std::size_t i = 0; i < count; ++i) {
    IndexRecord record{};
    const unsigned char* bytes = index_.bytes().data() + i * index_record_size;
    // Only the two fields the check needs are read, straight from the mapped index, instead of
    // decoding whole records.
    record.compressed_length = index_read_u32(bytes + index_length_offset);
    record.data_position = index_read_u32(bytes + index_position_offset);
    uint64_t position;
    std::string why;
    bool ok = article_slice(record, uint64_t(st.st_size), &position, &why);
    if (!ok) {
      *err = tool_format("article %zu of %zu (\"", i + 1, count) +
             std::string(index_headline(bytes)) + "\") cannot be read: " + why;
      return false;
    }
  }
  // mmap refuses a length of 0, so an empty data file is left unmapped with |data_| null, which is
  // also what the destructor tests. The descriptor stays open beside the mapping because
  // read_first_parts reads through it.
  if (st.st_size > 0) {
    void* p = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE,
                   data_fd_.get(), 0);
    if (p == MAP_FAILED) {
      *err = "cannot read " + data_path_ + ": " + tool_system_reason();
      return false;
    }
    data_ = static_cast<const unsigned char*>(p);
    data_size_ = std::size_t(st.st_size);
  }
  count_ = count;
  return true;
}

OldNews::~OldNews() {
  if (data_) munmap(const_cast<unsigned char*>(data_), data_size_);
}

// There is no range check here or in the accessors below: |i| counts from 0 in file order and must
// be less than the number of records open accepted.
IndexRecord OldNews::record(std::size_t i) const {
  IndexRecord record;
  index_record_decode(
      std::span<const unsigned char, index_record_size>(
          index_.bytes().data() + i * index_record_size, index_record_size),
      &record);
  return record;
}

// A view, not a string, so a caller that keeps the headline copies it, as read_first_parts does
// into its Article.
std::string_view OldNews::headline(std::size_t i) const {
  return index_headline(index_.bytes().data() + i * index_record_size);
}

uint64_t OldNews::stream_offset(std::size_t i) const {
  return article_stream_offset(index_read_u32(
      index_.bytes().data() + i * index_record_size + index_position_offset));
}

uint32_t OldNews::stream_length(std::size_t i) const {
  return index_read_u32(index_.bytes().data() + i * index_record_size +
                        index_length_offset);
}

namespace {

// The first part of the article whose stream is |stream|, read as
// split_article_text reads it, decoding in small pieces and no further than
// the separator after it.
bool decode_first_part(std::span<const unsigned char> stream,
                       std::string* first_part, std::string* err) {
  // Takes over the decoder's one current stream. Returning before the end is fine, as the next
  // lzw_open_memory starts afresh.
  int16_t opened = lzw_open_memory(stream);
  if (opened == -1) {
    *err = "not a .Z stream (it does not begin with 1F 9D)";
    return false;
  }
  if (opened != 0) {
    *err = tool_format(
        "needs wider codes than the decoder's tables serve (%d bits)", opened);
    return false;
  }
  std::string text;
  bool started = false;
  bool ended = false;  // at Ctrl-Z, the viewer's end of text
  unsigned char piece[256];
  while (!ended) {
    int16_t n = lzw_read(piece, sizeof piece);
    // Only faults met on the way to the separator are noticed. What follows it is mostly not
    // decoded, so success here does not vouch for the body.
    if (n < 0) {
      *err = "holds an invalid code";
      return false;
    }
    if (n == 0) break;
    for (int16_t k = 0; k < n && !ended; ++k) {
      char c = char(piece[k]);
      ended = c == '\x1A';
      if (ended) break;
      if (c == '\r') continue;
      if (c == '~') {
        // Separators before the first other character are passed over: "~~DATE~body" gives "DATE".
        // A carriage return does not count as a start, since it was dropped above.
        if (!started) continue;
        *first_part = std::move(text);
        return true;
      }
      started = true;
      text += c;
    }
  }
  *err = "the text has no body";
  return false;
}

}  // namespace

bool read_first_part(const OldNews& news, std::size_t i,
                     std::string* first_part, std::string* err) {
  return decode_first_part(news.stream(i), first_part, err);
}

bool read_first_parts(const OldNews& news, std::vector<Article>* articles,
                      std::string* err) {
  // On failure the vector keeps the articles read before the bad one, so the result must be tested
  // before it is used.
  articles->clear();
  articles->reserve(news.size());
  // The data file is read in windows of 1 MiB, in the order the streams
  // usually lie: neither the whole file in memory nor a call per article.
  std::vector<unsigned char> window;
  uint64_t window_at = 0;
  for (std::size_t i = 0; i < news.size(); ++i) {
    const uint64_t at = news.stream_offset(i);
    const uint32_t length = news.stream_length(i);
    // The window is empty at first, so the first article loads it. Later a new one is read when an
    // article starts before it or runs past its end: with 1048576 bytes held from 0, an article of
    // 1000 bytes at 1048000 ends at 1049000 and moves the window to 1048000.
    if (at < window_at || at + length > window_at + window.size()) {
      window_at = at;
      // At least the article's own length, so that one article always fits whole into one window.
      window.resize(std::max<std::size_t>(1 << 20, length));
      std::size_t got = 0;
      while (got < window.size()) {
        ssize_t n = pread(news.data_fd(), window.data() + got,
                          window.size() - got, off_t(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          *err = "cannot read " + news.data_path() + ": " +
                 tool_system_reason();
          return false;
        }
        // The end of the file is normal near the last articles. The window shrinks to what was
        // read, and it is an error only if the article itself is not complete.
        if (n == 0) break;
        got += std::size_t(n);
      }
      window.resize(got);
      if (got < length) {
        *err = "cannot read " + news.data_path() + ": it ends early";
        return false;
      }
    }
    Article article;
    std::string why;
    if (!decode_first_part(
            std::span<const unsigned char>(window).subspan(
                std::size_t(at - window_at), length),
            &article.first_part, &why)) {
      *err = tool_format("article %zu of %zu (\"", i + 1, news.size()) +
             std::string(news.headline(i)) + "\") cannot be read: " + why;
      return false;
    }
    article.headline = news.headline(i);
    article.mark = index_read_u32(
        reinterpret_cast<const unsigned char*>(news.record_bytes(i).data()) +
        index_reserved_offset);
    // Remembers the record's place in the old index, in file order, so that the article can be
    // found again in |news|. Its stream and body are not loaded here.
    article.kept = long(i);
    articles->push_back(std::move(article));
  }
  return true;
}

bool same_article(const OldNews& news, std::size_t i, const Article& article) {
  if (article.headline != news.headline(i)) return false;
  std::span<const unsigned char> stream = news.stream(i);
  // Comparing the compressed bytes is cheap and settles the common case; only when they differ is
  // the old stream decoded.
  if (std::string_view(reinterpret_cast<const char*>(stream.data()),
                       stream.size()) == article.stream)
    return true;
  // Made by another compressor (or an older one): the same text counts.
  std::string text, err;
  // An old stream that does not decode counts as different. The parts are compared exactly, while
  // the mark plays no role.
  if (!decode_slice(stream, &text, &err)) return false;
  Article old;
  return split_article_text(text, &old) &&
         old.first_part == article.first_part && old.body == article.body;
}

bool read_news(const std::string& directory, std::vector<Article>* articles,
               std::string* err) {
  articles->clear();
  std::string index_path = news_file_path(directory, "gazette.idx");
  std::string data_path = news_file_path(directory, "gazette.dat");
  struct stat st;
  // The same rule as in OldNews::open: success with no articles only if both files are missing.
  if (stat(index_path.c_str(), &st) != 0 && errno == ENOENT &&
      stat(data_path.c_str(), &st) != 0 && errno == ENOENT)
    return true;  // no news yet
  std::vector<IndexRecord> records;
  std::string data;
  if (!read_index(directory, &records, err) ||
      !load_file(data_path, &data, err))
    return false;
  std::span<const unsigned char> data_file(
      reinterpret_cast<const unsigned char*>(data.data()), data.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const IndexRecord& record = records[i];
    std::string text;
    std::string why;
    Article article;
    // |why| tells the two failures apart: decode_article fills it, while split_article_text has no
    // message to give, so an empty |why| means the text decoded but has no body.
    if (!decode_article(data_file, record, &text, &why) ||
        !split_article_text(text, &article)) {
      *err = tool_format("article %zu of %zu (\"", i + 1, records.size()) +
             record.headline + "\") cannot be read" +
             (why.empty() ? std::string(": the text has no body") : ": " + why);
      return false;
    }
    article.headline = record.headline;
    article.mark = record.reserved;
    uint64_t position = article_stream_offset(record.data_position);
    // Keeps a copy of the compressed bytes beside the decoded text. decode_article has already
    // checked the range, so substr cannot start beyond the data or come out short.
    article.stream =
        data.substr(std::size_t(position), record.compressed_length);
    articles->push_back(std::move(article));
  }
  return true;
}
