#!/usr/bin/env bash
# Decoding speed of the door's .Z decoder against the usual tools: builds a
# Release tree, makes a ~50 MB mixed text/binary input, compresses it with
# compress -b 16 and times, interleaved over several rounds, gazette-tool unz,
# the in-process benchmark, compress -dc and gzip -dc; then the same over a
# set of article-sized streams (1 KB to 64 KB). Prints figures; asserts
# nothing. ROUNDS (default 5) and MEGABYTES (default 50) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-5}
megabytes=${MEGABYTES:-50}
build=build/bench
work=$build/lzw-data
mkdir -p "$work"

echo "== building a Release tree in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAZETTE_TESTS=OFF >/dev/null
bench=$build/benchmarks/lzw_bench
if ! cmake --build "$build" --target lzw_bench >"$work/build.log" 2>&1; then
  # The benchmarks link every library; when another one does not build yet,
  # build the decoder alone and link the benchmark by hand.
  echo "note: the lzw_bench target did not build (see $work/build.log);" \
       "linking it against the decoder library alone"
  cmake --build "$build" --target lzw >/dev/null
  c++ -std=c++20 -O3 -DNDEBUG -I. benchmarks/lzw_bench.cc "$build/lzw/liblzw.a" -o "$work/lzw_bench"
  bench=$work/lzw_bench
fi
tool=$build/tools/gazette-tool
if ! cmake --build "$build" --target gazette-tool >>"$work/build.log" 2>&1; then
  tool=""
fi

echo "== making a ${megabytes} MB input"
# Text: the system's documentation (any text serves: the dictionary forgets
# all but the last few hundred kilobytes); binary: programs.
if [ ! -s "$work/text.pool" ]; then
  find /usr/share/doc /usr/share/common-licenses /usr/share/vim /usr/share/perl5 \
       -type f \( -name copyright -o -name '*.txt' -o -name '*.pm' -o -name '*.pod' \) \
       2>/dev/null | LC_ALL=C sort | xargs -r cat 2>/dev/null | head -c 30000000 >"$work/text.pool" || true
  if [ "$(stat -c %s "$work/text.pool")" -lt 1048576 ]; then
    find . -path ./build -prune -o -type f \( -name '*.md' -o -name '*.cc' -o -name '*.h' \) \
         -print | LC_ALL=C sort | xargs cat >>"$work/text.pool"
  fi
  find /usr/bin -type f 2>/dev/null | LC_ALL=C sort | xargs cat 2>/dev/null |
    head -c 20000000 >"$work/bin.pool" || true
fi
text_mb=$(( $(stat -c %s "$work/text.pool") / 1048576 ))
[ "$text_mb" -ge 1 ] || text_mb=1
bin_quarters=$(( $(stat -c %s "$work/bin.pool") / 262144 ))
[ "$bin_quarters" -ge 1 ] || bin_quarters=1
input=$work/mixed
: >"$input"
for ((i = 0; i < megabytes * 4 / 5; ++i)); do  # 1 MB text + 256 KB binary
  dd if="$work/text.pool" bs=1M skip=$((i % text_mb)) count=1 status=none >>"$input"
  dd if="$work/bin.pool" bs=256K skip=$((i % bin_quarters)) count=1 status=none >>"$input"
done
status=0
compress -c -b 16 <"$input" >"$input.Z" || status=$?
[ "$status" -le 2 ] || { echo "compress failed ($status)"; exit 1; }
out_bytes=$(stat -c %s "$input")
echo "input $(( out_bytes / 1000000 )) MB, compressed $(( $(stat -c %s "$input.Z") / 1000000 )) MB"

# Correctness first: a benchmark of wrong output means nothing.
"$bench" -w "$input.Z" | cmp -s - "$input" || { echo "lzw_bench output differs"; exit 1; }
if [ -n "$tool" ]; then
  if ! "$tool" unz "$input.Z" 2>/dev/null | cmp -s - "$input"; then
    echo "note: gazette-tool unz is missing or its output differs; its row is skipped"
    tool=""
  fi
