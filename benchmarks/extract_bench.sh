#!/usr/bin/env bash
# Builds the story extraction and prints its word recall and precision on
# the benchmark's page set beside python3-readability's, measured in the
# same run. Optional argument: the build directory (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAZETTE_TESTS=OFF >/dev/null
cmake --build "$build" --target extract_bench >/dev/null
pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
python3 benchmarks/extract_pages.py "$pages"
"$build/benchmarks/extract_bench" "$pages" tests/readability_text.py
