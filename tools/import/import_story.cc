// Whole stories for feed items: polite fetching of the linked pages, the
// test that a page's story is the item's, and the body made of it.
#include "tools/import/import_story.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tools/import/import_text.h"
#include "tools/news/tool_files.h"

namespace {

using Clock = std::chrono::steady_clock;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Words of four letters and more, lower case; bytes beyond ASCII count as
// letters (they are parts of UTF-8 letters).
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto end_word = [&] {
    if (word.size() >= 4) words.push_back(word);
    word.clear();
  };
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || u >= 0x80)
      word.push_back(lower(c));
    else
      end_word();
  }
  end_word();
  return words;
}

// How many of |words|' stems (their first five bytes) |stems| holds, of
// how many.
struct Found {
  std::size_t found = 0, of = 0;
  // With nothing to look for, 0 * 5 >= 0 * 3 would hold, so |of| must be above zero. Whole numbers
  // keep the test exact: 3 of 5 passes (15 >= 15), 1 of 2 does not (5 < 6).
  bool enough() const { return of > 0 && found * 5 >= of * 3; }
};

// A set counts a stem once: "council" and "councillors" both become "counc" and add one to |of|.
// Four-letter words stay as they are.
Found stems_found(const std::vector<std::string>& words,
                  const std::set<std::string>& stems) {
  std::set<std::string> wanted;
  for (const std::string& w : words) wanted.insert(w.substr(0, 5));
  Found f;
  f.of = wanted.size();
  for (const std::string& w : wanted) f.found += stems.count(w);
  return f;
}

// Turns for the hosts: when each may be asked next.
class HostTurns {
 public:
  explicit HostTurns(int spacing_ms) : spacing_(spacing_ms) {}
  // The earliest moment |host| may be asked at, booked.
  Clock::time_point book(const std::string& host, Clock::time_point now) {
    // A host not seen before starts at the clock's epoch, so its first request goes out at |now|.
    // Three bookings made together at 0 ms with a spacing of 1000 get 0, 1000 and 2000. The class
    // has no lock of its own; callers hold the mutex.
    Clock::time_point& next = next_[host];
    Clock::time_point at = std::max(now, next);
    next = at + spacing_;
    return at;
  }
  Clock::time_point free_at(const std::string& host) const {
    auto it = next_.find(host);
    return it == next_.end() ? Clock::time_point() : it->second;
  }

 private:
  std::chrono::milliseconds spacing_;
  std::map<std::string, Clock::time_point> next_;
};

}  // namespace

void import_story_fetch_all(std::vector<StoryPage>* pages,
                            const FetchLimits& limits, std::size_t threads,
                            int spacing_ms) {
  threads = std::clamp<std::size_t>(threads, 1, 8);
  // With no pages this becomes 0: no thread is started, and the call to work() below returns at
  // once.
  threads = std::min(threads, pages->size());
  std::mutex mutex;
  HostTurns turns(spacing_ms);
  std::vector<bool> taken(pages->size(), false);
  std::vector<std::string> hosts;
  for (const StoryPage& p : *pages) hosts.push_back(import_story_host(p.url));

  // Each worker takes the page whose host is free the soonest (the first
  // such in order), waits for its turn, and fetches it.
  auto work = [&] {
    for (;;) {
      std::size_t pick = pages->size();
      Clock::time_point at;
      {
        // Choosing, marking and booking happen under one lock, or two workers could take the same
        // page or the same turn.
        std::lock_guard<std::mutex> lock(mutex);
        Clock::time_point soonest = Clock::time_point::max();
        for (std::size_t i = 0; i < pages->size(); ++i) {
          if (taken[i]) continue;
          Clock::time_point free = turns.free_at(hosts[i]);
          // Strictly less, so that among hosts free at the same moment the page earliest in the
          // list wins.
          if (free < soonest) {
            soonest = free;
            pick = i;
          }
        }
        if (pick == pages->size()) return;
        taken[pick] = true;
        at = turns.book(hosts[pick], Clock::now());
      }
      // The sleep and the fetch run without the lock, so other workers can book meanwhile. From
      // here on the page belongs to this worker alone, through |taken|.
      std::this_thread::sleep_until(at);
      StoryPage& page = (*pages)[pick];
      FetchRequest request;
      request.accept = "text/html, application/xhtml+xml;q=0.9, */*;q=0.1";
      request.follow_redirects = false;  // each hop waits for its turn
      FetchResult result;
      std::string url = page.url;
      for (long hop = 0;; ++hop) {
        page.ok = import_fetch(url, limits, request, &result, &page.error);
        if (!page.ok || result.redirect.empty()) break;
        // A redirect is a successful fetch but not the page, so |ok| is taken back; the two breaks
        // below must leave it false.
        page.ok = false;
        // |hop| counts redirects already followed: with a limit of 2, hops 0, 1 and 2 are fetched
        // and a third redirect is the error.
        if (hop == limits.redirects) {
          page.error = tool_format("more than %ld redirects", limits.redirects);
          break;
        }
        if (!import_is_url(result.redirect)) {
          page.error = "only http and https addresses are fetched (a "
                       "redirect to " + result.redirect + ")";
          break;
        }
        url = result.redirect;
        {
          std::lock_guard<std::mutex> lock(mutex);
          // The new address may be on another host, so the turn is booked by its own host. A hop
          // on the same host waits the full spacing too.
          at = turns.book(import_story_host(url), Clock::now());
        }
        std::this_thread::sleep_until(at);
      }
      if (page.ok) {
        page.html = std::move(result.body);
        page.content_type = std::move(result.content_type);
        page.final_url = std::move(result.url);
      }
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work);
  work();
  // The workers use this function's locals by reference, so they must end before it returns.
  for (std::thread& t : workers) t.join();
}

std::string import_story_host(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  std::string_view rest = url.substr(scheme + 3);
  // The path goes first, so that an @ or a colon in it is not taken for a login or a port.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() == '[') {  // [v6 address]:port
    // An address with no closing bracket gives npos + 1, which is 0, and so an empty host.
    rest = rest.substr(0, rest.find(']') + 1);
  } else if (std::size_t colon = rest.find(':');
             colon != std::string_view::npos) {
    rest = rest.substr(0, colon);
  }
  std::string host;
  for (char c : rest) host.push_back(lower(c));
  return host;
}

