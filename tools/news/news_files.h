// Reading and writing the news files (gazette.idx and gazette.dat) the way the
// door reads them: one IndexRecord per article, each article one .Z stream
// (block mode, 16-bit codes) of its text: first part, "~", body, "~".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "newsfile/article_slice.h"
#include "newsfile/index_record.h"
#include "tools/news/mapped_file.h"
#include "tools/news/tool_files.h"

// Where an article came from, marked in the `reserved` field of its index
// record, which the door copies and never reads. The four bytes spell PACK
// or FEED in the file; any other value (news written before the mark, or by
// another program) leaves the origin to article_from_feed's reading of the
// text.
constexpr uint32_t article_mark(const char (&tag)[5]) {
  return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 |
         uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
}
constexpr uint32_t article_mark_packed = article_mark("PACK");  // by pack
constexpr uint32_t article_mark_feed = article_mark("FEED");    // by import

// One article as the sysop's tools handle it, in code page 437.
struct Article {
  std::string headline;    // at most 80 characters once written
  std::string first_part;  // date and source; skipped by the door's viewer
  std::string body;
  uint32_t mark = 0;  // the index record's reserved field
  // The article's .Z stream once prepare_article has made it; when set,
  // write_news_files writes it as it is instead of compressing the parts.
  std::string stream;
  // For an article of the news already there (read_news): the number of
  // its record in the old index, from 0. write_news_files copies its record
  // and its bytes from the old files as they lie; its parts are not read
  // (the body stays empty). -1 for a new article.
  long kept = -1;
};

// Whether |article| came from a feed: marked FEED, or unmarked and its first
// part reads as import writes it (an "id:" line, or a first line of a UTC
// date or "undated" followed by " - "). Everything else counts as packed by
// hand.
bool article_from_feed(const Article& article);

// The news already in a directory, for adding to it at the cost of copying
// it: both files mapped, the data file also open for copying from. No
// article is decoded and no record copied unless asked for.
class OldNews {
 public:
  OldNews() = default;
  ~OldNews();
  OldNews(const OldNews&) = delete;
  OldNews& operator=(const OldNews&) = delete;

  // Maps the index of |directory| and opens its data file; no news files
  // at all is no news. False with |err| naming the first record whose bytes
  // the door could not fetch (outside the data file, none, or more than it
  // fetches) or a file that cannot be read.
  bool open(const std::string& directory, std::string* err);

  // The number of records.
  std::size_t size() const { return count_; }
  // The bytes of the index as they are.
  std::span<const unsigned char> index_bytes() const { return index_.bytes(); }
  // The 93 bytes of record |i| as gazette.idx holds them.
  std::string_view record_bytes(std::size_t i) const {
    return std::string_view(
        reinterpret_cast<const char*>(index_.bytes().data()) +
            i * index_record_size,
        index_record_size);
  }
  // Record |i| decoded, and its headline as the decoded record holds it.
  IndexRecord record(std::size_t i) const;
  std::string_view headline(std::size_t i) const;
  // Where record |i|'s stream lies in the data file, and its length.
  uint64_t stream_offset(std::size_t i) const;
  uint32_t stream_length(std::size_t i) const;
  // Record |i|'s .Z stream as it lies in the data file.
  std::span<const unsigned char> stream(std::size_t i) const {
    return {data_ + stream_offset(i), stream_length(i)};
  }
  // The data file, open for reading (-1 when there is no news).
  int data_fd() const { return data_fd_.get(); }
  const std::string& data_path() const { return data_path_; }

 private:
  MappedFile index_;
  std::size_t count_ = 0;
  UniqueFd data_fd_;
  std::string data_path_;
  const unsigned char* data_ = nullptr;  // mapped
  std::size_t data_size_ = 0;
};

// The first part of record |i| of |news|, as read_first_parts reads it.
// False with |err| saying why it does not decode.
bool read_first_part(const OldNews& news, std::size_t i,
                     std::string* first_part, std::string* err);

// The articles of |news| in file order, for adding to: each with its
// headline, mark, the number of its record (kept) and its first part,
// decoded through the door's decoder only as far as the first part goes;
// bodies are neither decoded nor kept. False with |err| naming the first
// article whose first part does not decode.
bool read_first_parts(const OldNews& news, std::vector<Article>* articles,
                      std::string* err);

// Every article of |directory| in file order, whole: headline, parts
// (decoded through the door's decoder), mark and .Z stream (so that
// write_news_files writes it as it was). No news files at all is no news.
// False with |err| naming the first article the door could not show. For
// checking news; an append reads it with OldNews and read_first_parts.
bool read_news(const std::string& directory, std::vector<Article>* articles,
               std::string* err);

// Whether the new |article| (cleaned, its stream made) is record |i| of
// |news| unchanged: the same headline and the same stream, or the same
// headline and, decoded, the same parts. Only an article whose headline
// matches is decoded.
bool same_article(const OldNews& news, std::size_t i, const Article& article);

// The text the door's headline list shows of a headline: the first 47
// characters, from column 4 to the list window's frame.
constexpr std::size_t listed_headline_length = 47;

// The most of a headline the door's article page shows: 73 characters from
// the browser (column 4 of a window that has to fit the screen), 74 in
// random reading.
constexpr std::size_t page_headline_length = 73;

// The article text as the door's viewer reads it: first part, "~", body, "~".
// A "~" inside either part is replaced, so the separators stay where they
// belong.
std::string article_text(const Article& article);

// Compresses |text| as a .Z stream (block mode, 16-bit codes).
bool compress_article(const std::string& text, std::string* stream,
                      std::string* err);

