// The decoder against the real compress (ncompress) and gzip, against
// hand-packed streams for the cases those tools cannot write, and against
// damaged input and memory shortage.
#include "lzw/lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lzw/open.h"
#include "tests/testlib/testlib.h"

namespace {

// ---------------------------------------------------------------------------
// A byte source over memory (the decoder's sources take no arguments).

std::string source_bytes;
std::size_t source_pos = 0;
int source_calls = 0;

int memory_source() {
  ++source_calls;
  if (source_pos >= source_bytes.size()) return -1;
  return static_cast<unsigned char>(source_bytes[source_pos++]);
}

void set_source(std::string_view bytes) {
  source_bytes = bytes;
  source_pos = 0;
  source_calls = 0;
}

std::string hex_bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct Decoded {
  int open = 0;
  std::string text;
  std::vector<int> pieces;  // result of every read, the last one ends it
  int after_end = 0;        // one more read after the stream ended
  bool failed() const { return !pieces.empty() && pieces.back() < 0; }
};

// Opens |stream| and reads it in pieces of |piece_count()| bytes until a
// short piece (the end) or -1.
template <typename Counts>
Decoded decode_pieces(std::string_view stream, Counts piece_count) {
  Decoded d;
  set_source(stream);
  d.open = lzw_open(memory_source);
  if (d.open != 0) return d;
  std::vector<unsigned char> buffer(32767);
  for (;;) {
    int count = piece_count();
    int got = lzw_read(buffer.data(), static_cast<int16_t>(count));
    if (got < -1 || got > count) ADD_FAILURE() << "read of " << count << " gave " << got;
    if (count > 64 || got < 0) d.pieces.push_back(got);  // small: too many
    if (got < 0) return d;
    d.text.append(reinterpret_cast<const char*>(buffer.data()), got);
    if (got < count) break;
  }
  d.after_end = lzw_read(buffer.data(), static_cast<int16_t>(piece_count()));
  return d;
}

Decoded decode(std::string_view stream, int count) {
  return decode_pieces(stream, [count] { return count; });
}

// "" when equal, else where they part.
std::string difference(std::string_view want, std::string_view got) {
  if (want == got) return "";
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  return "sizes " + std::to_string(want.size()) + " and " +
         std::to_string(got.size()) + ", first difference at " +
         std::to_string(i);
}

// ---------------------------------------------------------------------------
// A writer of .Z code groups, as the classic compress writes them: codes of
// the current width, least significant bit first, eight to a group; the
// group is padded out whenever the width changes or a clear code is written.

class CodePacker {
 public:
  CodePacker(int max_bits, bool block_mode)
      : max_bits_(max_bits),
        max_max_code_(1 << max_bits),
        free_entry_(block_mode ? 257 : 256) {
    out_ = hex_bytes({0x1F, 0x9D, max_bits | (block_mode ? 0x80 : 0)});
  }

  // Writes |code|; the writer then makes its next dictionary entry.
  void code(int code) {
    output(code);
    if (free_entry_ < max_max_code_) ++free_entry_;
  }

  // Writes the clear code; codes restart at 9 bits in a fresh group.
  void clear() {
    free_entry_ = 257;
    clear_pending_ = true;
    output(256);
  }

  int free_entry() const { return free_entry_; }
  bool full() const { return free_entry_ >= max_max_code_; }

  // The stream; a last, partial group is cut after its last whole byte.
  std::string finish() {
    if (offset_ > 0) out_.append(group_, (offset_ + 7) / 8);
    offset_ = 0;
    return out_;
  }

 private:
  void output(int code) {
    for (int b = 0; b < bits_; ++b, ++offset_)
      if (code >> b & 1) group_[offset_ >> 3] |= static_cast<char>(1 << (offset_ & 7));
    if (offset_ == bits_ * 8) flush_group();
    if (free_entry_ > max_code_ || clear_pending_) {
      if (offset_ > 0) flush_group();  // the reader skips the rest of it
      if (clear_pending_) {
        bits_ = 9;
        max_code_ = 511;
        clear_pending_ = false;
      } else {
        ++bits_;
        max_code_ = bits_ == max_bits_ ? max_max_code_ : (1 << bits_) - 1;
      }
    }
  }

  void flush_group() {
    out_.append(group_, bits_);
    std::memset(group_, 0, sizeof group_);
    offset_ = 0;
  }

