// Loading the news index into the headline list.
#include "news/index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "door/door.h"
#include "news/error_report.h"
#include "news/files.h"
#include "os/fd.h"

// Records are read one at a time, decoded into a fresh node and linked in at the front of the
// list, so current_headline ends on the last record read.
List* headline_list = nullptr;
int32_t record_count = 0;
IndexRecord* current_headline = nullptr;

int load_index() { return index_load_stream(files_open("gazette.idx", "rb")); }

namespace {

// The index is read a block of whole records at a time: one read for
// several hundred headlines instead of a trip through the stream's small
// buffer for each.
constexpr std::size_t block_records = 704;  // 65,472 bytes
unsigned char block[block_records * index_record_size];

// Control bytes in a headline (ESC, BEL, CR, ...: 0x01-0x1F and 0x7F) would
// act on the caller's terminal; pack and import never store them, so only
// a crafted index has them. Each is shown as a blank.
void blank_controls(IndexRecord* record) {
  for (char& c : record->headline) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) break;
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
}

}  // namespace

int index_load_stream(FILE* index) {
  if (!index) report_error(error_file, "Cannot open index file Gazette.idx", 1);
  struct stat info;
  if (fstat(fileno(index), &info) != 0)
    report_error(error_file, "Cannot get number of Records!", 1);
  int64_t records = int64_t(index_record_count(uint64_t(info.st_size)));
  if (records > index_max_records) {
    char note[200];
    std::snprintf(
        note, sizeof note,
        "%s in %s holds %lld records (%lld bytes), more than the "
        "%lld the door lists",
        files_find("gazette.idx").c_str(), os_current_directory().c_str(),
        static_cast<long long>(records), static_cast<long long>(info.st_size),
        static_cast<long long>(index_max_records));
    door_sysop_failure(note);
    report_error(error_file, "Cannot get number of Records!", 1);
  }
  headline_list = list_create();
  record_count = 0;
  while (record_count < records) {
    std::size_t wanted = std::size_t(
        std::min<int64_t>(records - record_count, block_records));
    // A file cut short since its size was taken ends the list at its last
    // whole record.
    std::size_t got = std::fread(block, index_record_size, wanted, index);
    for (std::size_t i = 0; i < got; ++i) {
      current_headline =
          static_cast<IndexRecord*>(list_alloc_node(sizeof(IndexRecord)));
      index_record_decode(std::span<const unsigned char, index_record_size>(
                              block + i * index_record_size, index_record_size),
                          current_headline);
      blank_controls(current_headline);
      list_insert_after(headline_list, current_headline,
                        list_front(headline_list));
    }
    record_count += int32_t(got);
    if (got < wanted) break;
  }
  files_close(&index);
  return 0;
}
