// What the command line leaves for the session besides door_control: the
// options it did not know and its notes for the sysop, said once the session
// knows where the sysop reads them (never on the caller's line).
#pragma once

#include <string>
#include <vector>

// The arguments that looked like options ("-" or "/" first) but named none,
// as typed, in order; the scan skipped them. [command_line.cc]
const std::vector<std::string>& command_line_unknown_options();

// Lines for the sysop from the reading of the command line: the unknown
// options in one line ("unknown option ignored: -HANDEL"), an unknown
// -CHARSET. Empty when all was understood.
std::vector<std::string> command_line_notes();

// The -CHARSET argument when it named no character set the door knows
// ("" otherwise).
const std::string& command_line_unknown_charset();
