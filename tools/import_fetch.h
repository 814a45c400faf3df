// Feeds fetched over http and https with libcurl: time limits, a size cap,
// a few redirects, and an error text for each way a fetch fails.
// [import_fetch.cc]
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct FetchLimits {
  int timeout_seconds = 30;  // the whole fetch; connecting gets at most 10 s
  std::size_t largest = 10u << 20;
  long redirects = 5;
};

// True for an "http://" or "https://" address (any case).
bool import_is_url(std::string_view feed);

// Fetches |url| into |body|. False with |err| ("cannot resolve host ...",
// "cannot connect ...", "timed out after 2 s", "HTTP status 404",
// "larger than 10 MiB", "more than 5 redirects", ...) on any failure,
// including an HTTP status of 400 or more.
bool import_fetch(const std::string& url, const FetchLimits& limits,
                  std::string* body, std::string* err);
