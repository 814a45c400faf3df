// Build step: the syllable ICU's Han-Latin transform (then Latin-ASCII)
// gives each Chinese character, written out as a C++ table for
// import_translit.cc. Made at build time because ICU compiles Han-Latin's
// rules (some 40,000) at run time, which takes longer than importing a
// whole feed.
//   han_table_gen OUTPUT.cc
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: han_table_gen OUTPUT.cc\n");
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      "Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "han_table_gen: ICU has no Han-Latin: %s\n",
                 u_errorName(status));
    return 1;
  }
  std::map<std::string, unsigned> numbers;  // syllable, its number
  std::vector<std::string> syllables;
  std::vector<std::pair<UChar32, unsigned>> characters;
  for (UChar32 c = 0x2E80; c <= 0x3FFFF; ++c) {
    UErrorCode s = U_ZERO_ERROR;
    if (uscript_getScript(c, &s) != USCRIPT_HAN || U_FAILURE(s)) continue;
    icu::UnicodeString text(c);
    t->transliterate(text);
    if (text == icu::UnicodeString(c)) continue;  // not known
    std::string syllable;
    text.toUTF8String(syllable);
    bool plain = !syllable.empty();
    for (unsigned char b : syllable)
      plain = plain && b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
    if (!plain) continue;  // left to ICU at run time
    auto [it, added] =
        numbers.emplace(syllable, static_cast<unsigned>(syllables.size()));
    if (added) syllables.push_back(syllable);
    characters.emplace_back(c, it->second);
  }
  if (syllables.size() >= 4096 || characters.empty()) {
    std::fprintf(stderr, "han_table_gen: %zu syllables for %zu characters\n",
                 syllables.size(), characters.size());
    return 1;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Made by han_table_gen from ICU's Han-Latin and Latin-ASCII "
               "transforms.\n#include \"tools/import/import_han.h\"\n\n"
               "const char* const import_han_syllables[] = {\n");
  for (const std::string& s : syllables)
    std::fprintf(out, "\"%s\",\n", s.c_str());
  std::fprintf(out, "};\n\nconst uint32_t import_han_characters[] = {\n");
  for (std::size_t i = 0; i < characters.size(); ++i)
    std::fprintf(out, "0x%X,%s",
                 unsigned(characters[i].first) << 12 | characters[i].second,
                 i % 8 == 7 ? "\n" : "");
  std::fprintf(out, "};\n\nconst std::size_t import_han_count = %zu;\n",
               characters.size());
  return std::fclose(out) == 0 ? 0 : 1;
}
