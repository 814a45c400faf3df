#!/usr/bin/env bash
# Builds the door for speed and prints its start-up and article-open figures
# beside reference tools measured in the same run. Optional argument: the
# build directory (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAZETTE_TESTS=OFF >/dev/null
cmake --build "$build" --target gazette news_bench >/dev/null
"$build/benchmarks/news_bench" "$build/news/gazette" samples/door
