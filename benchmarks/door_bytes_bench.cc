// Bytes on the caller's line and time per operation for the screens the
// headline browser draws, per terminal dialect, beside the bytes of a plain
// repaint (cursor to the row, then every cell with minimal colour changes).
// Prints figures; not a test.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "door/kit/kit.h"
#include "door/line/line.h"
#include "door/screen/terminal_output.h"
#include "door/screen/window.h"

namespace {

// Passes per dialect. Times are averaged over all of them, while the byte figures come from the
// first pass alone.
constexpr int iterations = 200;

// Gives the same time at each call, so the clock handed to the kit stands still during a run.
int64_t still_clock() { return 1000; }

// A full-screen ANSI main screen: coloured text and shaded bars on every row.
std::string main_screen_art() {
  std::string art = "\x1b[2J\x1b[1;1H";
  const char* colours[] = {"\x1b[0;1;33;44m", "\x1b[0;36;40m", "\x1b[0;37;40m",
                           "\x1b[0;32;40m", "\x1b[1;37;41m"};
  for (int row = 1; row <= 25; ++row) {
    // Row 1 takes colours[1], row 5 wraps round to colours[0].
    art += colours[row % 5];
    if (row % 4 == 0) {
      art += std::string(80, static_cast<char>(0xDC));
    } else {
      char text[96];
      std::snprintf(text, sizeof text,
                    "   Gazette main screen, row %02d: the village news", row);
      art += text;
      // Erases the rest of the row, so the text needs no padding to column 80.
      art += "\x1b[K";
    }
    // A line end after row 25 would scroll the screen and push row 1 off the top.
    if (row < 25) art += "\r\n";
  }
  return art + "\x1b[0m\x1b[20;51H";
}

// Plain repaint of the rectangle's cells as they are on the kit's screen;
// with |put_back|, the cursor and colour then go back to where they are now
// (as a window removal must leave them).
std::size_t plain_repaint(Dialect dialect, int left, int top, int right,
                          int bottom, bool put_back = false) {
  // Gathered row by row with both edges included: 1,1 to 51,23 gives 51 x 23 = 1173 cells. The
  // CellBlock below points into this vector, which must outlive the repaint.
  std::vector<Cell> cells;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cells.push_back(kit.screen.at(r, c));
  }
  // The writer is given copies of the screen and colour, so working out a figure leaves the kit's
  // own state alone for the next operation.
  ScreenModel copy = kit.screen;
  int16_t colour = kit.current_attribute;
  TerminalWriter out(copy, colour, dialect);
  window_repaint(out, CellBlock{left, top, right, bottom, cells.data()},
                 RepaintPlan::plain);
  if (put_back) {
    out.cursor(kit.screen.cursor_row, kit.screen.cursor_column);
    out.attribute(kit.current_attribute);
  }
  return out.bytes().size();
}

// Cursor home and every cell of the screen with minimal colour changes.
std::size_t plain_full_screen(Dialect dialect) {
  if (dialect == Dialect::ascii) return 0;
  std::string out;
  terminal_cursor(dialect, 1, 1, out);
  // Starting from the colour the caller already has, the first cell is charged only for a real
  // change. No cursor move is added between rows, so the result is 2000 character bytes plus one
  // cursor move and the colour changes.
  int current = kit.current_attribute;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const Cell cell = kit.screen.at(r, c);
      terminal_attribute(dialect, current, cell.attribute, out);
      current = cell.attribute;
      out += static_cast<char>(cell.character);
    }
  }
  return out.size();
}

// Joins the global kit to one end of a socketpair and counts what comes out at the other. As the
// kit is global, only one of these may be alive at a time.
class Line_ {
 public:
  explicit Line_(Dialect dialect) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::exit(1);
    peer_ = fds[0];
    line_ = line_open_fd(fds[1]);
    if (!line_) {
      std::fprintf(stderr, "no line transport\n");
      std::exit(1);
    }
    // A fresh kit, so that no screen or colour is carried over from the dialect measured before.
    // It has to come before the start below, which would otherwise be undone.
    kit = Kit();
    kit_clock = still_clock;
    door_control.time_left = 60;
    door_control.page_pausing = 0;
    door_control.status_page = 8;
    kit_start_for_test(line_.get(), dialect);
  }
  ~Line_() {
    // Takes the line away from the kit first: line_ is destroyed after this body, and the kit
    // would be left pointing at it.
    kit_start_for_test(nullptr, Dialect::ansi);
    close(peer_);
  }
  // Gives the bytes sent since the last call and empties the socket. It must follow each
  // operation, or its bytes are counted with the next one.
  std::size_t take() {
    line_->drain(2000);
    std::size_t total = 0;
    char buffer[8192];
    for (;;) {
      const ssize_t n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
      // With MSG_DONTWAIT an empty socket gives -1 at once, which ends the count instead of
      // blocking.
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  }

 private:
  int peer_ = -1;
  std::unique_ptr<Line> line_;
};

