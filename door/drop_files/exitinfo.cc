// EXITINFO.BBS, the RemoteAccess/QuickBBS binary exit record. Its size tells
// the layout; strings are length-prefixed, numbers little-endian.
#include <cstring>

#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"

namespace {

// Where the door's fields lie in one layout.
struct ExitinfoLayout {
  uint8_t info_type;
  // The record is cut to this size before writing. The 902 layout reads up to 902 bytes but gives
  // back at most 644.
  std::size_t write_size;  // bytes put back over the start of the file
  std::size_t attribute;   // bit 3 ANSI, bit 2 page pausing
  std::size_t attribute2;  // bit 1 AVATAR
  std::size_t security;
  std::size_t screen_length;  // 0: not in this layout
  // The choice matters in both directions: a layout with its own word has time_left read and
  // stored directly, while the others have it carried back as an adjustment.
  std::size_t time_left;      // 0: the time-used words at 387/435 instead
  std::size_t rip;            // 0: not in this layout
};

constexpr std::size_t baud_offset = 0;
constexpr std::size_t name_offset = 241;
constexpr std::size_t name_chars = 35;
constexpr std::size_t location_offset = 277;
constexpr std::size_t location_chars = 25;
constexpr std::size_t time_used_offset = 387;   // grows by the adjustment
constexpr std::size_t time_limit_offset = 435;  // shrinks by it

constexpr ExitinfoLayout layout_476 = {
    info_exitinfo_476, 476, 360, 392, 373, 389, 0, 0};
constexpr ExitinfoLayout layout_902 = {
    info_exitinfo_902, 644, 360, 392, 373, 389, 0, 702};
constexpr ExitinfoLayout layout_1493 = {
    info_exitinfo_1493, 1493, 360, 392, 373, 389, 0, 0};
constexpr ExitinfoLayout layout_2363 = {
    info_exitinfo_2363, 2363, 675, 676, 691, 0, 1293, 2276};

// Finds the layout again at exit from the type that exitinfo_read stored. Null for a type that is
// not one of these four.
const ExitinfoLayout* layout_of(uint8_t info_type) {
  for (const ExitinfoLayout* l :
       {&layout_476, &layout_902, &layout_1493, &layout_2363}) {
    if (l->info_type == info_type) return l;
  }
  return nullptr;
}

// Offsets beyond the record read nothing and write nothing.
struct Record {
  // A reference, not a copy: the vector must outlive the Record, and the put methods change it in
  // place.
  std::vector<unsigned char>& bytes;

  unsigned get8(std::size_t at) const {
    return at < bytes.size() ? bytes[at] : 0;
  }
  uint16_t get16(std::size_t at) const {
    // The low byte comes first: 0x60 0x09 reads as 0x0960, which is 2400. A word half outside the
    // record takes 0 for the missing byte.
    return uint16_t(get8(at) | get8(at + 1) << 8);
  }
  void put8(std::size_t at, unsigned value) {
    if (at < bytes.size()) bytes[at] = uint8_t(value);
  }
  // Keeps the low 16 bits, so a negative number is stored in two's complement.
  void put16(std::size_t at, unsigned value) {
    put8(at, value & 0xFF);
    put8(at + 1, (value >> 8) & 0xFF);
  }
  void set_bit(std::size_t at, unsigned bit, bool on) {
    put8(at, on ? get8(at) | bit : get8(at) & ~bit);
  }
  std::string get_string(std::size_t at, std::size_t chars) const {
    std::size_t length = get8(at);
    // A length byte larger than the field would otherwise pull in the bytes of the fields behind
    // it.
    if (length > chars) length = chars;
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += char(get8(at + 1 + i));
    return out.substr(0, out.find('\0'));
  }
  void put_string(std::size_t at, std::size_t chars, const char* text) {
    std::size_t length = strnlen(text, chars);
    put8(at, unsigned(length));
    for (std::size_t i = 0; i < chars; ++i) {
      // The rest of the field is zeroed, so a shorter name leaves no tail of the longer one it
      // replaces.
      put8(at + 1 + i, i < length ? uint8_t(text[i]) : 0);
    }
  }
};

}  // namespace

