#!/usr/bin/env bash
# Makes docs/dialog.png: the setup dialog as the player draws it, under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
durvo=${1:-build/durvo}
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r number <&3
export DISPLAY=":$number"
"$durvo" &
durvo_pid=$!
trap 'kill $durvo_pid $xvfb_pid 2>/dev/null || true' EXIT
sleep 3
xdotool mousemove 1000 760
window=$(xdotool search --onlyvisible --class durvo | head -1)
geometry=$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')
eval "$geometry"
import -window root -crop "${WIDTH}x${HEIGHT}+0+0" +repage docs/dialog.png
echo "docs/dialog.png: ${WIDTH}x${HEIGHT}"
