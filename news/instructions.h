// The instructions screen: instruct.txt in a plain blue window at the top
// left, until a key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The most of instruct.txt that is read.
constexpr int instructions_max_bytes = 559;

// Shows instruct.txt (its first 559 bytes, colour descriptions obeyed) and
// waits for a key. CR LF line ends reach the screen as stored; a lone LF
// gets a CR in front, so a file written with LF line ends shows the same. A
// window that cannot be opened or a missing file is reported without ending
// the door.
void show_instructions();

// |text| with a CR put in front of each LF that does not follow one, except
// inside colour descriptions (they never show): every line of an
// instructions file then starts in column 1, whether it was written with CR
// LF or LF line ends. Text that has CR LF line ends comes back unchanged.
std::string instructions_line_ends(std::string_view text);

// Cuts |text| into pieces of at most |room| bytes, each written on its own by
// a formatted write, so that no piece ends inside a colour description. A
// description longer than |room| becomes a piece of its first |room| bytes
// (they set its colour) and the rest of it is left out; one that never closes
// hides the rest of the text.
std::vector<std::string_view> instructions_pieces(std::string_view text,
                                                  size_t room);
