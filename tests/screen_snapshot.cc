// Turns what a caller's ANSI terminal received into the screen it shows: the
// bytes (code page 437, as the door sends them) go through the terminal
// emulator the tests use, and the 80 x 25 screen comes out as text-mode
// memory, one character byte and one PC attribute byte per cell, row by row.
// scripts/screenshots renders that with ansilove.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "tests/testlib/testlib.h"

int main() {
  std::string bytes((std::istreambuf_iterator<char>(std::cin)),
                    std::istreambuf_iterator<char>());
  VtScreen screen(25, 80);
  screen.feed(bytes);
  std::string cells;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      cells += static_cast<char>(screen.character(row, column));
      cells += static_cast<char>(screen.attribute(row, column));
    }
  std::cout.write(cells.data(), static_cast<std::streamsize>(cells.size()));
  return std::cout ? 0 : 1;
}