  int max_bits_;
  int max_max_code_;
  int free_entry_;
  int bits_ = 9;
  int max_code_ = 511;
  bool clear_pending_ = false;
  int offset_ = 0;
  char group_[16] = {};
  std::string out_;
};

// The classic LZW compressor, for the streams Debian's compress cannot write
// (9-bit codes, no block mode). In block mode it clears a full dictionary.
std::string classic_compress(std::string_view in, int bits, bool block_mode) {
  CodePacker packer(bits, block_mode);
  if (in.empty()) return packer.finish();
  constexpr int slots = 1 << 18;  // open addressing, at most 65536 in use
  std::vector<int32_t> keys(slots, -1);
  std::vector<int32_t> codes(slots);
  auto slot_of = [&](int32_t key) {
    uint32_t h = (static_cast<uint32_t>(key) * 2654435761u) >> 14;
    while (keys[h] != -1 && keys[h] != key) h = (h + 1) & (slots - 1);
    return h;
  };
  int32_t ent = static_cast<unsigned char>(in[0]);
  for (std::size_t i = 1; i < in.size(); ++i) {
    int c = static_cast<unsigned char>(in[i]);
    int32_t key = ent << 8 | c;
    uint32_t h = slot_of(key);
    if (keys[h] == key) {
      ent = codes[h];
      continue;
    }
    if (!packer.full()) {
      keys[h] = key;
      codes[h] = packer.free_entry();
      packer.code(ent);
    } else {
      packer.code(ent);
      if (block_mode) {
        packer.clear();
        std::fill(keys.begin(), keys.end(), -1);
      }
    }
    ent = c;
  }
  packer.code(ent);
  return packer.finish();
}

// A stream of the given codes, each followed by the writer's entry; -1 in
// |codes| stands for a clear code.
std::string packed(int bits, bool block_mode, const std::vector<int>& codes) {
  CodePacker packer(bits, block_mode);
  for (int c : codes) {
    if (c < 0)
      packer.clear();
    else
      packer.code(c);
  }
  return packer.finish();
}

// ---------------------------------------------------------------------------
// Test inputs, the same on every run.

std::string words(std::mt19937& rng, std::size_t size) {
  static const char* const vocabulary[] = {
      "the",   "caller", "news",   "board", "sysop",  "modem", "line",
      "door",  "files",  "of",     "and",   "a",      "to",    "in",
      "week",  "local",  "report", "said",  "market", "storm", "council"};
  std::string s;
  std::uniform_int_distribution<int> pick(0, std::size(vocabulary) - 1);
  while (s.size() < size) {
    s += vocabulary[pick(rng)];
    s += rng() % 11 == 0 ? ".\r\n" : " ";
  }
  s.resize(size);
  return s;
}

std::string random_bytes(std::mt19937& rng, std::size_t size) {
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Records of small integers and a counter, like a binary file's tables.
std::string binary_records(std::mt19937& rng, std::size_t size) {
  std::string s;
  for (uint32_t n = 0; s.size() < size; ++n) {
    uint32_t v[3] = {n, static_cast<uint32_t>(rng() % 300), 0xFFFF0000u};
    s.append(reinterpret_cast<const char*>(v), sizeof v);
  }
  s.resize(size);
  return s;
}

std::string long_runs(std::mt19937& rng, std::size_t size) {
  std::string s;
  while (s.size() < size)
    s.append(1 + rng() % 40000, static_cast<char>(rng() % 4 ? 'a' : rng()));
  s.resize(size);
  return s;
}

struct Sample {
  std::string name;
  std::string data;
};

const std::vector<Sample>& corpus() {
  static const std::vector<Sample> samples = [] {
    std::mt19937 rng(1986);
    std::vector<Sample> s;
    s.push_back({"empty", ""});
    s.push_back({"one byte", "x"});
    s.push_back({"text", words(rng, 60000)});
    s.push_back({"binary", binary_records(rng, 50000)});
    std::string repeated;
    while (repeated.size() < 100000) repeated += "Gazette headlines, every day. ";
    s.push_back({"repetitive", repeated});
    s.push_back({"random", random_bytes(rng, 40000)});
    s.push_back({"long runs", long_runs(rng, 300000)});
    // Big enough to fill the 16-bit dictionary several times, with random
    // stretches that make compress clear it.
    std::string mixed;
    while (mixed.size() < 1400000) {
      mixed += words(rng, 300000);
      mixed += random_bytes(rng, 60000);
      mixed += binary_records(rng, 100000);
    }
    s.push_back({"mixed", mixed});
    return s;
  }();
  return samples;
}

// Runs |command| through the shell; its exit status.
int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The real compress's stream of |data| with codes up to |bits| wide (block
// mode). It exits 2 when the stream is not smaller; the stream is written.
std::string compress_real(const ScratchDir& dir, std::string_view data, int bits) {
  dir.write("in", data);
  int status = run("compress -c -b " + std::to_string(bits) + " < " +
                   dir.file("in") + " > " + dir.file("in.Z"));
  EXPECT_TRUE(status == 0 || status == 2) << "compress exited " << status;
  return dir.read("in.Z");
}

// What gzip makes of |stream|.
std::string gunzip(const ScratchDir& dir, std::string_view stream) {
  dir.write("check.Z", stream);
  int status = run("gzip -dc < " + dir.file("check.Z") + " > " + dir.file("check"));
  EXPECT_EQ(status, 0) << "gzip -dc exited " << status;
  return dir.read("check");
}

constexpr int piece_counts[] = {1, 3, 1024, 32767};

// Every test starts without tables, as a fresh run of the door does.
class Lzw : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    lzw_fail_allocation = nullptr;
    lzw_window_bytes = default_window_bytes;
    lzw_longest_string = lzw_stack_size;
    lzw_free_tables();
  }
  static const std::size_t default_window_bytes;
};
const std::size_t Lzw::default_window_bytes = lzw_window_bytes;

using LzwOracle = Lzw;
using LzwOpen = Lzw;
using LzwTables = Lzw;
using LzwRead = Lzw;
using LzwMalformed = Lzw;
using LzwWindow = Lzw;

// ---------------------------------------------------------------------------
// Allocation seam helpers.

// |largest| and |total| count the code tables and the stack; the window
// ('w', 'c') is counted apart.
struct AllocationLog {
  int calls = 0;
  std::size_t largest = 0;
  std::size_t total = 0;
  std::size_t window_total = 0;
  char fail_what = 0;
  int fail_index = -1;
};
AllocationLog allocation_log;

bool log_and_fail(char what, int index, std::size_t bytes) {
  AllocationLog& log = allocation_log;
  ++log.calls;
  bool window = what == 'w' || what == 'c';
  if (!window) log.largest = std::max(log.largest, bytes);
  if (what == log.fail_what && index == log.fail_index) return true;
  (window ? log.window_total : log.total) += bytes;
  return false;
}

void watch_allocations(char fail_what = 0, int fail_index = -1) {
  allocation_log = AllocationLog{};
  allocation_log.fail_what = fail_what;
  allocation_log.fail_index = fail_index;
  lzw_fail_allocation = log_and_fail;
}

bool fail_window(char what, int, std::size_t) { return what == 'w'; }

// Decodes |stream| with fresh tables and a window keeping |window_bytes|, or,
// when that is 0, without a window.
Decoded decode_fresh(std::string_view stream, int count,
                     std::size_t window_bytes) {
  lzw_free_tables();
  lzw_window_bytes = window_bytes;
  lzw_fail_allocation = window_bytes ? nullptr : fail_window;
  Decoded d = decode(stream, count);
  lzw_fail_allocation = nullptr;
  EXPECT_EQ(lzw_state.window != nullptr, window_bytes != 0 && d.open == 0);
  return d;
}

// The two ways of decoding: with the window (as large as by default) and
// walking every string.
const std::size_t both_decoders[] = {std::size_t{2} << 20, 0};

