#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo data and plays the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${DURVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURVO_TESTS=OFF -DDURVO_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
# The build makes escena/ next to the program; the player reads it from its working folder.
exec "$build/durvo" --data "$build" "$@"
