#!/usr/bin/env bash
# Capture speed against the speed of its slowest stage, each stage measured alone in the
# same run on the same frames: drawing with read-back, the conversion to yuv420p (with the
# frame hash), PNG compression, and x264 fed the converted frames through a pipe.
#   bench/capture_speed.sh BUILD_DIR [SECONDS] [SIZES]     speed, e.g. SIZES="800x600 1920x1080"
#   bench/capture_speed.sh BUILD_DIR --memory [OTHER_BUILD] peak memory of a whole-demo H.264
#     capture in one process, the player and ffmpeg apart; with OTHER_BUILD the same for that
#     build beside it.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The fps on a capture's end line: frames written over the time from the first frame to the
# complete file.
capture_fps() { sed -n 's/.*s, \([0-9.]*\) fps)$/\1/p' "$1" | tail -1; }

# Peak resident memory of one whole-demo capture: the player's (its high-water mark, read
# until it ends) and the largest ffmpeg's (through a wrapper first on PATH).
memory() {
  local player=$1 label=$2 pid peak=0 hwm
  mkdir -p "$out/bin"
  printf '#!/bin/sh\nexec /usr/bin/time -f %%M -a -o %s %s "$@"\n' "$out/ffmpeg-kb" "$(command -v ffmpeg)" >"$out/bin/ffmpeg"
  chmod +x "$out/bin/ffmpeg"
  : >"$out/ffmpeg-kb"
  PATH="$out/bin:$PATH" "$player/durvo" --data "$player" --jobs 1 --capture "$out/whole.mp4" 2>"$out/log" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    sleep 0.2
  done
  wait "$pid"
  printf '%-10s player %4d MB   ffmpeg %4d MB   (%s fps)\n' "$label" $((peak / 1024)) \
    $(($(sort -n "$out/ffmpeg-kb" | tail -1) / 1024)) "$(capture_fps "$out/log")"
  rm -f "$out/whole.mp4"
}

if [ "${2:-}" = "--memory" ]; then
  memory "$build" "this build"
  if [ -n "${3:-}" ]; then memory "$(cd "$3" && pwd)" "other"; fi
  exit 0
fi

seconds=${2:-30}
for size in ${3:-800x600}; do
  (cd "$build" && "$build/bench/bench_capture_stages" "$size" "$seconds" "$out/frames.yuv") >"$out/stages"
  draw=$(sed -n 's/^drawing+readback \([0-9.]*\) fps/\1/p' "$out/stages")
  convert=$(sed -n 's/^hash+yuv420p (one thread) \([0-9.]*\) fps/\1/p' "$out/stages")
  png=$(sed -n 's/^png compress+write (one thread) \([0-9.]*\) fps/\1/p' "$out/stages")
  frames=$(sed -n 's/^frames \([0-9]*\)/\1/p' "$out/stages")
  start=$(date +%s.%N)
  cat "$out/frames.yuv" | ffmpeg -v error -nostdin -f rawvideo -pix_fmt yuv420p -s "$size" -r 60 -i pipe:0 \
    -c:v libx264 -preset veryfast -crf 18 -f matroska -y /dev/null
  end=$(date +%s.%N)
  x264=$(awk -v f="$frames" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", f / (b - a) }')
  rm -f "$out/frames.yuv"
  # One process (--jobs 1): its stages run at once on the same cores, against each alone.
  "$build/durvo" --data "$build" --resolution "$size" --to "$seconds" --jobs 1 --capture "$out/demo.mp4" 2>"$out/log"
  h264=$(capture_fps "$out/log")
  "$build/durvo" --data "$build" --resolution "$size" --to "$seconds" --jobs 1 --capture "$out/frames/" 2>"$out/log"
  folder=$(capture_fps "$out/log")
  rm -rf "$out/frames" "$out/demo.mp4"
  workers=$(awk -v n="$(nproc)" 'BEGIN { w = int(n / 2); if (w < 2) w = 2; if (w > 8) w = 8; print w }')
  awk -v size="$size" -v draw="$draw" -v convert="$convert" -v x264="$x264" -v png="$png" -v h264="$h264" \
      -v folder="$folder" -v workers="$workers" 'BEGIN {
    printf "%s, %d frames: stages alone: drawing %.1f fps, yuv420p %.1f fps a thread (3 threads), x264 %.1f fps, PNG %.1f fps a thread (%d threads)\n",
      size, '"$frames"', draw, convert, x264, png, workers
    slow = draw; if (3 * convert < slow) slow = 3 * convert; if (x264 < slow) slow = x264
    printf "  H.264 capture %6.1f fps = %.2fx real time = %.2fx its slowest stage (%.1f fps)\n", h264, h264 / 60, h264 / slow, slow
    slow = draw; if (workers * png < slow) slow = workers * png
    printf "  PNG folder    %6.1f fps = %.2fx real time = %.2fx its slowest stage (%.1f fps)\n", folder, folder / 60, folder / slow, slow
  }'
done
