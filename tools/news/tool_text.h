// The news files' code page 437 text as the sysop's terminal shows it: list
// and cat on standard output, the headlines pack and import quote on
// standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// True when |stream| is a terminal whose locale (LC_ALL, LC_CTYPE, LANG)
// says UTF-8.
bool tool_text_utf8_terminal(FILE* stream);

// |cp437| as a UTF-8 terminal shows the door's text: each byte the sign a
// caller's code page 437 screen shows; tab, line feed and carriage return as
// they are.
std::string tool_text_cp437_as_utf8(std::string_view cp437);

// |cp437| for |stream|: as UTF-8 on a UTF-8 terminal, else the bytes as
// they are; for standard error always as UTF-8 once tool_text_notes_in_utf8
// was called.
std::string tool_text_for(FILE* stream, std::string_view cp437);

// Makes the headlines quoted on standard error UTF-8 whatever standard
// error is, for import, whose notes go to cron's mail, the journal and its
// log.
void tool_text_notes_in_utf8();
