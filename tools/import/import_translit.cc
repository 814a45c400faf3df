// Latin letters for other scripts: one ICU transliterator, made on first use
// and kept for the run, what it gave for each word, so that a feed's words
// are transliterated once, and Chinese characters from a table.
#include "tools/import/import_translit.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "tools/import/import_han.h"

namespace {

std::unique_ptr<icu::Transliterator> make_transliterator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      "Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
  if (U_FAILURE(status)) t.reset();
  return t;
}

// The transliterator, made on another thread from when text that may want
// it is first seen until it is first needed. Making it sets up ICU's
// registry of transforms and loads their rules, milliseconds that a feed in
// Latin script never pays and one in other scripts spends while the rest
// of it is parsed.
struct Maker {
  std::unique_ptr<icu::Transliterator> made;
  std::thread thread;
  bool started = false;
  bool ready = false;
  ~Maker() {
    if (thread.joinable()) thread.join();
  }
  void start() {
    if (started) return;
    started = true;
    try {
      thread = std::thread([this] { made = make_transliterator(); });
    } catch (const std::system_error&) {
      // made when first needed instead
    }
  }
  // Null when ICU could not make it.
  icu::Transliterator* get() {
    if (!ready) {
      if (thread.joinable())
        thread.join();
      else
        made = make_transliterator();
      ready = true;
    }
    return made.get();
  }
};

Maker& maker() {
  static Maker m;
  return m;
}

// |text| through the transforms, as plain text for the door: control
// characters, "~" and backquotes in what they give made harmless, the
// modifier letters of romanised Arabic and Hebrew as apostrophes.
std::u32string transformed(std::u32string_view text) {
  icu::Transliterator* t = maker().get();
  if (t == nullptr) return std::u32string(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(text.data()),
      static_cast<int32_t>(text.size()));
  t->transliterate(u);
  std::u32string out;
  out.reserve(static_cast<std::size_t>(u.length()));
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    char32_t c = static_cast<char32_t>(u.char32At(i));
    if (c == '`' || (c >= 0x02BB && c <= 0x02BF))
      c = '\'';  // and the marks romanised Arabic and Hebrew write for ayin
                 // and alef, which code page 437 lacks
    else if (c == '~')
      c = '-';
    else if (c < 0x20 || c == 0x7F)
      c = ' ';
    out.push_back(c);
  }
  return out;
}

// Chinese characters (in Japanese text too) are transliterated one by one
// by ICU's rules, each a syllable, a blank before it after a letter, as ICU
// joins them; their syllables come from the table made at build time.
// Words of other scripts go to ICU whole (their rules look at the letters
// around), each distinct word once: the cache is of this run only and is
// emptied when it grows past a long feed's vocabulary.
bool is_han(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  return c >= 0x2E80 &&
         uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN &&
         U_SUCCESS(status);
}

bool is_letter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

// The syllable of |han|, "" when the table has none.
std::string_view syllable(char32_t han) {
  const uint32_t* begin = import_han_characters;
  const uint32_t* end = begin + import_han_count;
  const uint32_t key = static_cast<uint32_t>(han) << 12;
  const uint32_t* at = std::lower_bound(begin, end, key);
  if (at == end || (*at >> 12) != han) return {};
  return import_han_syllables[*at & 0xFFF];
}

// Hashes words by their view, so a word already seen is found without a copy.
struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::u32string_view text) const {
    return std::hash<std::u32string_view>{}(text);
  }
};

const std::u32string& word(std::u32string_view text) {
  static std::unordered_map<std::u32string, std::u32string, WordHash,
                            std::equal_to<>>
      words;
  auto it = words.find(text);
  if (it == words.end()) {
    if (words.size() >= 100000) words.clear();
    it = words.emplace(std::u32string(text), transformed(text)).first;
  }
  return it->second;
}

}  // namespace

void import_transliteration_ahead(std::string_view utf8) {
  if (maker().started) return;
  for (char ch : utf8) {
    const unsigned char b = static_cast<unsigned char>(ch);
    // The first byte of a letter from Greek (U+0370) to Georgian and
    // Hangul's letters, or of kana, Chinese and Hangul; not of the
    // punctuation, private use and emoji that text in Latin script holds.
    if ((b >= 0xCD && b <= 0xE1) || (b >= 0xE3 && b <= 0xED)) {
      maker().start();
      return;
    }
  }
}

bool import_is_greek(char32_t c) {
  return (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF);
}

void import_transliterate(std::u32string_view run, char32_t before,
                          std::u32string* latin) {
  std::size_t i = 0;
  while (i < run.size()) {
    if (is_han(run[i])) {
      const std::string_view s = syllable(run[i]);
      const char32_t last = latin->empty() ? before : latin->back();
      if (s.empty()) {
        latin->push_back(run[i]);  // no transform knows it
      } else {
        if (is_letter(last) && is_letter(static_cast<unsigned char>(s[0])))
          latin->push_back(' ');
        latin->append(s.begin(), s.end());  // plain ASCII
      }
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < run.size() && !is_han(run[end])) ++end;
    *latin += word(run.substr(i, end - i));
    i = end;
  }
}
