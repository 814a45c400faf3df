// Loading the news index into the headline list.
#include "news/index.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "news/error_report.h"
#include "news/files.h"

// Records are read one at a time, decoded into a fresh node and linked in at the front of the
// list, so current_headline ends on the last record read.
List* headline_list = nullptr;
int32_t record_count = 0;
IndexRecord* current_headline = nullptr;

int load_index() { return index_load_stream(files_open("gazette.idx", "rb")); }

int index_load_stream(FILE* index) {
  // A report with fatal set to 1 ends the program, so the code below can rely on an open stream.
  if (!index) report_error(2, "Cannot open index file Gazette.idx", 1);
  struct stat info;
  if (fstat(fileno(index), &info) != 0)
    report_error(2, "Cannot get number of Records!", 1);
  // Whole records only: 319 bytes give 3, 92 bytes give 0.
  int64_t records = int64_t(info.st_size) / index_record_size;
  if (records > INT32_MAX) records = INT32_MAX;
  headline_list = list_create();
  record_count = 0;
  for (int64_t i = 0; i < records; ++i) {
    unsigned char bytes[index_record_size];
    // A file cut short since its size was taken ends the list there.
    if (std::fread(bytes, 1, sizeof bytes, index) != sizeof bytes) break;
    current_headline =
        static_cast<IndexRecord*>(list_alloc_node(sizeof(IndexRecord)));
    index_record_decode(std::span<const unsigned char, index_record_size>(bytes),
                        current_headline);
    list_insert_after(headline_list, current_headline,
                      list_front(headline_list));
    // Counted per linked node, so a short read still leaves the count equal to the list's length.
    ++record_count;
  }
  files_close(&index);
  return 0;
}
