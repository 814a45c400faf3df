// Fetching with libcurl.
#include "tools/import/import_fetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#ifndef GAZETTE_VERSION
#error "GAZETTE_VERSION names the version the User-Agent sends"
#endif

// The literals are joined at compile time, so GAZETTE_VERSION must be defined as a quoted string.
const char* const import_user_agent = "gazette-tool/" GAZETTE_VERSION;
// Types without a q value count as 1 and are preferred; the closing wildcard still lets a server
// answer that labels its feed otherwise.
const char* const import_feed_accept =
    "application/rss+xml, application/atom+xml, application/feed+json, "
    "application/rdf+xml;q=0.9, application/xml;q=0.8, text/xml;q=0.8, "
    "application/json;q=0.8, */*;q=0.5";

namespace {

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
// Frees the whole chain from its head, so just one owner may hold the head.
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// |body| is borrowed from the caller's FetchResult, and |too_large| tells the size cap from other
// write errors afterwards.
struct Sink {
  std::string* body;
  std::size_t largest;
  bool too_large = false;
};

// Counts the bytes after decompression, so a small compressed answer that unpacks to a huge one is
// stopped too, as is one that announces no length. A piece that would pass the cap is refused
// whole: with a cap of 10 and 8 bytes held, 2 more are taken but 3 are not.
size_t sink_write(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->body->size() + n > sink->largest) {
    sink->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

// Only |s| is lowered, so |prefix| must be given in lower case. Only ASCII letters are folded,
// whatever the locale.
bool starts_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Headers of the last answer (a redirect's own are forgotten when the next
// status line comes).
size_t header_line(char* data, size_t size, size_t count, void* user) {
  // libcurl passes the line without a terminating null, hence the view with its length. Every path
  // returns the full count, because libcurl takes any other number as an error and ends the
  // transfer.
  FetchResult* result = static_cast<FetchResult*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (starts_nocase(line, "http/")) {
    result->etag.clear();
    result->last_modified.clear();
    result->content_type.clear();
    return size * count;
  }
  // |name| includes the colon, so a longer header name that merely starts the same does not match.
  // A header sent twice leaves its last value. The quotes of an ETag are kept, as If-None-Match
  // has to send them back.
  auto value = [&line](std::string_view name, std::string* out) {
    if (!starts_nocase(line, name)) return;
    std::string_view v = line.substr(name.size());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
      v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
      v.remove_suffix(1);
    out->assign(v);
  };
  value("etag:", &result->etag);
  value("last-modified:", &result->last_modified);
  value("content-type:", &result->content_type);
  return size * count;
}

}  // namespace

bool import_is_url(std::string_view feed) {
  return starts_nocase(feed, "http://") || starts_nocase(feed, "https://");
}

bool import_fetch(const std::string& url, const FetchLimits& limits,
                  const FetchRequest& request, FetchResult* result,
                  std::string* err) {
  *result = FetchResult{};
  // Runs once for the process, at the first fetch; a failure is remembered and not tried again.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
  if (!initialised) {
    *err = "cannot start libcurl";
    return false;
  }
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (curl == nullptr) {
    *err = "cannot start libcurl";
    return false;
  }
  // Header values come from our own state file or an earlier answer; a
  // line break in one would start a header of its own, so it is dropped.
  auto header = [](const char* name, const std::string& value) {
    std::string line = std::string(name) + ": ";
    for (char c : value)
      if (c != '\r' && c != '\n') line += c;
    return line;
  };
  std::unique_ptr<curl_slist, ListFree> headers;
  auto add_header = [&headers](const std::string& line) {
    // Appending to a list that is not empty returns the same head, so the old pointer must be
    // released before reset, which would otherwise free the list it was just given. On failure the
    // result is null and the old list stays owned as it was.
    curl_slist* list = curl_slist_append(headers.get(), line.c_str());
    if (list != nullptr) {
      (void)headers.release();
      headers.reset(list);
    }
  };
  bool conditional = !request.etag.empty() || !request.last_modified.empty();
  if (!request.etag.empty()) add_header(header("If-None-Match", request.etag));
  if (!request.last_modified.empty())
    add_header(header("If-Modified-Since", request.last_modified));
  if (!request.accept.empty()) add_header(header("Accept", request.accept));

  // The answer is written straight into |result|, which is why the failure paths below clear the
  // body.
  Sink sink{&result->body, limits.largest};
  char curl_error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  // Zero or less becomes 30 seconds, since libcurl reads a timeout of 0 as no limit at all.
  long timeout = limits.timeout_seconds > 0 ? limits.timeout_seconds : 30;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The first option covers the address given and the second those redirected to; both are needed
  // to keep out schemes such as file.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION,
                   request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.redirects);
  // Connecting gets the shorter of the two limits: 4 of 4 seconds, but 10 of 30.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout < 10 ? timeout : 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Ends the fetch early when the server announces too large a size; sink_write catches the rest.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(limits.largest));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // all libcurl decodes
  curl_easy_setopt(c, CURLOPT_USERAGENT, import_user_agent);
  // libcurl does not copy the list, so |headers| must outlive the transfer.
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, result);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curl_error);
  // An HTTP error status is still CURLE_OK here, because the transfer itself worked; the status is
  // judged in that case below.
  CURLcode code = curl_easy_perform(c);

  // libcurl does not fill the buffer for every error, so the general text for the code stands in.
  const char* detail =
      curl_error[0] != '\0' ? curl_error : curl_easy_strerror(code);
  char text[CURL_ERROR_SIZE + 128];
  long mib = static_cast<long>(limits.largest >> 20);
  switch (code) {
    case CURLE_OK: {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      char* effective = nullptr;
      if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) ==
              CURLE_OK &&
          effective != nullptr)
        result->url = effective;
      char* location = nullptr;
      // 304 lies in the range but is no redirect. A 3xx answer without an address to go to is
      // judged by the checks that follow.
      if (!request.follow_redirects && status >= 300 && status < 400 &&
          status != 304 &&
          curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
          location != nullptr) {
        result->redirect = location;
        result->body.clear();
        return true;
      }
      // Not modified is a success only when validators were sent. Otherwise the caller has no
      // earlier copy to fall back on, and the 304 is reported as an error below.
      if (status == 304 && conditional) {
        result->not_modified = true;
        result->body.clear();
        return true;
      }
      if (status >= 400 || status == 304) {
        snprintf(text, sizeof text, "HTTP status %ld", status);
        *err = text;
        result->body.clear();
        return false;
      }
      return true;
    }
    case CURLE_COULDNT_RESOLVE_HOST:
      snprintf(text, sizeof text, "cannot resolve host (%s)", detail);
      break;
    case CURLE_COULDNT_CONNECT:
      snprintf(text, sizeof text, "cannot connect (%s)", detail);
      break;
    case CURLE_OPERATION_TIMEDOUT:
      snprintf(text, sizeof text, "timed out after %ld s", timeout);
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      snprintf(text, sizeof text, "more than %ld redirects", limits.redirects);
      break;
    case CURLE_FILESIZE_EXCEEDED:
      snprintf(text, sizeof text, "larger than %ld MiB", mib);
      break;
    // sink_write returning 0 ends up here, and its flag picks the message about size.
    case CURLE_WRITE_ERROR:
      if (sink.too_large)
        snprintf(text, sizeof text, "larger than %ld MiB", mib);
      else
        snprintf(text, sizeof text, "%s", detail);
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      snprintf(text, sizeof text,
               "only http and https addresses are fetched (%s)", detail);
      break;
    default:
      snprintf(text, sizeof text, "%s", detail);
      break;
  }
  *err = text;
  // A transfer that broke off may have left part of a body, which must not pass for a whole one.
  result->body.clear();
  return false;
}

bool import_fetch(const std::string& url, const FetchLimits& limits,
                  std::string* body, std::string* err) {
  // The local result keeps |body| untouched when the fetch fails.
  FetchResult result;
  if (!import_fetch(url, limits, FetchRequest{}, &result, err)) return false;
  *body = std::move(result.body);
  return true;
}