// Writes gazette.idx and gazette.dat in |directory| for |articles| in file
// order (the door shows the last one first). Both files are written to
// temporary files in the same directory and renamed into place; on failure
// the old files stay as they were. Articles read back by read_first_parts
// (kept) are copied from the OldNews given to the full form below, as they
// lie: their record's bytes, its data position aside, and their stream. New
// ones are made ready by prepare_article unless their stream is set. A
// writer takes the directory's NewsLock
// (tools/news_lock.h) before it reads the news it replaces and holds it
// through this call; temporary files that a killed writer left are removed
// on the way.
bool write_news_files(const std::string& directory,
                      const std::vector<Article>& articles, std::string* err);

// One article of the news that write_news_entries writes, in file order:
// a record of the old news by its number, or a new article.
struct NewsEntry {
  long kept = -1;                    // the old record's number, or -1
  const Article* article = nullptr;  // the new article when kept is -1
};

// As write_news_files below, for |entries|: the old ones are copied from
// |old| (which may be null when there are none). |index_piece|, when set,
// is handed the bytes of the new index in order as they are written (so
// that a caller can hash them without reading the file back).
bool write_news_entries(
    const std::string& directory, std::span<const NewsEntry> entries,
    const OldNews* old, std::string* err, bool* bad_input,
    std::vector<std::string>* notes,
    const std::function<void(std::string_view)>& index_piece = {});

// Makes the new |article| ready to write: cleaned (clean_article), its text
// checked against what the door reads, compressed into its stream and that
// checked against what the door fetches. False with |why| saying what the
// door could not take.
bool prepare_article(Article* article, std::string* why);

// Reads the index of |directory| (records in file order).
bool read_index(const std::string& directory, std::vector<IndexRecord>* records,
                std::string* err);

// Reads and decodes the text of |record| from gazette.dat through the door's
// decoder. False with |err| when the record lies outside the data file, is
// not a .Z stream or holds an invalid code; |text| then holds what decoded.
bool read_article_text(const std::string& directory, const IndexRecord& record,
                       std::string* text, std::string* err);

// Splits an article text into its parts (the reverse of article_text); false
// when it has no body.
bool split_article_text(const std::string& text, Article* article);

// What the door can take (the longest stream it fetches and text it reads,
// the most records the tools write) is newsfile/'s: article_slice.h and
// index_record.h.

// The path of |name| inside |directory|. The door finds its files without
// regard to case, so an existing file whose name differs only in case (such
// as GAZETTE.IDX) is the one meant; otherwise |directory|/|name| as given.
std::string news_file_path(const std::string& directory,
                           const std::string& name);

// Trailing blanks dropped, |headline| as the index can hold it: one of up
// to 80 bytes stays whole; a longer one is cut to what the article page
// shows whole (73), at the last blank that leaves a non-empty headline,
// else at 73 (backed off to a character boundary when the text is valid
// UTF-8), and the blanks before the cut are dropped.
std::string cut_headline(std::string_view headline);

// Makes |article| safe for the door, as pack and the importer need it:
// CR LF and lone CR become LF; "~" (the door's part separator) becomes "-";
// a backquote (which starts a colour description in the door) becomes an
// apostrophe; other control characters become blanks (in the headline line
// feeds too); blanks around the headline and body are trimmed and the
// headline is cut as cut_headline cuts it. A note quotes the headline as
// standard error shows it. Each kind of change made is added to
// |notes| (may be null) as a short sentence. Fails with |err| on a NUL byte,
// an empty headline or a body without any word; |article| may then be
// partly cleaned.
bool clean_article(Article* article, std::vector<std::string>* notes,
                   std::string* err);

// How a decode through the door's decoder ended.
enum class DecodeStatus {
  ok,
  not_compressed,  // no .Z magic bytes
  too_wide,        // the decoder's tables cannot serve the stream's width
  invalid_code,    // a code the stream never defined; the output stops there
  sink_failed,     // |sink| returned false
};

// Decodes the .Z stream |stream| through the door's decoder (lzw/lzw.h) and
// hands the output to |sink| in pieces. On an invalid code everything that
// decoded before it has been handed over (the stream is decoded a second
// time, in single bytes near the fault, to recover what the last piece held).
// |err| (may be null) says what went wrong when the result is not ok.
DecodeStatus decode_stream(
    std::span<const unsigned char> stream,
    const std::function<bool(std::span<const unsigned char>)>& sink,
    std::string* err);

// Decodes the article of |record| from the bytes of a whole data file, as the
// door fetches it: compressed_length bytes from data_position - 1. False with
// |err| when the slice lies outside |data_file|, when its length cannot be
// fetched by the door (0 or above 65535), when it is not a .Z stream or holds
// an invalid code, or when the text is longer than the door reads; |text|
// then holds what decoded.
bool decode_article(std::span<const unsigned char> data_file,
                    const IndexRecord& record, std::string* text,
                    std::string* err);

// Reads the whole file at |path| into |bytes|. False with |err| naming the
// file and the system's reason.
bool load_file(const std::string& path, std::string* bytes, std::string* err);

// As write_news_files above; |bad_input| tells a failure caused by the
// articles themselves (too many, one too long for the door, one rejected by
// clean_article) from a failure to write the files. A replaced regular
// file's mode, owner and group go to its successor (a symbolic link in its
// place hands on nothing: the new file gets a new file's mode); where the owner or group cannot be
// kept (only root may give a file away) the new file stays the writer's and
// |notes| (may be null) gets a sentence saying so.
bool write_news_files(const std::string& directory,
                      const std::vector<Article>& articles, std::string* err,
                      bool* bad_input, std::vector<std::string>* notes,
                      const OldNews* old = nullptr);
