// Fetching over http and https with libcurl, politely: a User-Agent naming
// the tool, compressed transfer, conditional requests, a few redirects and
// never to another scheme, time limits, a size cap, and an error text for
// each way a fetch fails. Feeds and anything else import reads from the
// web go through import_fetch. [import_fetch.cc]
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct FetchLimits {
  int timeout_seconds = 30;  // the whole fetch; connecting gets at most 10 s
  std::size_t largest = 10u << 20;
  long redirects = 5;
};

// What a fetch asks for besides the address. With |etag| or
// |last_modified| (from an earlier answer's ETag and Last-Modified) the
// request is conditional (If-None-Match, If-Modified-Since), and the server
// may answer 304 Not Modified.
struct FetchRequest {
  std::string etag;
  std::string last_modified;
  std::string accept;  // the Accept header; "" sends libcurl's "*/*"
  // False: a redirect is not followed but given back in |redirect|, for a
  // caller that spaces its requests to a host (each hop is one).
  bool follow_redirects = true;
};

// What came back.
struct FetchResult {
  std::string body;           // decoded (gzip, deflate) when sent compressed
  bool not_modified = false;  // 304 to a conditional request; |body| empty
  std::string etag;           // the answer's ETag, "" when none
  std::string last_modified;  // the answer's Last-Modified, "" when none
  std::string content_type;   // "" when none
  std::string url;            // where the body came from, after redirects
  std::string redirect;       // a redirect not followed: the absolute address
};

// The User-Agent every fetch sends: "gazette-tool/VERSION".
extern const char* const import_user_agent;

// The Accept header for feeds: RSS, Atom and JSON Feed first.
extern const char* const import_feed_accept;

// True for an "http://" or "https://" address (any case).
bool import_is_url(std::string_view feed);

// Fetches |url| as |request| asks. Redirects are followed up to
// |limits|.redirects and only to http and https. False with |err| ("cannot
// resolve host ...", "cannot connect ...", "timed out after 2 s", "HTTP
// status 404", "larger than 10 MiB", "more than 5 redirects", "only http
// and https addresses are fetched ...") on any failure, including an HTTP
// status of 400 or more and a 304 to a request that was not conditional.
bool import_fetch(const std::string& url, const FetchLimits& limits,
                  const FetchRequest& request, FetchResult* result,
                  std::string* err);

// The same without conditions: the body alone.
bool import_fetch(const std::string& url, const FetchLimits& limits,
                  std::string* body, std::string* err);