// Damaged input goes to both decoders, a byte at a time and in large pieces.
struct DecoderRun {
  int count;
  std::size_t window_bytes;
  std::string name() const {
    return std::string(window_bytes ? "window" : "walked") + ", pieces of " +
           std::to_string(count);
  }
};
const DecoderRun damaged_input_runs[] = {{1, both_decoders[0]},
                                         {1024, both_decoders[0]},
                                         {1, both_decoders[1]},
                                         {1024, both_decoders[1]}};

bool no_blocks_held() {
  const LzwState& s = lzw_state;
  if (s.decode_stack || s.window) return false;
  for (auto* chunk : s.prefix_table)
    if (chunk) return false;
  for (auto* chunk : s.suffix_table)
    if (chunk) return false;
  return true;
}

// ===========================================================================
// Against the real tools.

TEST_F(LzwOracle, CompressStreamsOfEveryWidthInEveryPieceSize) {
  ScratchDir dir;
  for (const Sample& sample : corpus()) {
    for (int bits = 16; bits >= 10; --bits) {  // the first sizes the tables
      std::string stream = compress_real(dir, sample.data, bits);
      for (int count : piece_counts) {
        // The big input is for the widest codes (and one split over two
        // chunks); small pieces cost a call per byte or three.
        bool big = sample.data.size() > 1000000;
        if (big && bits != 16 && bits != 13) continue;
        if (sample.data.size() > 100000 && count < 1024 && bits != 16) continue;
        SCOPED_TRACE(sample.name + ", -b " + std::to_string(bits) + ", pieces of " +
                     std::to_string(count));
        Decoded d = decode(stream, count);
        ASSERT_EQ(d.open, 0);
        ASSERT_FALSE(d.failed());
        ASSERT_EQ(difference(sample.data, d.text), "");
        EXPECT_EQ(d.after_end, 0);
      }
    }
  }
}

// 9-bit streams and streams without block mode come from the test's own
// writer; gzip vouches for each before the decoder reads it.
TEST_F(LzwOracle, ClassicStreamsWithoutBlockModeAndNineBitCodes) {
  ScratchDir dir;
  struct Mode {
    int bits;
    bool block_mode;
  };
  // Widest first: the first stream sizes the tables for all.
  std::vector<Mode> modes;
  for (int bits = 16; bits >= 9; --bits) modes.push_back({bits, false});
  modes.push_back({9, true});
  for (const Sample& sample : corpus()) {
    if (sample.data.size() > 1000000) continue;  // the oracle test has it
    for (Mode mode : modes) {
      if (sample.data.size() > 100000 && mode.bits != 16 && mode.bits != 9) continue;
      SCOPED_TRACE(sample.name + ", " + std::to_string(mode.bits) + " bits" +
                   (mode.block_mode ? ", block mode" : ""));
      std::string stream = classic_compress(sample.data, mode.bits, mode.block_mode);
      ASSERT_EQ(difference(sample.data, gunzip(dir, stream)), "") << "test writer";
      for (int count : piece_counts) {
        if (sample.data.size() > 100000 && count < 1024 && !mode.block_mode) continue;
        SCOPED_TRACE("pieces of " + std::to_string(count));
        Decoded d = decode(stream, count);
        ASSERT_EQ(d.open, 0);
        ASSERT_FALSE(d.failed());
        ASSERT_EQ(difference(sample.data, d.text), "");
        EXPECT_EQ(d.after_end, 0);
      }
    }
  }
}

// Without clear codes a 12-bit stream fills its dictionary and goes on with
// 12-bit codes that make no more entries.
TEST_F(LzwOracle, FullTwelveBitDictionaryKeepsItsWidth) {
  ScratchDir dir;
  const std::string& text = corpus()[2].data;  // 60000 bytes of words
  std::string stream = classic_compress(text, 12, false);
  ASSERT_EQ(difference(text, gunzip(dir, stream)), "");
  Decoded d = decode(stream, 1024);
  ASSERT_EQ(d.open, 0);
  EXPECT_EQ(difference(text, d.text), "");
  EXPECT_EQ(lzw_state.code_width, 12);
  EXPECT_EQ(lzw_state.width_max_code, 4096);
  EXPECT_EQ(lzw_state.next_code, 4096);
}

// ===========================================================================
// Opening a stream.

