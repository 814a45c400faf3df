#!/usr/bin/env bash
# Decoding speed of the door's .Z decoder against the usual tools. Builds a
# Release tree, makes these inputs and compresses them with compress -b 16:
#   text      ~43 MB of the system's documentation and Perl sources
#   mixed     ~52 MB of 1 MB text pieces between 256 KB pieces of shared
#             libraries
#   articles  168 article-sized texts of 1 KB to 64 KB
#   small     one 1 KB text, one process for it (start-up and set-up cost)
#   zeros     300 MB of zeros, a 42 KB stream of strings up to 24 KB long
# and times, in interleaved rounds (each round runs every row once, in turn),
# compress -dc, gzip -dc, gazette-tool unz (whole processes, the articles all
# in one process each) and the in-process decoder (lzw_bench: decoding only,
# byte source over the open file). Prints the best round of each as MB/s of
# output and against the faster of compress and gzip, with the fewest page
# faults of a run; asserts nothing. ROUNDS (default 7; the small file 300)
# may be set; BEFORE_TOOL, a gazette-tool built from another commit, adds a
# row for it, to compare a change before and after in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-7}
build=build/bench
work=$build/lzw-data
mkdir -p "$work"

echo "== building a Release tree in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAZETTE_TESTS=OFF >/dev/null
cmake --build "$build" --target lzw_bench tool_unz_bench gazette-tool >"$work/build.log" 2>&1 ||
  { echo "build failed (see $work/build.log)"; exit 1; }
bench=$build/benchmarks/lzw_bench
race=$build/benchmarks/tool_unz_bench
# The tool runs as a copy, as an install leaves it: the file the linker
# has just written takes about 40 us longer to start than the same bytes
# copied, near a tenth of a small file's run.
cp "$build/tools/gazette-tool" "$work/gazette-tool"
tool=$work/gazette-tool
before_rows=()
if [ -n "${BEFORE_TOOL:-}" ]; then
  cp "$BEFORE_TOOL" "$work/gazette-tool-before"
  before_rows=("gazette-tool unz before=$work/gazette-tool-before unz")
fi

echo "== making the inputs in $work"
# Text: the system's documentation and Perl sources (any text serves: the
# dictionary forgets all but the last few hundred kilobytes); binary: shared
# libraries.
if [ ! -s "$work/text.pool" ]; then
  find /usr/share/doc /usr/share/common-licenses /usr/share/vim /usr/share/perl5 \
       /usr/share/perl /usr/lib/x86_64-linux-gnu/perl-base \
       -type f \( -name copyright -o -name '*.txt' -o -name '*.pm' -o -name '*.pod' \) \
       2>/dev/null | LC_ALL=C sort | xargs -r cat 2>/dev/null | head -c 45000000 >"$work/text.pool" || true
  if [ "$(stat -c %s "$work/text.pool")" -lt 1048576 ]; then
    find . -path ./build -prune -o -type f \( -name '*.md' -o -name '*.cc' -o -name '*.h' \) \
         -print | LC_ALL=C sort | xargs cat >>"$work/text.pool"
  fi
  find /usr/lib/x86_64-linux-gnu /usr/lib -maxdepth 1 -type f -name '*.so*' 2>/dev/null |
    LC_ALL=C sort | xargs cat 2>/dev/null | head -c 20000000 >"$work/bin.pool" || true
fi
text_mb=$(( $(stat -c %s "$work/text.pool") / 1048576 ))
[ "$text_mb" -ge 1 ] || text_mb=1
bin_quarters=$(( $(stat -c %s "$work/bin.pool") / 262144 ))
[ "$bin_quarters" -ge 1 ] || bin_quarters=1

# compress exits 2 when the output is not smaller; the stream is written.
squeeze() { compress -c -b 16 <"$1" >"$2" || [ $? -eq 2 ]; }

cp "$work/text.pool" "$work/text"
: >"$work/mixed"
for ((i = 0; i < 42; ++i)); do  # 1 MB text + 256 KB binary
  dd if="$work/text.pool" bs=1M skip=$((i % text_mb)) count=1 status=none >>"$work/mixed"
  dd if="$work/bin.pool" bs=256K skip=$((i * 7 % bin_quarters)) count=1 status=none >>"$work/mixed"
