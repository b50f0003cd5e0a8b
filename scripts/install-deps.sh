#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need, when they are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libx11-dev libfontconfig-dev fonts-dejavu-core libfreetype-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev zlib1g-dev
  libmpg123-dev libmp3lame-dev lame
  xvfb xauth xdotool x11-utils imagemagick python3 libxfixes3
  ffmpeg
  g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64
  help2man dpkg-dev desktop-file-utils bash-completion file lintian
  libassimp-dev rapidjson-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
