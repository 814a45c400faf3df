// How much of a text door_printf shows: text between two backquotes is a
// colour description and takes no cell. Used to keep headlines inside their
// windows, so nothing is written where a removed window cannot restore it.
#pragma once

#include <string>
#include <string_view>

// The cells |text| takes on the screen.
int shown_width(std::string_view text);

// The longest beginning of |text| that takes at most |columns| cells.
std::string fit_columns(std::string_view text, int columns);
