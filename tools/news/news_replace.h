// What pack and import do with the news already in a directory: add to it
// (--append), replace it keeping one generation as gazette.idx.old and
// gazette.dat.old (--replace), or, given neither, write only where there
// are no articles yet, so that a slip of the command line loses nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The number of articles gazette.idx in |directory| holds (a damaged last
// record counts as one); 0 when there is none or it is empty. False with
// |err| when the file is there but cannot be looked at.
bool news_articles_there(const std::string& directory, std::size_t* count,
                         std::string* err);

// The one line (without "gazette-tool COMMAND: " or a line end) refusing to
// replace |count| articles in |directory| without --append or --replace.
std::string news_refusal(const std::string& directory, std::size_t count);

// While it lives, the news files that a write is about to replace, held
// under temporary names beside them (hard links, or copies keeping mode and
// owner where a link cannot be made); keep() then names them gazette.idx.old
// and gazette.dat.old. Dropped without keep() (the write failed) the
// temporary names go and an older .old generation stays as it was.
class NewsKeepOld {
 public:
  NewsKeepOld() = default;
  ~NewsKeepOld();
  NewsKeepOld(const NewsKeepOld&) = delete;
  NewsKeepOld& operator=(const NewsKeepOld&) = delete;

  // Takes hold of the news files of |directory|, under the writers' lock. A
  // file that is not there is skipped, and so is one the writer may not
  // read (another user's news), with a sentence in |notes|; so is a copy
  // that could not keep its owner. False with |err| when one cannot be
  // held otherwise (then nothing should be written).
  bool hold(const std::string& directory, std::vector<std::string>* notes,
            std::string* err);

  // Renames what hold() took to its .old name, replacing the generation
  // before. False with |err| naming the file that could not be renamed.
  bool keep(std::string* err);

  // The .old names given (after keep), for the line that says so.
  const std::vector<std::string>& kept() const { return kept_; }

 private:
  struct Held {
    std::string temp;   // the temporary name
    std::string final;  // the .old name
  };
  std::vector<Held> held_;
  std::vector<std::string> kept_;
};
