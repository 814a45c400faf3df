#!/usr/bin/env bash
# Adding one article to large news against copying it: builds a Release
# tree, makes news of 200, 4,000 and 32,000 articles (kept in
# build/bench/append-data for later runs) and times pack --append and
# import --append of one article on a fresh copy each round (import with
# the state file its last run left, and without one), beside cp of
# the two news files, in interleaved rounds. ROUNDS (default 9) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
work=$build/append-data
mkdir -p "$work"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAZETTE_TESTS=OFF >/dev/null
cmake --build "$build" --target gazette-tool gazette-tool-writer pack_append_bench \
  >"$work/build.log" 2>&1 || { echo "build failed (see $work/build.log)"; exit 1; }
"$build/benchmarks/pack_append_bench" "$build/tools/gazette-tool" "$work" "${ROUNDS:-9}"
