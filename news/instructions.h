// The instructions screen: instruct.txt in a plain blue window at the top
// left, until a key.
#pragma once

#include <string_view>
#include <vector>

// The most of instruct.txt that is read.
constexpr int instructions_max_bytes = 559;

// Shows instruct.txt (its first 559 bytes, line ends as stored, colour
// descriptions obeyed) and waits for a key. A window that cannot be opened or
// a missing file is reported without ending the door.
void show_instructions();

// Cuts |text| into pieces of at most |room| bytes, each written on its own by
// a formatted write, so that no piece ends inside a colour description. A
// description longer than |room| becomes a piece of its first |room| bytes
// (they set its colour) and the rest of it is left out; one that never closes
// hides the rest of the text.
std::vector<std::string_view> instructions_pieces(std::string_view text,
                                                  size_t room);
