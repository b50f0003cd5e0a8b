#!/usr/bin/env bash
# Capture speed in frames per second against real time (60 fps), at 800 x 600 and
# 1920 x 1080, to a folder of PNG frames (zlib level 1, no video encoding) and encoded to
# H.264 with an AAC sound track. Usage: bench/capture_speed.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
  local label=$1; shift
  local start end frames fps
  start=$(date +%s.%N)
  "$build/durvo" --data "$build" --to "$seconds" "$@" >/dev/null 2>"$out/log"
  end=$(date +%s.%N)
  frames=$((seconds * 60))
  awk -v label="$label" -v frames="$frames" -v t0="$start" -v t1="$end" \
    'BEGIN { fps = frames / (t1 - t0); printf "%-28s %7.1f fps  %5.2f x real time\n", label, fps, fps / 60 }' 
}
for size in 800x600 1920x1080; do
  run "$size PNG frames" --resolution "$size" --capture "$out/frames-$size"
  rm -rf "$out/frames-$size"
  run "$size H.264 + AAC" --resolution "$size" --capture "$out/demo-$size.mp4"
done