TEST_F(LzwOpen, HeaderFieldsAndResults) {
  struct Case {
    const char* name;
    std::string header;
    int result;
    int source_calls;  // header bytes read, plus the first code's group
    bool block_mode = false;
    int width_limit = 0;
    int next_code = 0;
  };
  const Case cases[] = {
      {"block mode, 16 bits", hex_bytes({0x1F, 0x9D, 0x90}), 0, 4, true, 16, 257},
      {"no block mode", hex_bytes({0x1F, 0x9D, 0x10}), 0, 4, false, 16, 256},
      {"bits 0x60 ignored", hex_bytes({0x1F, 0x9D, 0xEC}), 0, 4, true, 12, 257},
      {"first byte wrong", hex_bytes({0x1E, 0x9D, 0x90}), -1, 1},
      {"second byte wrong", hex_bytes({0x1F, 0x9E, 0x90}), -1, 2},
      {"empty input", "", -1, 1},
      {"ends after one byte", hex_bytes({0x1F}), -1, 2},
      {"ends before the flag byte", hex_bytes({0x1F, 0x9D}), -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_source(c.header);
    ASSERT_EQ(lzw_open(memory_source), c.result);
    EXPECT_EQ(source_calls, c.source_calls);
    if (c.result != 0) continue;
    EXPECT_EQ(lzw_state.block_mode, c.block_mode);
    EXPECT_EQ(lzw_state.width_limit, c.width_limit);
    EXPECT_EQ(lzw_state.code_limit, 1 << c.width_limit);
    EXPECT_EQ(lzw_state.next_code, c.next_code);
    EXPECT_EQ(lzw_state.code_width, 9);
    EXPECT_EQ(lzw_state.width_max_code, 511);
    EXPECT_EQ(lzw_state.prev_code, -1);  // no code follows the header
  }
}

// Widths 0 to 8 cannot be a compressed stream; widths above 16 are more than
// the tables serve. Either way the decoder stays closed: a read returns -1 at
// once without touching the byte source, although a stream was read before.
TEST_F(LzwOpen, FailedOpenLeavesTheDecoderClosed) {
  const std::string good = hex_bytes({0x1F, 0x9D, 0x90, 0x61, 0xC4, 0x04, 0x1C, 0x28, 0x06});
  for (int width = 0; width <= 31; ++width) {
    if (width >= 9 && width <= 16) continue;
    for (int block : {0, 0x80}) {
      SCOPED_TRACE("width " + std::to_string(width) + (block ? ", block" : ""));
      ASSERT_EQ(decode(good, 1024).text, "abababab");
      std::string header = hex_bytes({0x1F, 0x9D, width | block, 0x61, 0xC4});
      set_source(header);
      EXPECT_EQ(lzw_open(memory_source), width < 9 ? -1 : 16);
      int calls = source_calls;
      unsigned char buffer[16];
      EXPECT_EQ(lzw_read(buffer, sizeof buffer), -1);
      EXPECT_EQ(source_calls, calls);
    }
  }
  // A narrow header as the run's first stream must not size the tables.
  lzw_free_tables();
  set_source(hex_bytes({0x1F, 0x9D, 0x85}));
  EXPECT_EQ(lzw_open(memory_source), -1);
  EXPECT_TRUE(no_blocks_held());
  EXPECT_EQ(decode(good, 1024).text, "abababab");
}

// ===========================================================================
// Code tables.

TEST_F(LzwTables, ChunksPerWidth) {
  struct Layout {
    int width;
    std::vector<int> prefix_chunks;
  };
  const Layout layouts[] = {
      {16, {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 3465}},
      {15, {8192, 8192, 8192, 8192, 2255}},
      {14, {8192, 8192, 1629}},
      {13, {8192, 809}},
      {12, {5003}},
      {9, {5003}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE("width " + std::to_string(layout.width));
    lzw_free_tables();
    watch_allocations();
    set_source(hex_bytes({0x1F, 0x9D, 0x80 | layout.width}));
    ASSERT_EQ(lzw_open(memory_source), 0);
    EXPECT_EQ(lzw_state.table_width, layout.width);
    std::vector<int> prefix;
    for (int k = 0; k < 9; ++k)
      if (lzw_state.prefix_table[k]) prefix.push_back(lzw_state.prefix_entries[k]);
    EXPECT_EQ(prefix, layout.prefix_chunks);
    int suffix = 0;
    for (int k = 0; k < 8; ++k) {
      EXPECT_LE(lzw_state.suffix_entries[k], lzw_chunk_entries);
      if (lzw_state.suffix_table[k]) suffix += lzw_state.suffix_entries[k];
    }
    EXPECT_EQ(suffix, 1 << layout.width);
    EXPECT_LE(allocation_log.largest, 16384u);
    if (layout.width == 16) {
      EXPECT_EQ(allocation_log.total, 211538u);
    }
  }
}

// Tables are sized by the run's first stream and never grown; a wider
// stream later gets the width they serve, without a new allocation.
TEST_F(LzwTables, FirstStreamFixesTheWidth) {
  ScratchDir dir;
  const std::string& text = corpus()[2].data;
  ASSERT_EQ(decode(compress_real(dir, text, 12), 1024).text, text);
  watch_allocations();
  EXPECT_EQ(decode(compress_real(dir, text, 16), 1024).open, 12);
  EXPECT_EQ(allocation_log.calls, 0);
  EXPECT_EQ(difference(text, decode(compress_real(dir, text, 10), 1024).text), "");
  EXPECT_EQ(difference(text, decode(compress_real(dir, text, 12), 1024).text), "");
}

// Opening afresh: a wider stream after tables made for 12-bit codes frees
// them and opens again from the stream's start, in memory or through a
// source that rewinds; one whose source cannot rewind keeps the first answer.
TEST_F(LzwTables, OpenFreshMakesTablesWideEnough) {
  ScratchDir dir;
  const std::string& text = corpus()[2].data;
  const std::string narrow = compress_real(dir, text, 12);
  const std::string wide = compress_real(dir, text, 16);
  auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const unsigned char*>(s.data()),
                     s.size());
  };
  auto read_all = [] {
    std::string out;
    unsigned char buffer[4096];
    for (int16_t n; (n = lzw_read(buffer, sizeof buffer)) > 0;)
      out.append(reinterpret_cast<char*>(buffer), std::size_t(n));
    return out;
  };
  ASSERT_EQ(lzw_open_memory(bytes(narrow)), 0);
  ASSERT_EQ(read_all(), text);
  ASSERT_EQ(lzw_open_memory(bytes(wide)), 0);
  EXPECT_EQ(difference(text, read_all()), "");

  lzw_free_tables();
  ASSERT_EQ(lzw_open_memory(bytes(narrow)), 0);
  static std::span<const unsigned char> stream;
  static std::size_t at;
  stream = bytes(wide);
  at = 0;
  auto source = [] { return at < stream.size() ? int(stream[at++]) : -1; };
  EXPECT_EQ(lzw_open_fresh(source, [] { return false; }), 12);
  at = 0;
  EXPECT_EQ(lzw_open_fresh(source, [] { return (at = 0) == 0; }), 0);
  EXPECT_EQ(difference(text, read_all()), "");
}

// Memory short at one block while a 16-bit stream opens: a missing prefix
// chunk leaves the narrower width its held entries reach, and streams of that
// width decode with them; a missing stack, suffix chunk or first prefix chunk
// gives 8, releases everything, and the next open tries afresh.
TEST_F(LzwTables, ShortMemoryFallsBackChunkByChunk) {
  ScratchDir dir;
  const std::string& text = corpus()[2].data;
  struct Case {
    char what;
    int index;
    int result;
  };
  const Case cases[] = {
      {'s', 0, 8},  {'u', 0, 8},  {'u', 7, 8},  {'p', 0, 8},  {'p', 1, 12},
      {'p', 2, 13}, {'p', 3, 14}, {'p', 4, 14}, {'p', 5, 15}, {'p', 8, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("failing ") + c.what + std::to_string(c.index));
    lzw_free_tables();
    watch_allocations(c.what, c.index);
    set_source(hex_bytes({0x1F, 0x9D, 0x90}));
    ASSERT_EQ(lzw_open(memory_source), c.result);
    unsigned char buffer[8];
    EXPECT_EQ(lzw_read(buffer, sizeof buffer), -1);
    lzw_fail_allocation = nullptr;
    if (c.result == 8) {
      EXPECT_TRUE(no_blocks_held());
      EXPECT_EQ(difference(text, decode(compress_real(dir, text, 16), 1024).text), "");
      continue;
    }
    EXPECT_EQ(lzw_state.table_width, c.result);
    Decoded d = decode(compress_real(dir, text, c.result), 1024);
    EXPECT_EQ(d.open, 0);
    EXPECT_EQ(difference(text, d.text), "");
    watch_allocations();
    EXPECT_EQ(decode(compress_real(dir, text, 16), 1024).open, c.result);
    EXPECT_EQ(allocation_log.calls, 0);
  }
}

