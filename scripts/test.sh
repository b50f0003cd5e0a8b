#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit, gl and e2e labels).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DURVO_BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURVO_TESTS=ON -DDURVO_BENCH=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