done
for name in text mixed; do squeeze "$work/$name" "$work/$name.Z"; done
head -c 1024 "$work/text.pool" >"$work/small"
squeeze "$work/small" "$work/small.Z"
[ -s "$work/zeros.Z" ] || head -c 300000000 /dev/zero | compress -c -b 16 >"$work/zeros.Z"

articles=$work/articles
rm -rf "$articles"
mkdir -p "$articles"
article_bytes=0
offset=0
for size_kb in 1 2 4 8 16 32 64; do
  for ((k = 0; k < 24; ++k)); do
    bytes=$(( size_kb * 1024 - k * size_kb * 13 ))
    dd if="$work/text.pool" of="$articles/a.txt" bs=64K iflag=skip_bytes,count_bytes \
       skip="$offset" count="$bytes" status=none
    offset=$(( (offset + bytes * 37) % (text_mb * 1048576 - 70000) ))
    squeeze "$articles/a.txt" "$(printf "%s/%02d-%02d.Z" "$articles" "$size_kb" "$k")"
    article_bytes=$(( article_bytes + bytes ))
  done
done
rm -f "$articles/a.txt"
article_list=$(ls "$articles"/*.Z | tr '\n' ' ')

# Correctness first: a benchmark of wrong output means nothing.
for name in text mixed; do
  "$bench" -w "$work/$name.Z" | cmp -s - "$work/$name" || { echo "lzw_bench: $name differs"; exit 1; }
  "$tool" unz "$work/$name.Z" | cmp -s - "$work/$name" || { echo "gazette-tool: $name differs"; exit 1; }
done
# shellcheck disable=SC2086
cmp -s <("$tool" unz $article_list) <(compress -dc $article_list) ||
  { echo "gazette-tool: the articles differ"; exit 1; }
for name in small zeros; do
  cmp -s <("$tool" unz "$work/$name.Z") <(compress -dc "$work/$name.Z") ||
    { echo "gazette-tool: $name differs"; exit 1; }
done

# race OUTPUT_BYTES FILES...: the four rows, interleaved (RACE_ROUNDS of
# them, default ROUNDS).
race() {
  local bytes=$1
  shift
  "$race" "${RACE_ROUNDS:-$rounds}" "$bytes" \
    "compress -dc=compress -dc $*" \
    "gzip -dc=gzip -dc $*" \
    "gazette-tool unz=$tool unz $*" \
    "${before_rows[@]/%/ $*}" \
    "lzw_bench*=$bench -s -r 1 $*"
}

size_of() { stat -c %s "$1"; }
echo
echo "== text: $(( $(size_of "$work/text") / 1000000 )) MB," \
     "compressed $(( $(size_of "$work/text.Z") / 1000000 )) MB (best of $rounds rounds)"
race "$(size_of "$work/text")" "$work/text.Z"
echo
echo "== mixed text and binary: $(( $(size_of "$work/mixed") / 1000000 )) MB," \
     "compressed $(( $(size_of "$work/mixed.Z") / 1000000 )) MB (best of $rounds rounds)"
race "$(size_of "$work/mixed")" "$work/mixed.Z"
echo
echo "== articles: 168 streams of 1 KB to 64 KB, $(( article_bytes / 1000 )) KB of text," \
     "all in one process each (best of $rounds rounds)"
# shellcheck disable=SC2086
race "$article_bytes" $article_list
echo
small_rounds=${SMALL_ROUNDS:-300}
echo "== one process for one small file: 1 KB of text, compressed" \
     "$(size_of "$work/small.Z") bytes (best of $small_rounds rounds)"
RACE_ROUNDS=$small_rounds race 1024 "$work/small.Z"
echo
echo "== 300 MB of zeros, compressed $(( $(size_of "$work/zeros.Z") / 1000 )) KB:" \
     "strings beyond the door's 8000 bytes (best of $rounds rounds)"
"$race" "$rounds" 300000000 \
  "compress -dc=compress -dc $work/zeros.Z" \
  "gzip -dc=gzip -dc $work/zeros.Z" \
  "gazette-tool unz=$tool unz $work/zeros.Z" \
  "${before_rows[@]/%/ $work/zeros.Z}" \
  "lzw_bench -l*=$bench -l -s -r 1 $work/zeros.Z"
