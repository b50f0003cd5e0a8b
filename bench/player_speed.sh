#!/usr/bin/env bash
# The live player's speed: frames per second of a windowed run under Xvfb (drawing,
# presenting into the X server, the frame clock) against drawing alone, the same demo drawn
# on the offscreen context with every frame finished (bench_capture_stages --draw-alone).
#   bench/player_speed.sh BUILD_DIR [SECONDS] [SIZES]     e.g. SIZES="800x600 1920x1080"
# The player plays SECONDS of music in real time (no sound device: SDL's dummy driver), so
# its frames over SECONDS is its speed; its CPU-seconds are given too, which depend less on
# what else the machine runs.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
out=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT

for size in ${3:-800x600 1920x1080}; do
  width=${size%x*}
  height=${size#*x}
  # A screen larger than the window, so that none of it is clipped.
  Xvfb -displayfd 1 -screen 0 "$((width + 64))x$((height + 64))x24" -nolisten tcp >"$out/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
  display=":$(head -1 "$out/display")"
  DISPLAY=$display SDL_AUDIODRIVER=dummy DURVO_UNATTENDED=1 /usr/bin/time -f "%U %S" -o "$out/cpu" \
    "$build/durvo" --data "$build" --no-dialog --window --no-vsync --resolution "$size" --to "$seconds" \
    --trace "$out/trace.jsonl" 2>"$out/log" || { cat "$out/log" >&2; exit 1; }
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  frames=$(wc -l <"$out/trace.jsonl")
  cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$out/cpu")
  alone=$(cd "$build" && "$build/bench/bench_capture_stages" "$size" "$seconds" --draw-alone |
    sed -n 's/^drawing \([0-9.]*\) fps/\1/p')
  awk -v size="$size" -v frames="$frames" -v s="$seconds" -v cpu="$cpu" -v alone="$alone" 'BEGIN {
    fps = frames / s
    printf "%s: player in a window %.1f fps (%d frames in %d s of music, %s CPU-s), drawing alone %.1f fps: %.2fx\n",
      size, fps, frames, s, cpu, alone, fps / alone
  }'
done
