// A small HTTP/1.0 server on loopback for the tool's tests: replies set by
// path (any host name that reaches 127.0.0.1), with an ETag and a
// Last-Modified answered 304 when a request names them, a Content-Encoding
// given only to a request that accepts it, redirects and failures, a reply
// that never comes, one the test holds back until it lets it go, one that
// streams without end, and a log of every request (its head, Host and
// User-Agent) and of how many were open at once.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/testlib/testlib.h"

class HttpTestServer {
 public:
  struct Reply {
    std::string status = "200 OK";
    std::string headers;  // "Name: value\r\n" lines
    std::string body;
    std::string etag, last_modified;  // validators, "" for none
    std::string encoding;  // the body's Content-Encoding, "" for none
    bool silent = false;            // never answers
    bool held = false;              // answers once the test lets it
    std::size_t endless_bytes = 0;  // streams this many bytes, no length
    std::size_t declared_bytes = 0;  // promises this many, sends none

    static Reply ok(const std::string& type, const std::string& body) {
      Reply r;
      if (!type.empty()) r.headers = "Content-Type: " + type + "\r\n";
      r.body = body;
      return r;
    }
    // |body| with the validators given ("" sends none): a request naming
    // them (If-None-Match, else If-Modified-Since) gets 304 Not Modified.
    static Reply validated(const std::string& type, const std::string& body,
                           const std::string& etag,
                           const std::string& last_modified) {
      Reply r = ok(type, body);
      r.etag = etag;
      r.last_modified = last_modified;
      return r;
    }
    // |body| as the bytes of |encoding| ("gzip") to a request that accepts
    // it, else 406 Not Acceptable.
    static Reply encoded(const std::string& type, const std::string& body,
                         const std::string& encoding) {
      Reply r = ok(type, body);
      r.headers += "Content-Encoding: " + encoding + "\r\n";
      r.encoding = encoding;
      return r;
    }
    static Reply redirect(const std::string& location,
                          const std::string& status = "301 Moved Permanently") {
      Reply r;
      r.status = status;
      r.headers = "Location: " + location + "\r\n";
      return r;
    }
    // |status| ("500 Internal Server Error") with a short text.
    static Reply failure(const std::string& status,
                         const std::string& body = "failed") {
      Reply r;
      r.status = status;
      r.body = body;
      return r;
    }
    static Reply never() {
      Reply r;
      r.silent = true;
      return r;
    }
    // |reply|, sent once the test has taken the request (take_held) and
    // let it go (release_held).
    static Reply held_back(Reply reply) {
      reply.held = true;
      return reply;
    }
    static Reply endless(const std::string& type, std::size_t bytes) {
      Reply r = ok(type, "");
      r.endless_bytes = bytes;
      return r;
    }
    // A head whose Content-Length says |bytes| and no body.
    static Reply declared(std::size_t bytes) {
      Reply r;
      r.declared_bytes = bytes;
      return r;
    }
  };
  struct Request {
    std::string path;
    std::string host;  // the Host header without its port
    std::string user_agent;
    std::string head;  // the request line and headers, each with its CR LF
    std::chrono::steady_clock::time_point at;  // when it came in
  };

