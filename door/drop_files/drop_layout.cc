// Drop-file lines and the table-driven reading and writing of line layouts.
#include "door/drop_files/drop_layout.h"

#include <cstdio>

#include "door/drop_files/text_fields.h"

namespace {

// Room of a kept line, its line end included.
constexpr std::size_t kept_room = 79;
// Used when a rule leaves its room at 0: 253 characters of text, plus one counted for the line
// end.
constexpr std::size_t default_room = 254;

std::string kept_text(const LineRule& rule, std::string_view text) {
  switch (rule.keep) {
    case Keep::as_read:
      return std::string(drop_line_cut(text, kept_room));
    case Keep::number:
      // A line that holds no number ("x1") is the host's own business.
      if (!reads_as_number(text))
        return std::string(drop_line_cut(text, kept_room));
      return drop_number(parse_decimal(text));
    case Keep::text: {
      std::string_view cut = rule.chars ? text.substr(0, rule.chars) : text;
      std::string out =
          (rule.flags & line_proper) ? proper_cased(cut) : std::string(cut);
      return (rule.flags & line_upper) ? upper_cased(out) : out;
    }
    case Keep::first_char:
      return std::string(text.substr(0, 1));
    case Keep::t_flag:
      return !text.empty() && ascii_upper(text[0]) == 'T' ? "TRUE" : "FALSE";
    case Keep::y_flag:
      return !text.empty() && ascii_upper(text[0]) == 'Y' ? "Y" : "N";
    case Keep::field:
      break;
  }
  return "";
}

bool all_digits(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The write-back of field line |number|: a number the line never held (it
// read "x1" as 0) goes back as the line was, unless the session changed it.
std::string field_text(const DropLayout& layout, int number,
                       const DoorControl& control, const DropState& state) {
  std::string text = layout.write_field(number, control, state);
  const std::string& as_read = state.kept[std::size_t(number)];
  if (all_digits(text) && !reads_as_number(as_read) &&
      text == layout.write_field(number, state.as_read, state))
    return as_read;
  return text;
}

}  // namespace

std::vector<std::string_view> drop_split_lines(std::string_view bytes,
                                               std::string* line_end) {
  line_end->assign(1, '\n');
  bool style_known = false;
  // Cut before any splitting, so a line end after the Ctrl-Z can neither add a line nor decide the
  // line end style.
  if (std::size_t eof = bytes.find('\x1a'); eof != std::string_view::npos) {
    bytes = bytes.substr(0, eof);
  }
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    // The pieces are views into |bytes|, so the caller's buffer must outlive them. Without a NUL,
    // find gives npos and the whole line is kept.
    lines.push_back(line.substr(0, line.find('\0')));
    if (end == bytes.size()) break;
    // CR LF must count as one end, or each such line would be followed by a false empty one. In
    // "a\r\n\r\nb" the first end is at 1 with length 2, so the next line starts at 3 and is truly
    // empty.
    std::size_t length =
        bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n'
            ? 2
            : 1;
    if (!style_known) {
      *line_end = std::string(bytes.substr(end, length));
      style_known = true;
    }
    pos = end + length;
  }
  return lines;
}

std::string_view drop_line_cut(std::string_view line, std::size_t room) {
  // With room 0, room - 1 would wrap to a huge count and return the whole line.
  return room == 0 ? std::string_view() : line.substr(0, room - 1);
}

bool drop_layout_read(const DropLayout& layout,
                      std::vector<std::string_view> lines, DoorControl* control,
                      DropState* state, std::string* err) {
  // A line the layout wants without commas gives way to the next one; the
  // lines passed over are kept for the write-back, in their places.
  std::vector<std::string_view> kept_lines;
  kept_lines.reserve(lines.size());
  state->passed_over.assign(1, {});
  std::vector<std::string> pending;
  for (std::string_view line : lines) {
    std::size_t i = kept_lines.size();
    if (i < layout.rules.size() && (layout.rules[i].flags & line_no_commas) &&
        line.find(',') != std::string_view::npos) {
      pending.emplace_back(line);
      continue;
    }
    kept_lines.push_back(line);
    state->passed_over.push_back(std::move(pending));
    pending.clear();
  }
  state->passed_over.push_back(std::move(pending));  // after the last line
  lines.swap(kept_lines);
  if (lines.size() < std::size_t(layout.required)) {
    char text[80];
    std::snprintf(text, sizeof text, "line %zu is missing (%d are needed)",
                  lines.size() + 1, layout.required);
    *err = text;
    return false;
  }
  state->kept.assign(lines.size() + 1, std::string());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int number = int(i) + 1;
    if (i >= layout.rules.size()) {
      state->kept[i + 1] = std::string(lines[i]);  // beyond the layout: whole
      continue;
    }
    const LineRule& rule = layout.rules[i];
    std::string_view text =
        drop_line_cut(lines[i], rule.room ? rule.room : default_room);
    if (rule.keep == Keep::field) {
      state->kept[i + 1] = std::string(drop_line_cut(text, kept_room));
      layout.read_field(number, text, control, state);
    } else {
      state->kept[i + 1] = kept_text(rule, text);
    }
  }
  return true;
}

std::string drop_layout_write(const DropLayout& layout,
                              const DoorControl& control,
                              const DropState& state) {
  std::string out;
  auto put_passed_over = [&](std::size_t n) {
    if (n >= state.passed_over.size()) return;
    for (const std::string& line : state.passed_over[n])
      out += line + state.line_end;
  };
  for (std::size_t n = 1; n < state.kept.size(); ++n) {
    put_passed_over(n);
    if (n <= layout.rules.size() && layout.rules[n - 1].keep == Keep::field) {
      out += field_text(layout, int(n), control, state);
    } else {
      out += state.kept[n];
    }
    out += state.line_end;
  }
  put_passed_over(state.kept.size());
  return out;
}

DropTimeLine drop_bad_time_line;

void drop_note_time_line(int number, std::string_view text) {
  if (reads_as_number(text) && parse_decimal(text) >= 0) return;
  drop_bad_time_line = DropTimeLine{number, std::string(text.substr(0, 40))};
}

std::string drop_number(int64_t value) {
  // The longest value, the lowest int64_t, takes 20 characters and the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}