// Takes the row before the column, whereas plain_repaint takes the left column before the top row.
void print_at(int fore, int back, int row, int column, const char* text) {
  door_set_cursor(row, column);
  door_set_colour(fore, back);
  door_display_string(text);
}

struct Figures {
  std::size_t bytes = 0;
  // A running sum until the end of measure, which turns it into a mean per pass.
  double micros = 0;
  std::size_t plain_cells = 0;   // plain repaint of the cells touched
  std::size_t plain_screen = 0;  // plain repaint of the whole screen
};

const char* headlines[] = {
    "Council votes to mend the old mill bridge",
    "Harvest fair draws record crowds",
    "School roof repaired before winter",
    "New bus timetable from Monday",
    "Lost dog found safe on Ridge Road",
    "Library extends opening hours",
    "Flood warning lifted for the valley",
};

// The values index both the figures and op_names, so the two lists must keep the same order;
// op_count stays last as their size.
enum Op {
  draw_windows,
  page_of_headlines,
  line_move,
  region_scroll,
  remove_windows,
  op_count
};
const char* op_names[op_count] = {
    "draw the two browser windows", "a page of 21 headlines",
    "line move (two marker writes)", "region scroll 2,2,50,22 by 1",
    "remove both windows"};

using Clock = std::chrono::steady_clock;

// Runs the operations in a fixed order, each on the screen the one before left. |figures| needs
// op_count entries starting at zero, since times are added to them.
void measure(Dialect dialect, Figures* figures) {
  Line_ line(dialect);
  if (!door_send_file("bench_main.ans")) {
    std::fprintf(stderr, "cannot show the main screen file\n");
    std::exit(1);
  }
  // Discards the main screen's bytes, which would otherwise be charged to drawing the windows.
  line.take();
  for (int i = 0; i < iterations; ++i) {
    // Only |body| is timed; draining the line and working out the plain figures happen after the
    // clock has stopped.
    auto timed = [&](Op op, auto body) {
      const auto start = Clock::now();
      body();
      const auto end = Clock::now();
      figures[op].micros +=
          std::chrono::duration<double, std::micro>(end - start).count();
      const std::size_t bytes = line.take();
      if (i == 0) {
        figures[op].bytes = bytes;
        figures[op].plain_screen = plain_full_screen(dialect);
      }
    };
    DoorWindow* help = nullptr;
    DoorWindow* list = nullptr;
    timed(draw_windows, [&] {
      help = door_window_create(55, 8, 76, 16, "Movement Keys", 0x13, 0x1C,
                                0x1B, 0);
      list = door_window_create(1, 1, 51, 23, "Headlines", 0x17, 0x17, 0x1B, 0);
    });
    // Worked out while the windows are still up, as plain_repaint reads the kit's present screen.
    // The windows share no column (1-51 and 55-76), so no cell is counted twice.
    if (i == 0) {
      figures[draw_windows].plain_cells =
          plain_repaint(dialect, 55, 8, 76, 16) +
          plain_repaint(dialect, 1, 1, 51, 23);
    }
    timed(page_of_headlines, [&] {
      for (int row = 2; row <= 22; ++row) {
        print_at(7, 1, row, 2,
                 "                                                 ");
        door_set_cursor(row, 4);
        // Moves the list on by one each pass, so a row gets a different headline each time: row 2
        // shows headlines[2] in pass 0 and headlines[3] in pass 1. The 7 is the length of
        // headlines.
        door_printf("%s", headlines[(row + i) % 7]);
      }
      print_at(15, 1, 2, 2, "->");
    });
    if (i == 0)
      figures[page_of_headlines].plain_cells =
          plain_repaint(dialect, 2, 2, 50, 22);
    timed(line_move, [&] {
      print_at(7, 1, 2, 2, "  ");
      print_at(15, 1, 3, 2, "->");
    });
    if (i == 0) {
      // Two cells on row 2 and two on row 3, each pair with its own cursor move.
      figures[line_move].plain_cells = plain_repaint(dialect, 2, 2, 3, 2) +
                                       plain_repaint(dialect, 2, 3, 3, 3);
    }
    timed(region_scroll, [&] { door_scroll(2, 2, 50, 22, 1, 0); });
    if (i == 0)
      figures[region_scroll].plain_cells = plain_repaint(dialect, 2, 2, 50, 22);
    // Removed in the reverse order of their creation.
    timed(remove_windows, [&] {
      door_window_remove(list);
      door_window_remove(help);
    });
    if (i == 0) {
      // The cells put back (the main screen), repainted plainly.
      figures[remove_windows].plain_cells =
          plain_repaint(dialect, 55, 8, 76, 16, true) +
          plain_repaint(dialect, 1, 1, 51, 23, true);
    }
  }
  for (int op = 0; op < op_count; ++op) figures[op].micros /= iterations;
}

}  // namespace

