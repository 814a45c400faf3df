#!/usr/bin/env bash
# Builds the door for speed and prints how long each screen takes to reach a
# caller at 2400, 9600 and 38400 bit/s beside the time its bytes need.
# Optional argument: the build directory (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAZETTE_TESTS=OFF >/dev/null
cmake --build "$build" --target gazette line_rate_bench >/dev/null
"$build/benchmarks/line_rate_bench" "$build/news/gazette" samples/door
