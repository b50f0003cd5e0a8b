#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo data and plays the demo. Without a
# display it captures the demo to a video file instead and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${DURVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURVO_TESTS=OFF -DDURVO_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/durvo" --data "$build" "$@"
fi
out="$build/durvo-demo.mp4"
echo "play: there is no display here, so the demo is captured to a video file instead"
"$build/durvo" --data "$build" --capture "$out" "$@"
echo "play: the demo is in $(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
