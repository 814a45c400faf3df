// Reading and writing the news files (gazette.idx and gazette.dat) the way the
// door reads them: one IndexRecord per article, each article one .Z stream
// (block mode, 16-bit codes) of its text: first part, "~", body, "~".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "news/index_record.h"

// One article as the sysop's tools handle it, in code page 437.
struct Article {
  std::string headline;    // at most 80 characters once written
  std::string first_part;  // date and source; skipped by the door's viewer
  std::string body;
};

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
// the old files stay as they were.
bool write_news_files(const std::string& directory,
                      const std::vector<Article>& articles, std::string* err);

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