std::string import_story_fault(std::string_view story,
                               std::string_view description,
                               std::string_view headline) {
  if (story.empty()) return "nothing on the page reads as a story";
  // The 200 bytes decide for descriptions under 400 bytes, the half above that: 380 bytes need a
  // story of 580, 600 bytes need one of 900.
  if (story.size() < description.size() + 200 ||
      story.size() * 2 < description.size() * 3)
    return tool_format(
        "%zu bytes, the item's own text %zu: not half as long "
        "again and 200 bytes longer",
        story.size(), description.size());
  std::set<std::string> stems;
  for (const std::string& w : words_of(story)) {
    // Both lengths are kept so that a four-letter word finds its longer forms: "vote" in the
    // headline matches "voted" in the story.
    stems.insert(w.substr(0, 4));
    stems.insert(w.substr(0, 5));
  }
  Found text = stems_found(words_of(description), stems);
  Found title = stems_found(words_of(headline), stems);
  if (text.enough() || title.enough()) return "";
  return tool_format(
      "it holds %zu of the %zu words of the item's text and "
      "%zu of the %zu of its title, not three in five",
      text.found, text.of, title.found, title.of);
}

bool import_story_is_whole(std::string_view story, std::string_view description,
                           std::string_view headline) {
  return import_story_fault(story, description, headline).empty();
}

std::string import_story_body(std::string_view story, std::string_view host,
                              std::string_view first_line) {
  std::string from;
  if (!host.empty()) from = import_body("From " + std::string(host), "");
  // Room as import_body leaves it, less the opening and closing lines.
  const std::size_t room = import_longest_text - 1000 - from.size() -
                           import_story_shortened.size() - 4 -
                           first_line.size() - 2;
  std::string body;
  bool shortened = false;
  std::size_t at = 0;
  while (at < story.size()) {
    std::size_t end = story.find("\n\n", at);
    if (end == std::string_view::npos) end = story.size();
    // Converted before it is measured, since the room is counted in code page 437 bytes, not in
    // UTF-8 ones.
    std::string paragraph = import_body(story.substr(at, end - at), "");
    at = end + 2;
    if (paragraph.empty()) continue;
    if (body.size() + 2 + paragraph.size() > room) {
      shortened = true;
      // A story in one huge paragraph keeps what fits of it, to the end
      // of a line or a sentence.
      std::size_t left = room - std::min(room, body.size() + 2);
      if (left >= 1000) {
        std::size_t cut = paragraph.rfind('\n', left);
        if (cut == std::string::npos) {
          // Searching from left - 1 leaves space for the full stop, which ++cut then takes in
          // without passing |left|.
          cut = paragraph.rfind(". ", left - 1);
          if (cut != std::string::npos) ++cut;
        }
        if (cut == std::string::npos) cut = paragraph.rfind(' ', left);
        if (cut != std::string::npos) {
          if (!body.empty()) body += "\n\n";
          body += paragraph.substr(0, cut);
          while (!body.empty() && (body.back() == ' ' || body.back() == '\n'))
            body.pop_back();
        }
      }
      // Later paragraphs are not tried, even short ones that would fit: the story keeps its
      // beginning without gaps.
      break;
    }
    if (!body.empty()) body += "\n\n";
    body += paragraph;
  }
  if (shortened) {
    if (!body.empty()) body += "\n\n";
    body += import_story_shortened;
  }
  if (!from.empty()) {
    if (!body.empty()) body += "\n\n";
    body += from;
  }
  if (!first_line.empty()) body = std::string(first_line) + "\n\n" + body;
  return body;
}
