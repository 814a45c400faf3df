// The news index gazette.idx and the headline list built from it once at
// start-up: the file's records in reverse order, so the newest article (the
// file's last record) heads the list.
#pragma once

#include <cstdint>
#include <cstdio>

#include "list/list.h"
#include "newsfile/index_record.h"

// The headline list: IndexRecord elements, file order reversed. Null until
// load_index runs.
extern List* headline_list;

// The number of records in the index. Every record of an index is used, also
// beyond 32,767 records, up to index_max_records.
extern int32_t record_count;

// The headline last chosen by the browser or the random pick (or null); the
// article retrieval and the viewer read it.
extern IndexRecord* current_headline;

// Reads "gazette.idx" from the current directory into headline_list and sets
// record_count; returns 0. A missing index ("Cannot open index file
// Gazette.idx") or one whose size cannot be had ("Cannot get number of
// Records!") is a fatal report with exit code 2, and so is an index of more
// than index_max_records records (standard error names its size) before
// anything is allocated for it. An empty index, or bytes of
// a partial record at its end, are no error. A headline without its NUL is
// cut at 80 characters.
int load_index();

// As load_index, from |index|, a tracked stream of gazette.idx opened by the
// caller (null when it could not be opened); closes it. The size is taken
// from the open file, so an index renamed into place meanwhile is not
// mistaken for it.
int index_load_stream(FILE* index);
