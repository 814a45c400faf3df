// Whole stories for the items of the feeds that ask for them.
#include "tools/import/import_full_text.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "tools/import/import_correct.h"
#include "tools/import/import_entry.h"
#include "tools/import/import_extract.h"
#include "tools/import/import_fetch.h"
#include "tools/import/import_present.h"
#include "tools/import/import_story.h"
#include "tools/news/news_files.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

void import_whole_stories(std::vector<ImportFeedRun>* runs,
                          const ImportOptions& options,
                          const ImportState& state, ImportProgress* progress,
                          ImportReport* report) {
  if (std::none_of(runs->begin(), runs->end(), [](const ImportFeedRun& run) {
        return run.settings.full_text;
      }))
    return;
  // Items already in the news are not fetched again, unless their title
  // or date was corrected. The news is only peeked at here (the lock is not
  // held over the fetching); what another writer adds meanwhile is caught
  // when the news is read under the lock.
  std::set<std::string> seen;
  std::map<std::string, const ImportEntry*> there;
  std::vector<ImportEntry> existing;
  std::string error;
  OldNews old;
  if (options.append && old.open(options.directory, &error) &&
      import_read_present(old, state, import_carried_hashes(*runs), &existing,
                          &error))
    for (const ImportEntry& e : existing)
      if (e.article) there.emplace(e.article->key, &e);
  std::vector<StoryPage> pages;
  std::vector<ImportCandidate*> items;
  for (ImportFeedRun& run : *runs) {
    if (!run.settings.full_text) continue;
    // Nor are those --keep dropped, which stay out.
    const FeedState* before = nullptr;
    if (auto it = state.feeds.find(run.entry.location); it != state.feeds.end())
      before = &it->second;
    for (ImportCandidate& c : run.candidates) {
      if (seen.count(c.key)) continue;
      if (auto it = there.find(c.key);
          it != there.end() && !import_retitled(c, *it->second))
        continue;
      if (before != nullptr && before->dropped.count(import_key_hash(c.key)))
        continue;
      if (!import_is_url(c.link)) {
        report->logged(tool_format(
            "%s: \"%s\" has no http or https link; the item keeps its own "
            "text",
            run.entry.location.c_str(),
            tool_text_for(stderr, c.article.headline).c_str()));
        continue;
      }
      seen.insert(c.key);
      pages.emplace_back();
      pages.back().url = c.link;
      items.push_back(&c);
    }
  }
  if (pages.empty()) return;
  progress->show(tool_format("fetching %zu page%s for whole stories",
                             pages.size(), pages.size() == 1 ? "" : "s"));
  import_story_fetch_all(&pages, options.limits, 4);
  progress->show("");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    StoryPage& page = pages[i];
    ImportCandidate& c = *items[i];
    std::string type = page.content_type.substr(0, page.content_type.find(';'));
    if (page.ok && !type.empty() && type.find("html") == std::string::npos) {
      page.ok = false;
      page.error = "not an HTML page (" + type + ")";
    }
    if (!page.ok) {
      // Logged, and on standard error unless --quiet: the feed was read.
      report->logged(page.url + ": " + page.error +
                         "; the item keeps its own text",
                     options.quiet);
      continue;
    }
    std::string story = import_extract_story(page.html, page.content_type);
    if (std::string fault = import_story_fault(story, c.text, c.title);
        !fault.empty()) {
      report->logged(
          page.url + ": the page's text is not the story (" + fault + ")",
          options.quiet);
      continue;
    }
    std::string host;
    if (options.from_line)
      host =
          import_story_host(page.final_url.empty() ? page.url : page.final_url);
    c.article.body = import_story_body(story, host, c.from_line);
  }
}
