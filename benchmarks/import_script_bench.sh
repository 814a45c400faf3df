#!/usr/bin/env bash
# A feed in Cyrillic, Greek and Chinese against the same feed in Latin
# letters: builds a Release tree and times gazette-tool import of each
# (1,000 items) in interleaved rounds. ROUNDS (default 9) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
work=$build/script-data
mkdir -p "$work"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAZETTE_TESTS=OFF >/dev/null
cmake --build "$build" --target gazette-tool gazette-tool-writer import_script_bench \
  >"$work/build.log" 2>&1 || { echo "build failed (see $work/build.log)"; exit 1; }
"$build/benchmarks/import_script_bench" "$build/tools/gazette-tool" "$work" "${ROUNDS:-9}"
