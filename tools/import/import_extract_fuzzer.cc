// libFuzzer harness for the story extraction: any bytes as a page (with a
// Content-Type header taken from the input's first line when it has one),
// the story found in it and the article body made of that. Besides "no
// crash, no sanitizer report" it checks the story's shape: UTF-8, no blank
// at either end, at most one empty line in a row; and that the body fits
// an article and holds nothing the door would act on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/import/import_extract.h"
#include "tools/import/import_story.h"
#include "tools/import/import_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view content_type;
  if (input.substr(0, 13) == "Content-Type:") {
    std::size_t end = input.find('\n');
    content_type = input.substr(13, end == std::string_view::npos ? 0 : end - 13);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  std::string story = import_extract_story(input, content_type);
  if (import_utf8_fault(story) != std::string::npos) abort();
  if (!story.empty()) {
    for (char end : {story.front(), story.back()})
      if (end == ' ' || end == '\n') abort();
  }
  if (story.find("\n\n\n") != std::string::npos) abort();
  std::string body = import_story_body(story, "www.example.org");
  if (body.size() >= import_longest_text - 900) abort();
  if (body.find_first_of("~`") != std::string::npos) abort();
  return 0;
}
