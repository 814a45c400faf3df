// The articles of the news there, for the merge.
#include "tools/import/import_present.h"

#include "newsfile/index_record.h"

// Tries the state's record first, pairing its article i with record i of the news and decoding
// just the wanted ones. A failed read or a mismatch there is no error but leads to the second
// pass, which decodes every first part. Only that pass can return false.
bool import_read_present(const OldNews& old, const ImportState& state,
                         const std::set<uint64_t>& wanted,
                         std::vector<ImportEntry>* present, std::string* err) {
  present->clear();
  ImportNewsId id;
  // The counts are compared first, which spares hashing the index when they differ.
  if (!state.articles.empty() && state.articles.size() == old.size() &&
      import_news_id(old.index_bytes(), old.data_fd(), &id) &&
      id == state.articles_of) {
    // Room for the new articles too: the merge adds them to this vector.
    present->reserve(old.size() + wanted.size());
    bool agree = true;
    for (std::size_t i = 0; i < old.size() && agree; ++i) {
      ImportEntry& p = present->emplace_back();
      p.kept = static_cast<long>(i);
      p.about = state.articles[i];
      if (wanted.count(p.about.key)) {
        Article article;
        article.headline = old.headline(i);
        article.mark = index_read_u32(
            reinterpret_cast<const unsigned char*>(old.record_bytes(i).data()) +
            index_reserved_offset);
        article.kept = p.kept;
        std::string why;
        agree = read_first_part(old, i, &article.first_part, &why);
        p.article = import_keyed(std::move(article));
        // Compared only after a good read; one difference gives up the state for all records.
        agree = agree && import_describe(*p.article, p.article->key) == p.about;
      }
    }
    if (agree) return true;
    // Entries added before the mismatch would otherwise appear twice, ahead of the full pass's
    // own.
    present->clear();
  }
  std::vector<Article> articles;
  if (!read_first_parts(old, &articles, err)) return false;
  present->reserve(articles.size() + wanted.size());
  for (Article& article : articles) {
    ImportEntry p;
    // Read before the move below gives |article| away.
    p.kept = article.kept;
    p.article = import_keyed(std::move(article));
    p.about = import_describe(*p.article, p.article->key);
    present->push_back(std::move(p));
  }
  return true;
}