// ===========================================================================
// Reading: worked streams and piece sizes.

const std::string abab_stream =  // codes 97, 98, 257, 259, 98
    hex_bytes({0x1F, 0x9D, 0x90, 0x61, 0xC4, 0x04, 0x1C, 0x28, 0x06});
const std::string clear_stream =  // 97, 98, clear; 97, 98 in a new group
    hex_bytes({0x1F, 0x9D, 0x90, 0x61, 0xC4, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x61, 0xC4, 0x00});

TEST_F(LzwRead, WorkedStreamsInPieces) {
  struct Case {
    const char* name;
    std::string stream;
    int count;
    std::vector<std::string> pieces;  // the last, short piece ends the stream
  };
  const Case cases[] = {
      {"abab, all at once", abab_stream, 100, {"abababab"}},
      {"abab, by one", abab_stream, 1, {"a", "b", "a", "b", "a", "b", "a", "b", ""}},
      {"abab, by three", abab_stream, 3, {"aba", "bab", "ab"}},
      {"abab, exactly", abab_stream, 8, {"abababab", ""}},
      {"clear code", clear_stream, 100, {"abab"}},
      {"clear code, by one", clear_stream, 1, {"a", "b", "a", "b", ""}},
      {"header alone", hex_bytes({0x1F, 0x9D, 0x90}), 10, {""}},
      {"header and a byte too few for a code", hex_bytes({0x1F, 0x9D, 0x90, 0x61}), 10, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    set_source(c.stream);
    ASSERT_EQ(lzw_open(memory_source), 0);
    std::vector<std::string> pieces;
    std::vector<unsigned char> buffer(c.count);
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      int got = lzw_read(buffer.data(), static_cast<int16_t>(c.count));
      ASSERT_GE(got, 0);
      pieces.emplace_back(reinterpret_cast<const char*>(buffer.data()), got);
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(lzw_read(buffer.data(), static_cast<int16_t>(c.count)), 0);
    EXPECT_EQ(lzw_read(buffer.data(), static_cast<int16_t>(c.count)), 0);
  }
}

TEST_F(LzwRead, CodeReaderYieldsTheWorkedCodes) {
  set_source(abab_stream);
  ASSERT_EQ(lzw_open(memory_source), 0);
  EXPECT_EQ(lzw_state.prev_code, 97);
  std::vector<int32_t> codes;
  for (int32_t c; (c = lzw_get_code()) >= 0;) codes.push_back(c);
  EXPECT_EQ(codes, (std::vector<int32_t>{98, 257, 259, 98}));
}

TEST_F(LzwRead, TwoFullPiecesThenZero) {
  ScratchDir dir;
  std::mt19937 rng(7);
  std::string text = words(rng, 2048);
  Decoded d = decode(compress_real(dir, text, 16), 1024);
  EXPECT_EQ(d.pieces, (std::vector<int>{1024, 1024, 0}));
  EXPECT_EQ(d.after_end, 0);
  EXPECT_EQ(d.text, text);
}

// After a clear, 256 names the entry the next code defines, not a second
// clear; 257 then lines up with the entry made after it.
TEST_F(LzwRead, CodeAfterClearIsAnOrdinaryCode) {
  std::string stream = packed(16, true, {'a', 'b', -1, 256, 'a', 257});
  EXPECT_EQ(decode(stream, 100).text, "ab" "bb" "a" "bba");
}

// After a clear whose first code is 256, entry 256 links up to the code read
// before the clear (300 here), and 300 is remade later on. A string through
// 256 must see the new 300 the moment it exists, also when it is decoded in
// the same piece as the code that makes it.
TEST_F(LzwRead, LinkUpwardAfterClearSeesTheNewestEntry) {
  std::vector<int> codes = {'a'};
  std::string want = "a";
  for (int c = 257; c <= 300; ++c) {  // 300 is 45 times 'a'
    codes.push_back(c);
    want += std::string(c - 255, 'a');
  }
  codes.push_back(-1);
  codes.push_back(256);  // the old 300 and its first byte; 256 = (300, 'a')
  want += std::string(46, 'a');
  for (int i = 0; i < 43; ++i) codes.push_back('x');  // 257 = (256, 'x')
  want += std::string(43, 'x');
  codes.push_back('y');  // makes the new 300 = "xy"
  codes.push_back(257);  // "xy" "a" "x"
  codes.push_back('z');
  codes.push_back('z');
  want += "y" "xyax" "zz";
  std::string stream = packed(16, true, codes);
  for (std::size_t window_bytes : both_decoders) {
    for (int count : {1, 32767}) {
      SCOPED_TRACE("pieces of " + std::to_string(count) +
                   (window_bytes ? "" : ", walked"));
      EXPECT_EQ(decode_fresh(stream, count, window_bytes).text, want);
    }
  }
}

// In block mode the 257th code opens the first 10-bit group; without block
// mode the 258th does (code 256 being an ordinary entry there).
TEST_F(LzwRead, WidthGrowsAtTheRightCode) {
  for (bool block_mode : {true, false}) {
    SCOPED_TRACE(block_mode ? "block mode" : "no block mode");
    std::vector<int> codes;
    std::string want;
    for (int i = 0; i < 600; ++i) {
      int c = "LZW!"[i % 4] + i % 7;
      codes.push_back(c);
      want.push_back(static_cast<char>(c));
    }
    std::string stream = packed(16, block_mode, codes);
    // 256 9-bit codes fill 32 groups; a 257th (no block mode) opens and
    // pads a 33rd. The next code starts a 10-bit group.
    int nine_bit = block_mode ? 256 : 257;
    ASSERT_EQ(stream[3 + 32 * 9 + (block_mode ? 0 : 9)],
              static_cast<char>(codes[nine_bit]));
    EXPECT_EQ(decode(stream, 1000).text, want);
  }
}

// ===========================================================================
// Damaged input.

TEST_F(LzwMalformed, InvalidCodes) {
  struct Case {
    const char* name;
    bool block_mode;
    std::vector<int> codes;
    std::string before;  // what a read up to the bad code may deliver
  };
  const Case cases[] = {
      {"code beyond next_code", true, {'a', 'b', 259}, "ab"},
      {"code well beyond", true, {'a', 'b', 'c', 400}, "abc"},
      {"beyond next_code without block mode", false, {'a', 257}, "a"},
      {"first code a clear", true, {-1, 'a', 'b'}, ""},
      {"first code 256 without block mode", false, {256, 'a'}, ""},
      {"first code above 256", true, {300, 'a'}, ""},
      {"above next_code after a clear", true, {'a', 'b', -1, 257}, "ab"},
      {"entry made before a clear",
       true,
       {'a', 'b', 'c', 'd', -1, 'x', 'y', 259},
       "abcdxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stream = packed(16, c.block_mode, c.codes);
    for (const DecoderRun& run : damaged_input_runs) {
      SCOPED_TRACE(run.name());
      Decoded d = decode_fresh(stream, run.count, run.window_bytes);
      ASSERT_EQ(d.open, 0);
      EXPECT_TRUE(d.failed());
      EXPECT_EQ(d.text, c.before.substr(0, d.text.size()));
      // The stream is abandoned: later reads fail without reading input.
      int calls = source_calls;
      unsigned char buffer[4];
      EXPECT_EQ(lzw_read(buffer, sizeof buffer), -1);
      EXPECT_EQ(source_calls, calls);
    }
  }
}

// A 9-bit stream's readers go on with 10-bit codes once its dictionary is
// full; a code naming the entry that can no longer be made is invalid (it
// would later lead the decoder to an entry the stream never defined).
TEST_F(LzwMalformed, SelfDefiningCodeInAFullDictionary) {
  std::vector<int> codes(257, 'a');  // entries 256 to 511
  codes.push_back(512);
  codes.push_back(512);
  std::string stream = packed(9, false, codes);
  for (const DecoderRun& run : damaged_input_runs) {
    SCOPED_TRACE(run.name());
    Decoded d = decode_fresh(stream, run.count, run.window_bytes);
    ASSERT_EQ(d.open, 0);
    EXPECT_TRUE(d.failed());
    EXPECT_EQ(d.text, std::string(d.text.size(), 'a'));
    EXPECT_LE(d.text.size(), 257u);
  }
}

// A chain of self-defining codes: code 256 + k is k + 1 bytes of 'a'. The
// 8000-byte string is the longest the stack holds; one more code is invalid,
// and so is the 8001-byte entry that an ordinary code after it makes.
TEST_F(LzwMalformed, StringsLongerThanTheStack) {
  std::vector<int> codes = {'a'};
  for (int c = 257; c <= 256 + 7999; ++c) codes.push_back(c);
  std::string fits = packed(16, true, codes);
  std::vector<int> more = codes;
  more.push_back(256 + 8000);
  std::string too_long = packed(16, true, more);
  more.back() = 'b';
  more.push_back(256 + 8000);
  std::string too_long_entry = packed(16, true, more);
  for (std::size_t window_bytes : both_decoders) {
    SCOPED_TRACE(window_bytes ? "window" : "walked");
    Decoded d = decode_fresh(fits, 32767, window_bytes);
    EXPECT_FALSE(d.failed());
    EXPECT_EQ(d.text.size(), 8000u * 8001u / 2);
    EXPECT_EQ(d.text.find_first_not_of('a'), std::string::npos);
    EXPECT_TRUE(decode_fresh(too_long, 32767, window_bytes).failed());
    EXPECT_TRUE(decode_fresh(too_long_entry, 32767, window_bytes).failed());
  }
}

// Raised, as a general .Z tool raises it, the limit is the longest string:
// at 8100 the strings of 8001 bytes and more that the door refuses decode,
// up to 8100, and a string or an entry of 8101 bytes is invalid. In both
// decoders, and with a small window that slides under the long strings.
TEST_F(LzwMalformed, RaisedLimitIsTheLongestString) {
  lzw_longest_string = 8100;
  std::vector<int> codes = {'a'};  // 256 + k is k + 1 bytes of 'a'
  for (int c = 257; c <= 256 + 8099; ++c) codes.push_back(c);
  std::string fits = packed(16, true, codes);
  std::vector<int> more = codes;
  more.push_back(256 + 8100);
  std::string too_long = packed(16, true, more);
  more.back() = 'b';
  more.push_back(256 + 8100);
  std::string too_long_entry = packed(16, true, more);
  for (std::size_t window_bytes : {both_decoders[0], std::size_t{65536}, both_decoders[1]}) {
    SCOPED_TRACE(window_bytes ? "window of " + std::to_string(window_bytes) : "walked");
    Decoded d = decode_fresh(fits, 32767, window_bytes);
    EXPECT_FALSE(d.failed());
    EXPECT_EQ(d.text.size(), 8100u * 8101u / 2);
    EXPECT_EQ(d.text.find_first_not_of('a'), std::string::npos);
    EXPECT_TRUE(decode_fresh(too_long, 32767, window_bytes).failed());
    EXPECT_TRUE(decode_fresh(too_long_entry, 32767, window_bytes).failed());
  }
}

// Strings decoded side by side share the stack; strings around the size of
// a share (1000, 2000 and 4000 bytes) beside short ones, in every position
// of a group, come out whole and in order.
TEST_F(LzwMalformed, LongStringsBesideShortOnes) {
  // 257 is "xy"; from 259 on each code defines itself: 256 + n is "xy"
  // followed by n - 2 times 'x' (n bytes), so a string out of order shows.
  std::vector<int> codes = {'x', 'y', 257};
  std::string want = "xyxy";
  auto string_of = [](int c) { return "xy" + std::string(c - 258, 'x'); };
  for (int c = 259; c <= 259 + 4000; ++c) {
    codes.push_back(c);
    want += string_of(c);
  }
  const int lengths[] = {1, 999, 1000, 1001, 1999, 2000, 2001, 3999, 4000, 4001};
  std::mt19937 rng(5);
  for (int i = 0; i < 200; ++i) {
    int length = lengths[rng() % std::size(lengths)];
    int c = length == 1 ? 'b' + static_cast<int>(rng() % 3) : 256 + length;
    codes.push_back(c);
    want += length == 1 ? std::string(1, static_cast<char>(c)) : string_of(c);
  }
  std::string stream = packed(16, true, codes);
  for (int count : {1024, 32767}) {
    for (std::size_t window_bytes : both_decoders) {
      SCOPED_TRACE("pieces of " + std::to_string(count) +
                   (window_bytes ? "" : ", walked"));
      EXPECT_EQ(
          difference(want, decode_fresh(stream, count, window_bytes).text), "");
    }
  }
}

// Entries redefined after a clear can link into a cycle: 256 right after the
// clear takes the old 257 as its prefix, then 257 is remade on top of 256.
// Following 257 must stop at the stack's end.
TEST_F(LzwMalformed, CycleThroughRedefinedEntries) {
  std::string stream = packed(16, true, {'a', 257, -1, 256, 'a', 257});
  for (std::size_t window_bytes : both_decoders)
    EXPECT_TRUE(decode_fresh(stream, 1024, window_bytes).failed());
}

// Cut anywhere, a stream decodes to a beginning of its text and ends cleanly.
TEST_F(LzwMalformed, TruncatedAtEveryLength) {
  ScratchDir dir;
  std::mt19937 rng(3);
  std::string text = words(rng, 3000) + random_bytes(rng, 300);
  const std::string streams[] = {abab_stream, clear_stream, compress_real(dir, text, 12),
                                 classic_compress(text, 9, false)};
  const std::string texts[] = {"abababab", "abab", text, text};
  for (int s = 0; s < 4; ++s) {
    for (std::size_t length = 0; length <= streams[s].size(); ++length) {
      SCOPED_TRACE("stream " + std::to_string(s) + " cut at " + std::to_string(length));
      Decoded d = decode(std::string_view(streams[s]).substr(0, length), 1024);
      if (length < 3) {
        EXPECT_EQ(d.open, -1);
        continue;
      }
      ASSERT_EQ(d.open, 0);
      ASSERT_FALSE(d.failed());
      EXPECT_EQ(d.text, texts[s].substr(0, d.text.size()));
      EXPECT_EQ(d.after_end, 0);
    }
  }
}

// A stream of mostly sound codes from every corner of the format: strings
// defined by their own code, clears, 256 right after a clear (so entries
// may link upward and into cycles), width changes, a full dictionary, and
// now and then a code no stream may hold.
std::string random_code_stream(std::mt19937& rng) {
  int bits = 9 + static_cast<int>(rng() % 8);
  bool block_mode = rng() % 4 != 0;
  CodePacker packer(bits, block_mode);
  int codes = 200 + static_cast<int>(rng() % 6000);
  bool after_clear = false;
  for (int i = 0; i < codes; ++i) {
    int next_code = packer.free_entry() - 1;  // the reader's, at this code
    int c;
    if (i == 0) {
      c = rng() % 64 ? static_cast<int>(rng() % 256) : 256 + static_cast<int>(rng() % 8);
    } else if (block_mode && rng() % 400 == 0) {
      packer.clear();
      after_clear = true;
      continue;
    } else if (after_clear && rng() % 2) {
      c = 256;
    } else if (rng() % 3000 == 0) {
      c = next_code + 1 + static_cast<int>(rng() % 4);
    } else {
      switch (rng() % 5) {
        case 0: c = next_code; break;
        case 1: c = std::max(0, next_code - static_cast<int>(rng() % 16)); break;
        default: c = static_cast<int>(rng() % (next_code + 1));
      }
    }
    after_clear = false;
    packer.code(c);
  }
  return packer.finish();
}

// Whatever the stream, sound or not, the piece sizes do not change the bytes:
// reading by single bytes, in big pieces and in changing ones gives the
// same text, or the same failure (a failing read keeps its bytes back, so
// a failure leaves a beginning of that text). Tables are shared throughout.
TEST_F(LzwMalformed, AnyPieceSizeGivesTheSameBytes) {
  ASSERT_EQ(decode(hex_bytes({0x1F, 0x9D, 0x90}), 1).open, 0);  // 16-bit tables
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    if (round % 3 != 2) {
      stream = random_code_stream(rng);
    } else {
      // Garbage after a good header; runs of zero bytes (low codes) keep the
      // decoder going past the first bad code.
      int flags = (rng() % 2 ? 0x80 : 0) | (9 + static_cast<int>(rng() % 8));
      stream = hex_bytes({0x1F, 0x9D, flags}) + random_bytes(rng, rng() % 3000);
      if (round % 2)
        std::replace_if(stream.begin() + 3, stream.end(),
                        [&](char) { return rng() % 3 != 0; }, '\0');
    }
    SCOPED_TRACE("round " + std::to_string(round));
    Decoded one = decode(stream, 1);
    ASSERT_EQ(one.open, 0);
    if (!one.failed()) {
      EXPECT_EQ(one.after_end, 0);
    }
    Decoded big = decode(stream, 32767);
    Decoded varying = decode_pieces(stream, [&] { return 1 + static_cast<int>(rng() % 5000); });
    for (const Decoded* d : {&big, &varying}) {
      ASSERT_EQ(d->failed(), one.failed());
      if (one.failed()) {
        EXPECT_EQ(difference(one.text.substr(0, d->text.size()), d->text), "");
      } else {
        EXPECT_EQ(difference(one.text, d->text), "");
        EXPECT_EQ(d->after_end, 0);
      }
    }
  }
}

// ===========================================================================
// The window of recent output: strings copied from where they last
// appeared. Without it every string is walked; both give the same bytes.

constexpr std::size_t small_window = 65536;

// Streams many times the window's size: most strings come from the window,
// many from entries whose place slid out of it (walked and placed anew).
TEST_F(LzwWindow, SlidesManyTimesAgainstCompress) {
  ScratchDir dir;
  std::mt19937 rng(1999);
  struct Case {
    const char* name;
    std::string data;
    std::vector<int> widths;
    std::size_t window_bytes;
    std::vector<int> counts;
  };
  const std::string& mixed = corpus()[7].data;  // 1.4 MB, clears now and then
  const Case cases[] = {
      {"mixed, small window",
       mixed,
       {16, 13, 10},
       small_window,
       {1, 1024, 32767}},
      {"long runs, small window",
       corpus()[6].data,
       {16, 12},
       small_window,
       {3, 32767}},
      {"mixed, no window", mixed, {16}, 0, {1024}},
      {"long text, full window",
       words(rng, 9000000),
       {16},
       default_window_bytes,
       {32767}},
  };
  for (const Case& c : cases) {
    for (int bits : c.widths) {
      std::string stream = compress_real(dir, c.data, bits);
      for (int count : c.counts) {
        SCOPED_TRACE(std::string(c.name) + ", -b " + std::to_string(bits) +
                     ", pieces of " + std::to_string(count));
        Decoded d = decode_fresh(stream, count, c.window_bytes);
        ASSERT_EQ(d.open, 0);
        ASSERT_FALSE(d.failed());
        EXPECT_EQ(difference(c.data, d.text), "");
        EXPECT_EQ(d.after_end, 0);
      }
    }
  }
}

// Events placed right where the window slides: with single-byte strings
// and pieces of 1024 the window of 65536 slides as the read after the one
// that ends with output byte 65537 starts, and that read's first code is
// the 65538th. Each event comes a few codes either side of it: a clear, a
// self-defined code (its string copied from the edge of what was kept), and
// codes whose strings slid out of the window.
TEST_F(LzwWindow, EventsAtASlide) {
  ScratchDir dir;
  constexpr int slide_code = 65537;  // 0-based index of the first code after it
  enum class Event { clear, self_defined, slid_out };
  for (Event event : {Event::clear, Event::self_defined, Event::slid_out}) {
    for (int offset = -2; offset <= 2; ++offset) {
      SCOPED_TRACE("event " + std::to_string(static_cast<int>(event)) +
                   " at offset " + std::to_string(offset));
      CodePacker packer(16, true);
      auto literal = [](int i) { return 'a' + i % 23; };
      int i = 0;
      // A clear well before keeps the dictionary from filling up; the
      // strings of the entries made after it slide out.
      for (; i < 20000; ++i) packer.code(literal(i));
      packer.clear();
      for (; i < slide_code + offset; ++i) packer.code(literal(i));
      switch (event) {
        case Event::clear:
          packer.clear();
          for (int c : {int{'x'}, int{'y'}, 257, 259, 260, int{'z'}})
            packer.code(c);
          break;
        case Event::self_defined:
          for (int k = 0; k < 3; ++k) packer.code(packer.free_entry() - 1);
          break;
        case Event::slid_out:  // entries made just after the early clear
          for (int c : {256 + 1, 256 + 5, 256 + 1, 256 + 900, 256 + 5})
            packer.code(c);
          break;
      }
      for (int k = 0; k < 3000; ++k) packer.code(literal(k * 7));
      std::string stream = packer.finish();
      std::string want = gunzip(dir, stream);
      ASSERT_GT(want.size(), static_cast<std::size_t>(slide_code));
      for (std::size_t window_bytes : {small_window, std::size_t{0}}) {
        Decoded d = decode_fresh(stream, 1024, window_bytes);
        ASSERT_FALSE(d.failed());
        EXPECT_EQ(difference(want, d.text), "")
            << (window_bytes ? "window" : "walked");
      }
    }
  }
}

// Whatever the stream, sound or not, the window changes nothing: the same
// bytes as walking every string, or the same failure at the same code.
TEST_F(LzwWindow, SameBytesAsWalkingOnAnyStream) {
  std::mt19937 rng(23);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string stream = random_code_stream(rng);
    int count = round % 3 == 0 ? 1 : round % 3 == 1 ? 1000 : 32767;
    Decoded walked = decode_fresh(stream, count, 0);
    Decoded copied = decode_fresh(stream, count, small_window);
    ASSERT_EQ(walked.open, 0);
    ASSERT_EQ(copied.failed(), walked.failed());
    if (walked.failed()) {
      std::size_t common = std::min(walked.text.size(), copied.text.size());
      EXPECT_EQ(difference(walked.text.substr(0, common),
                           copied.text.substr(0, common)),
                "");
    } else {
      EXPECT_EQ(difference(walked.text, copied.text), "");
    }
  }
}

