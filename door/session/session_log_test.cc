// The session log's line: local date and time, node, the caller's name in
// UTF-8, the event, with no control byte reaching the sysop's terminal.
#include "door/session/session_log.h"

#include <cstdlib>
#include <ctime>

#include "gtest/gtest.h"

namespace {

TEST(SessionLog, LineFormat) {
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t when = 1704067200 + 3600 + 2 * 60 + 3;  // 2024-01-01 01:02:03
  struct Case {
    int node;
    const char* name;  // code page 437
    const char* event;
    const char* line;
  } cases[] = {
      {1, "John Caller", "start: drop file /bbs/DOOR.SYS",
       "2024-01-01 01:02:03 node 1 John Caller: start: drop file /bbs/DOOR.SYS\n"},
      // Code page 437 shown in UTF-8; control bytes (ESC, CR, LF) as blanks.
      {12, "Ren\x82\x1b[2J", "article: caf\xc3\xa9\r\nx",
       "2024-01-01 01:02:03 node 12 Ren\xc3\xa9 [2J: article: caf\xc3\xa9  x\n"},
      {3, "", "end: quit, 0 minutes, exit code 0",
       "2024-01-01 01:02:03 node 3 -: end: quit, 0 minutes, exit code 0\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(session_log_line(when, c.node, c.name, c.event), c.line) << c.name;
  EXPECT_EQ(session_log_text("\x9c\x7f" "5"), "\xc2\xa3 5");  // pound sign
}

}  // namespace