else
  echo "note: gazette-tool did not build (see $work/build.log); its row is skipped"
fi

# seconds COMMAND...: wall time of one run, output thrown away.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.4f", $2 - $1}'
}

# race LABEL... -- runs each row's command once per round, in turn, and
# prints the best time of each as MB/s of output and against the faster of
# compress and gzip. Rows: parallel arrays names[] and commands[].
race() {
  local bytes=$1
  local -a best=()
  local i r t
  for ((i = 0; i < ${#names[@]}; ++i)); do best[i]=999999; done
  for ((r = 0; r < rounds; ++r)); do
    for ((i = 0; i < ${#names[@]}; ++i)); do
      t=$(seconds bash -c "${commands[i]}")
      best[i]=$(echo "$t ${best[i]}" | awk '{print ($1 < $2) ? $1 : $2}')
    done
  done
  local peer=999999
  for ((i = 0; i < ${#names[@]}; ++i)); do
    case ${names[i]} in compress*|gzip*)
      peer=$(echo "${best[i]} $peer" | awk '{print ($1 < $2) ? $1 : $2}');;
    esac
  done
  printf "  %-36s %9s %10s %s\n" "" "best s" "MB/s" "speed vs faster peer"
  for ((i = 0; i < ${#names[@]}; ++i)); do
    echo "${names[i]} ${best[i]} $bytes $peer" |
      awk '{gsub(/~/, " ", $1); printf "  %-36s %9.4f %10.1f %6.2fx\n", $1, $2, $3 / $2 / 1e6, $4 / $2}'
  done
}

echo
echo "== one ${megabytes} MB stream (best of $rounds interleaved rounds, wall time per process)"
names=() commands=()
if [ -n "$tool" ]; then names+=("gazette-tool~unz"); commands+=("$tool unz $input.Z"); fi
names+=("lzw_bench~-b~32767" "lzw_bench~-b~1024" "compress~-dc" "gzip~-dc")
commands+=("$bench -r 1 $input.Z" "$bench -r 1 -b 1024 $input.Z" "compress -dc $input.Z" "gzip -dc $input.Z")
race "$out_bytes"
echo "  in-process figures (decoding only, no process start or output):"
"$bench" -r "$rounds" "$input.Z" | sed 's/^/    /'
"$bench" -r "$rounds" -b 1024 "$input.Z" | sed 's/^/    /'
"$bench" -r "$rounds" -m -b 1024 "$input.Z" | sed 's/^/    /'

echo
echo "== article-sized streams, 1 KB to 64 KB"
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
    offset=$(( (offset + bytes) % (text_mb * 1048576 - 70000) ))
    name=$(printf "%s/%02d-%02d.Z" "$articles" "$size_kb" "$k")
    compress -c -b 16 <"$articles/a.txt" >"$name" || [ $? -eq 2 ]
    article_bytes=$(( article_bytes + $(stat -c %s "$articles/a.txt") ))
  done
done
rm -f "$articles/a.txt"
count=$(ls "$articles" | wc -l)
echo "  $count streams, $(( article_bytes / 1000 )) KB of text"
names=() commands=()
list="$articles/*.Z"
names+=("lzw_bench~-b~1024~(one~process)"); commands+=("$bench -r 1 -b 1024 $list")
if [ -n "$tool" ]; then names+=("gazette-tool~unz~(one~process)"); commands+=("$tool unz $list"); fi
if [ -n "$tool" ]; then
  names+=("gazette-tool~unz~(process~each)"); commands+=("for f in $list; do $tool unz \$f; done")
fi
names+=("compress~-dc~(process~each)" "gzip~-dc~(process~each)")
commands+=("for f in $list; do compress -dc \$f; done" "for f in $list; do gzip -dc \$f; done")
race "$article_bytes"
echo "  (one process per stream is mostly process start-up; the in-process figure:)"
"$bench" -r "$rounds" -b 1024 $list | sed 's/^/    /'
