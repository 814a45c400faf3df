// Article retrieval: one article's compressed bytes are cut out of the data
// file gazette.dat into a working file and decoded into the article text,
// which the viewer then shows.
#pragma once

#include <cstdint>
#include <cstdio>

// Prepares the article of the current headline; in random mode (|random| 1)
// first draws the current headline at random from the headline list. Returns
// 0. Damaged news files end the door through a fatal report (exit code 1 or
// 2); a stream that is not a .Z stream is reported without ending the door
// and leaves an empty article text. Does nothing when there is no headline.
int fetch_article(int16_t random);

// The decoder's byte source: the next byte of the working copy of the
// article's compressed bytes, or -1 at its end. A read error writes "Read
// error: <reason>" to standard error and ends the program with status 255.
int read_temp_byte();

// Hands the article text left by the last fetch_article to the caller: a
// tracked stream (close it with files_close, which deletes the text), or null
// when no article has been fetched since the last call.
FILE* retrieval_take_story();

// Test seam: makes |file| the stream read_temp_byte reads.
void retrieval_set_temp_for_test(FILE* file);