  HttpTestServer() {
    listen_ = listen_on_loopback(16, &port_);
    if (listen_ < 0) ADD_FAILURE() << "test server: cannot listen on loopback";
    if (pipe2(stop_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~HttpTestServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    held_changed_.notify_all();
    (void)!write(stop_[1], "x", 1);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    close(listen_);
    close(stop_[0]);
    close(stop_[1]);
  }
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  void add(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // "http://|host|:PORT|path|"; "localhost" reaches the server too.
  std::string url(const std::string& path,
                  const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }
  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  // The heads of the requests for |path| so far, oldest first.
  std::vector<std::string> heads(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Request& r : log_)
      if (r.path == path) out.push_back(r.head);
    return out;
  }
  int most_at_once() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_open_;
  }
  // Waits for the next request of a held reply to come in whole; false
  // when none came within 20 seconds. That request is answered once
  // release_held is called.
  bool take_held() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!held_changed_.wait_for(lock, std::chrono::seconds(20),
                                [&] { return held_came_ > held_taken_; }))
      return false;
    ++held_taken_;
    return true;
  }
  // Lets the requests taken so far have their answers.
  void release_held() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_released_ = held_taken_;
    }
    held_changed_.notify_all();
  }

 private:
  void accept_loop() {
    for (;;) {
      pollfd p[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
    }
  }
  bool stopping(int fd, int ms) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    poll(p, 2, ms);
    return p[1].revents != 0 || (p[0].revents & (POLLHUP | POLLERR)) != 0;
  }
  bool send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n =
          ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  static std::string header(const std::string& request, const char* name) {
    std::string lowered;
    for (char c : request)
      lowered.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    std::size_t at = lowered.find(std::string("\r\n") + name + ":");
    if (at == std::string::npos) return "";
    at += 3 + std::string(name).size();
    while (at < request.size() && request[at] == ' ') ++at;
    return request.substr(at, request.find("\r\n", at) - at);
  }
  void serve(int fd) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
      if (stopping(fd, 2000)) break;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    Request seen;
    seen.at = std::chrono::steady_clock::now();
    seen.path = request.size() > 4 ? request.substr(4, request.find(' ', 4) - 4)
                                   : std::string();
    seen.host = header(request, "host");
    seen.host = seen.host.substr(0, seen.host.rfind(':'));
    seen.user_agent = header(request, "user-agent");
    seen.head = request.substr(0, request.find("\r\n\r\n") + 2);
    Reply reply = Reply::ok("text/plain", "not here");
    reply.status = "404 Not Found";
    {
      std::unique_lock<std::mutex> lock(mutex_);
      log_.push_back(seen);
      most_open_ = std::max(most_open_, ++open_);
      if (auto it = replies_.find(seen.path); it != replies_.end())
        reply = it->second;
      if (reply.held) {
        int ticket = ++held_came_;
        held_changed_.notify_all();
        held_changed_.wait(
            lock, [&] { return stopped_ || held_released_ >= ticket; });
      }
    }
    std::string validators;
    if (!reply.etag.empty()) validators += "ETag: " + reply.etag + "\r\n";
    if (!reply.last_modified.empty())
      validators += "Last-Modified: " + reply.last_modified + "\r\n";
    std::string none_match = header(request, "if-none-match");
    std::string since = header(request, "if-modified-since");
    bool fresh = (!none_match.empty() && none_match == reply.etag) ||
                 (none_match.empty() && !since.empty() &&
                  since == reply.last_modified);
    if (reply.silent) {
      while (!stopping(fd, 100)) {
      }
    } else if (reply.endless_bytes > 0) {
      send_all(fd, "HTTP/1.0 " + reply.status + "\r\n" + reply.headers +
                       "Connection: close\r\n\r\n");
      std::string block(1 << 16, 'x');
      for (std::size_t sent = 0; sent < reply.endless_bytes && !stopping(fd, 0);
           sent += block.size())
        if (!send_all(fd, block)) break;
    } else if (reply.declared_bytes > 0) {
      send_all(fd, "HTTP/1.0 " + reply.status + "\r\n" + reply.headers +
                       "Content-Length: " +
                       std::to_string(reply.declared_bytes) + "\r\n\r\n");
    } else if (!reply.encoding.empty() &&
               header(request, "accept-encoding").find(reply.encoding) ==
                   std::string::npos) {
      send_all(fd, "HTTP/1.0 406 Not Acceptable\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n");
    } else if (fresh) {
      send_all(fd, "HTTP/1.0 304 Not Modified\r\n" + validators +
                       "Content-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      send_all(fd, "HTTP/1.0 " + reply.status + "\r\n" + reply.headers +
                       validators + "Content-Length: " +
                       std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n\r\n" + reply.body);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --open_;
    }
    close(fd);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<Request> log_;
  int open_ = 0;
  int most_open_ = 0;
  std::condition_variable held_changed_;
  int held_came_ = 0;      // held requests in so far
  int held_taken_ = 0;     // of those, taken by the test
  int held_released_ = 0;  // of those, let go
  bool stopped_ = false;
  int listen_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // joined at the end
};