// The window is an addition: when it or the code positions cannot be had,
// the tables serve the full width and every string is walked.
// A stream opened after another starts with none of its entries: a code
// that named one there is invalid here, with the window as without it.
TEST_F(LzwWindow, NextStreamForgetsTheEntriesOfTheLast) {
  std::string first = packed(16, true, {'a', 'b', 'c', 'd', 257, 258});
  std::string second = packed(16, true, {'x', 'y', 259});
  for (std::size_t window_bytes : both_decoders) {
    SCOPED_TRACE(window_bytes ? "window" : "walked");
    EXPECT_EQ(decode_fresh(first, 1024, window_bytes).text, "abcdabbc");
    Decoded d = decode(second, 1024);  // the same tables
    EXPECT_TRUE(d.failed());
    EXPECT_EQ(d.text, std::string("xy").substr(0, d.text.size()));
  }
}

TEST_F(LzwWindow, MissingWindowWalksEveryString) {
  ScratchDir dir;
  const std::string& text = corpus()[2].data;
  std::string stream = compress_real(dir, text, 16);
  for (char what : {'w', 'c'}) {
    SCOPED_TRACE(std::string("failing ") + what);
    lzw_free_tables();
    watch_allocations(what, 0);
    Decoded d = decode(stream, 1024);
    EXPECT_EQ(d.open, 0);
    EXPECT_EQ(lzw_state.table_width, 16);
    EXPECT_EQ(lzw_state.window, nullptr);
    EXPECT_EQ(difference(text, d.text), "");
  }
}

}  // namespace
