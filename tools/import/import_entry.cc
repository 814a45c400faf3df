// Keys of articles and what their first parts tell.
#include "tools/import/import_entry.h"

#include "tools/import/import_date.h"
#include "tools/import/import_text.h"

// Derives an article's identity and date from its text. The key is whatever follows "\nid: " in
// the first part, else the headline and first part; differing prefixes keep the two kinds apart.
// import_describe takes the key from its caller and stores only its hash, beside the date line's
// minute.
std::string import_article_key(const Article& article) {
  std::size_t at = article.first_part.find("\nid: ");
  if (at != std::string::npos) return "id:" + article.first_part.substr(at + 5);
  return "text:" + article.headline + '\n' + article.first_part;
}

namespace {

// The minute of a date line "2024-03-01 08:00 UTC - ..."; false when the
// line does not start with one.
bool date_line_minute(const std::string& first_part, int64_t* minute) {
  // Twenty bytes cover "2024-03-01 08:00 UTC", so the fixed offsets read below stay in bounds.
  if (first_part.size() < 20 || first_part.compare(16, 4, " UTC") != 0)
    return false;
  int64_t day;
  if (!import_parse_day(std::string_view(first_part).substr(0, 10), &day))
    return false;
  const char* t = first_part.c_str() + 10;
  if (t[0] != ' ' || t[3] != ':') return false;
  for (int i : {1, 2, 4, 5})
    if (t[i] < '0' || t[i] > '9') return false;
  // "2024-03-01 08:00" gives 28487520 minutes for the day plus 480.
  int hours = (t[1] - '0') * 10 + (t[2] - '0');
  int minutes = (t[4] - '0') * 10 + (t[5] - '0');
  if (hours > 23 || minutes > 59) return false;
  *minute = day / 60 + hours * 60 + minutes;
  return true;
}

}  // namespace

ImportArticle import_describe(const Article& article, const std::string& key) {
  ImportArticle about;
  about.key = import_key_hash(key);
  about.from_feed = article_from_feed(article);
  about.dated = date_line_minute(article.first_part, &about.minute);
  return about;
}

std::unique_ptr<ImportKeyedArticle> import_keyed(Article article) {
  auto out = std::make_unique<ImportKeyedArticle>();
  static_cast<Article&>(*out) = std::move(article);
  // Computed from *out, because |article| has been moved from.
  out->key = import_article_key(*out);
  return out;
}
