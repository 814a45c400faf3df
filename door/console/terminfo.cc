// Whether terminfo knows the sysop's terminal, asked without drawing on it
// (term.h's capability macros stay out of the console's own file).
#include "door/console/local_console.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

bool console_terminal_known() {
  const char* term = std::getenv("TERM");
  if (!term || !*term) return false;
  int status = 0;
  // Reads the terminfo entry only; nothing is sent to the terminal.
  TERMINAL* saved = cur_term;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(saved);
    return false;
  }
  del_curterm(cur_term);
  set_curterm(saved);
  return true;
}
