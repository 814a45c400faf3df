// Telling a corrected item from one as it was written: headlines and dates
// from the first parts, the text from the article there, decoded.
#include "tools/import/import_correct.h"

#include <string>
#include <string_view>

#include "newsfile/article_slice.h"

namespace {

// |c|'s headline as the news files would hold it.
std::string written_headline(const ImportCandidate& c) {
  Article a;
  a.headline = c.article.headline;
  a.body = "-";  // clean_article wants a body
  std::string why;
  if (!clean_article(&a, nullptr, &why)) return c.article.headline;
  return a.headline;
}

// The item's own text in an article's |body|: after the line naming the
// feed and the item's date, when |from_line| says the body opens with one
// (so that a date alone does not count as another text).
std::string_view item_text(std::string_view body, bool from_line) {
  if (!from_line) return body;
  std::size_t at = body.find("\n\n");
  return at == std::string_view::npos ? std::string_view()
                                      : body.substr(at + 2);
}

// Whether |c| is dated after |there|.
bool dated_later(const ImportCandidate& c, const ImportEntry& there) {
  const ImportArticle now = import_describe(c.article, c.key);
  return now.dated && there.about.dated && now.minute > there.about.minute;
}

}  // namespace

bool import_retitled(const ImportCandidate& c, const ImportEntry& there) {
  if (!there.article) return false;
  return written_headline(c) != there.article->headline ||
         dated_later(c, there);
}

bool import_corrects(const ImportCandidate& c, const ImportEntry& there,
                     const OldNews& old, bool text_from_page,
                     Article* corrected) {
  if (there.kept < 0 || !there.article ||
      static_cast<std::size_t>(there.kept) >= old.size())
    return false;
  const std::size_t i = static_cast<std::size_t>(there.kept);
  Article a = c.article;
  std::string why;
  if (!clean_article(&a, nullptr, &why)) return false;  // not to be written
  // Decoded rather than compared as streams: decoding a short article
  // costs less than compressing one.
  std::string text;
  if (decode_stream(
          old.stream(i),
          [&](std::span<const unsigned char> piece) {
            text.append(reinterpret_cast<const char*>(piece.data()),
                        piece.size());
            return text.size() <= article_max_text_length;
          },
          nullptr) != DecodeStatus::ok)
    return false;
  Article was;
  if (!split_article_text(text, &was)) return false;
  const bool same_headline = a.headline == old.headline(i);
  if (same_headline && was.first_part == a.first_part && was.body == a.body)
    return false;  // written as it is now
  const bool from_line = !c.from_line.empty();
  const bool corrected_text =
      !same_headline || dated_later(c, there) ||
      (!text_from_page &&
       item_text(was.body, from_line) != item_text(a.body, from_line));
  if (!corrected_text || !prepare_article(&a, &why)) return false;
  *corrected = std::move(a);
  return true;
}