bool exitinfo_read(std::string_view bytes, DoorControl* control,
                   DropState* state, std::string* err) {
  std::size_t size = bytes.size();
  const ExitinfoLayout* layout;
  std::size_t take;
  // Tested from the largest size down, each test relying on the ones before it. A file longer than
  // its layout is read only up to the layout's size.
  if (size >= 2363) {
    layout = &layout_2363;
    take = 2363;
  } else if (size >= 1493) {
    layout = &layout_1493;
    take = 1493;
  } else if (size >= 477) {
    layout = &layout_902;
    // From 477 to 902 bytes the whole file is taken; from 903 to 1492 the first 902 bytes are.
    take = size < 902 ? size : 902;
  } else if (size >= 452) {
    layout = &layout_476;
    take = size;
  } else {
    *err = "EXITINFO.BBS has " + std::to_string(size) +
           " bytes, at least 452 are needed";
    return false;
  }
  state->info_type = layout->info_type;
  // The write-back starts from this copy, which is how the bytes the door does not interpret
  // survive.
  state->record.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(take));
  Record r{state->record};

  DoorControl& c = *control;
  c.baud_rate = r.get16(baud_offset);
  copy_field(c.user_name, r.get_string(name_offset, name_chars));
  copy_field(c.user_location, r.get_string(location_offset, location_chars));
  c.ansi = (r.get8(layout->attribute) & 0x08) != 0;
  c.page_pausing = (r.get8(layout->attribute) & 0x04) != 0;
  c.security_level = r.get16(layout->security);
  // When the layout lacks the field, the value already in |control| stays. The same holds for
  // time_left and rip below.
  if (layout->screen_length) c.screen_length = r.get16(layout->screen_length);
  c.avatar = (r.get8(layout->attribute2) & 0x02) != 0;
  // The cast brings back the sign: 0xFFFB becomes -5 minutes.
  if (layout->time_left) c.time_left = int16_t(r.get16(layout->time_left));
  // A short file of the 902 layout can end before the rip byte. Reading it would give 0 and switch
  // rip off, so the field is left alone instead.
  if (layout->rip && layout->rip < take) c.rip = r.get8(layout->rip) != 0;
  return true;
}

// Builds the bytes to put over the start of the file. |state|.as_read must hold the control as it
// was right after the reading; exitinfo_read does not fill it, and the comparisons below depend on
// it.
std::vector<unsigned char> exitinfo_write(const DoorControl& control,
                                          const DropState& state,
                                          int elapsed_minutes,
                                          int16_t time_left_read) {
  const ExitinfoLayout* layout = layout_of(state.info_type);
  if (layout == nullptr) return {};
  std::vector<unsigned char> bytes = state.record;
  // Shrinks but does not grow: a record read from a shorter file goes back at its own length.
  if (bytes.size() > layout->write_size) bytes.resize(layout->write_size);
  Record r{bytes};
  const DoorControl& c = control;
  const DoorControl& old = state.as_read;

  // Only what the session changed goes back: the BBS's own spelling of the
  // name and its other bytes stay as it wrote them.
  if (c.baud_rate != old.baud_rate && c.baud_rate <= UINT16_MAX) {
    r.put16(baud_offset, c.baud_rate);
  }
  if (std::strcmp(c.user_name, old.user_name) != 0) {
    r.put_string(name_offset, name_chars, c.user_name);
  }
  if (std::strcmp(c.user_location, old.user_location) != 0) {
    r.put_string(location_offset, location_chars, c.user_location);
  }
  if (c.ansi != old.ansi) r.set_bit(layout->attribute, 0x08, c.ansi);
  if (c.page_pausing != old.page_pausing) {
    r.set_bit(layout->attribute, 0x04, c.page_pausing);
  }
  if (c.avatar != old.avatar) r.set_bit(layout->attribute2, 0x02, c.avatar);
  if (c.security_level != old.security_level) {
    r.put16(layout->security, c.security_level);
  }
  if (layout->screen_length && c.screen_length != old.screen_length) {
    r.put16(layout->screen_length, c.screen_length);
  }
  if (layout->rip && c.rip != old.rip) r.put8(layout->rip, c.rip ? 1 : 0);

  if (layout->time_left) {
    r.put16(layout->time_left, uint16_t(c.time_left));
  } else {
    // Minutes the session gave or took beyond the time it used.
    int adjustment = time_left_read - c.time_left - elapsed_minutes;
    // With 30 minutes at the start, 10 elapsed and 20 left, the adjustment is 0 and both words
    // stay. With 15 left it is 5: time used grows by 5 and the limit shrinks by 5. With 40 left it
    // is -20, and both move the other way.
    r.put16(time_used_offset, unsigned(r.get16(time_used_offset) + adjustment));
    r.put16(time_limit_offset,
            unsigned(r.get16(time_limit_offset) - adjustment));
  }
  return bytes;
}
