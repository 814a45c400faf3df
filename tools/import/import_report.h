// What gazette-tool import tells the sysop: a progress line on a terminal,
// notes and failures on standard error, and the --log file.
#pragma once

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tools/news/tool_files.h"

// Progress on the sysop's terminal; silent under cron.
class ImportProgress {
 public:
  ImportProgress(FILE* err, bool quiet)
      : err_(err), on_(!quiet && isatty(fileno(err)) == 1) {}
  ~ImportProgress() { show(""); }
  void show(const std::string& text) {
    if (!on_) return;
    std::string line = text.substr(0, 78);
    fprintf(err_, "\r%s", line.c_str());
    for (std::size_t n = line.size(); n < shown_; ++n) fputc(' ', err_);
    if (line.size() < shown_) fprintf(err_, "\r%s", line.c_str());
    shown_ = line.size();
    fflush(err_);
  }

 private:
  FILE* err_;
  bool on_;
  std::size_t shown_ = 0;
};

// Standard error, and with --log the log file: failures and the summary go
// to both, each log line after the local date and time in one write(2) on a
// descriptor opened for appending, so that cron jobs can share a log. Under
// --quiet (|quiet|) notes are not shown; problems and failures are. Texts
// are UTF-8 (headlines quoted in them are turned from code page 437 by
// their makers), whatever standard error is.
class ImportReport {
 public:
  ImportReport(FILE* err, bool quiet) : err_(err), quiet_(quiet) {}
  bool open_log(const std::string& path, std::string* why) {
    log_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log_ >= 0) return true;
    *why = tool_system_reason();
    return false;
  }
  ~ImportReport() {
    if (log_ >= 0) close(log_);
  }
  ImportReport(const ImportReport&) = delete;
  ImportReport& operator=(const ImportReport&) = delete;

  // A note on standard error only (none under --quiet): what a run did
  // that the sysop may want to know.
  void note(const std::string& text) {
    if (!quiet_) problem(text);
  }
  // A line on standard error only, also under --quiet: what keeps a run
  // from doing all it should (a file that cannot be written or read).
  void problem(const std::string& text) {
    fprintf(err_, "gazette-tool import: %s\n", text.c_str());
  }
  // A failure or the summary: standard error (unless |quiet|) and the log.
  void logged(const std::string& text, bool quiet = false) {
    if (!quiet) problem(text);
    if (log_ < 0) return;
    char stamp[32] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr)
      strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line =
        std::string(stamp) + " gazette-tool import: " + text + "\n";
    while (write(log_, line.data(), line.size()) < 0 && errno == EINTR) {
    }
  }
  FILE* err() const { return err_; }

 private:
  FILE* err_;
  bool quiet_;
  int log_ = -1;
};
