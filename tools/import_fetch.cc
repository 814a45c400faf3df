// Fetching feeds with libcurl.
#include "tools/import_fetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace {

// Downloads one address into the caller's string through a libcurl easy handle. import_fetch makes
// a fresh handle per call and points it at a Sink on its own stack; during the transfer libcurl
// passes received bytes to sink_write, which appends them or stops once the cap would be passed.
// Afterwards the result code, the HTTP status and the Sink's flag together decide between success
// and an error text.
struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Sink {
  std::string* body;
  std::size_t largest;
  // libcurl reports a refused write with one code whatever the cause, so this flag is what lets
  // import_fetch name the size as the reason.
  bool too_large = false;
};

size_t sink_write(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  // Checked before appending, so the body does not grow past the cap; exactly |largest| bytes
  // still pass. libcurl has already decompressed the data here, so the cap counts unpacked bytes.
  if (sink->body->size() + n > sink->largest) {
    sink->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

// Folds |s| but not |prefix|, which must therefore be given in lower case.
bool starts_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool import_is_url(std::string_view feed) {
  return starts_nocase(feed, "http://") || starts_nocase(feed, "https://");
}

bool import_fetch(const std::string& url, const FetchLimits& limits,
                  std::string* body, std::string* err) {
  // Runs once, on the first call; a failure is remembered and refuses later fetches too.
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
  body->clear();
  Sink sink{body, limits.largest};
  char curl_error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  // libcurl takes a timeout of 0 as no limit, hence the fallback. With 5 connecting may also take
  // 5 s, with 60 it gets 10.
  long timeout = limits.timeout_seconds > 0 ? limits.timeout_seconds : 30;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.redirects);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout < 10 ? timeout : 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Acts on a declared length before the body arrives; sink_write covers answers that declare
  // none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(limits.largest));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // gzip and deflate
  curl_easy_setopt(c, CURLOPT_USERAGENT, "gazette-tool import");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curl_error);
  CURLcode result = curl_easy_perform(c);

  const char* detail =
      curl_error[0] != '\0' ? curl_error : curl_easy_strerror(result);
  char text[CURL_ERROR_SIZE + 128];
  long mib = static_cast<long>(limits.largest >> 20);
  switch (result) {
    case CURLE_OK: {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      // To libcurl a 404 is a completed transfer, so the status needs its own check.
      if (status >= 400) {
        snprintf(text, sizeof text, "HTTP status %ld", status);
        *err = text;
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
  body->clear();
  return false;
}