int main() {
  // The main screen display file, in a scratch directory.
  char dir[] = "/tmp/gazette-bench-XXXXXX";
  // mkdtemp fills in the X's in place, so |dir| must be a writable array. The working directory
  // moves there because measure opens the file by its bare name.
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  {
    const std::string art = main_screen_art();
    FILE* file = std::fopen("bench_main.ans", "wb");
    if (!file) return 1;
    std::fwrite(art.data(), 1, art.size(), file);
    std::fclose(file);
  }

  Figures ansi[op_count], avatar[op_count], ascii[op_count];
  measure(Dialect::ansi, ansi);
  measure(Dialect::avatar, avatar);
  measure(Dialect::ascii, ascii);

  std::printf(
      "Door output: bytes on the line and time per operation "
      "(%d runs each)\n\n",
      iterations);
  std::printf("%-32s %9s %9s %9s | %10s %10s | %10s %10s | %8s %8s\n",
              "operation", "ANSI", "AVATAR", "ASCII", "plain ANSI", "plain AVT",
              "screen ANSI", "screen AVT", "us ANSI", "us AVT");
  bool avatar_ok = true;
  for (int op = 0; op < op_count; ++op) {
    std::printf(
        "%-32s %9zu %9zu %9zu | %10zu %10zu | %10zu %10zu | %8.1f %8.1f\n",
        op_names[op], ansi[op].bytes, avatar[op].bytes, ascii[op].bytes,
        ansi[op].plain_cells, avatar[op].plain_cells, ansi[op].plain_screen,
        avatar[op].plain_screen, ansi[op].micros, avatar[op].micros);
    // One operation where AVATAR sends as many bytes as ANSI, or more, is enough to turn this
    // false.
    if (avatar[op].bytes >= ansi[op].bytes) avatar_ok = false;
  }
  // Equal counts pass here, unlike in the AVATAR test above.
  const bool removal_ok =
      ansi[remove_windows].bytes <= ansi[remove_windows].plain_cells &&
      avatar[remove_windows].bytes <= avatar[remove_windows].plain_cells;
  std::printf(
      "\nplain ANSI/AVT: cursor to each row of the cells touched, then "
      "every cell with minimal colour changes\n"
      "  (for the removal also the cursor and colour put back)\n"
      "screen ANSI/AVT: cursor home and all 2000 cells the same way\n"
      "ASCII: windows, cursor and scrolling are not available (only "
      "text is sent)\n\n");
  std::printf("removal within a plain repaint of the covered cells: %s\n",
              removal_ok ? "yes" : "NO");
  std::printf("AVATAR below ANSI where it has a compact form: %s\n",
              avatar_ok ? "yes" : "NO");
  // Leaves the directory before deleting it; the file goes first because rmdir takes only an empty
  // directory.
  if (chdir("/") == 0) {
    unlink((std::string(dir) + "/bench_main.ans").c_str());
    rmdir(dir);
  }
  // The two verdicts are only printed: a "NO" does not change the exit status.
  return 0;
}
