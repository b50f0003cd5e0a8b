#!/usr/bin/env bash
# Cross-builds the Windows programs (durvo.exe, durvo-tool.exe) on Debian with MinGW-w64.
# The libraries they need are built from Debian's own source packages (apt-get source, with a
# deb-src twin of the system's Debian entries added once) and kept in $out/deps, so that a
# second run only builds the programs; zlib comes from libz-mingw-w64-dev. Nothing is fetched
# from anywhere but the system's Debian archive.
#   scripts/build-windows.sh          libraries, then the programs in build-windows/bin
#   scripts/build-windows.sh --zip    the same, then the users' zip in build-windows/
# DURVO_WINDOWS_DIR names the folder (build-windows); DURVO_NATIVE_BUILD the Linux build whose
# generated escena/ goes into the zip (build; it is built there when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${DURVO_WINDOWS_DIR:-build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
deps=$out/deps
prefix=$deps/prefix
jobs=${DURVO_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
make_zip=0
for arg in "$@"; do
  case $arg in
    --zip) make_zip=1 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-windows: unknown argument $arg" >&2; exit 2 ;;
  esac
done

for tool in $triple-g++-posix $triple-windres dpkg-source; do
  if ! command -v "$tool" >/dev/null; then
    echo "build-windows: $tool is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
[ -f /usr/$triple/include/zlib.h ] || { echo "build-windows: libz-mingw-w64-dev is missing" >&2; exit 1; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# apt-get source needs deb-src entries; the system lists only binary ones. The twin repeats
# each Debian entry with the deb-src type, so the sources are those of the release in use.
ensure_source_entries() {
  if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then return 0; fi
  local twin=/etc/apt/sources.list.d/durvo-deb-src
  if [ ! -f $twin.sources ] && [ ! -f $twin.list ]; then
    echo "build-windows: adding deb-src entries for the release in use"
    python3 - "$twin" <<'EOF' | $sudo sh -c 'cat > "$0"' "$twin.tmp"
import glob, re, sys
stanzas, lines = [], []
for name in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    if 'durvo-deb-src' in name: continue
    for stanza in re.split(r'\n\s*\n', open(name).read()):
        kept = [l for l in stanza.splitlines() if l.strip() and not l.lstrip().startswith('#')]
        types = next((l.split(':', 1)[1].split() for l in kept if l.startswith('Types:')), [])
        if 'deb' in types and 'debian' in stanza:
            stanzas.append('\n'.join('Types: deb-src' if l.startswith('Types:') else l for l in kept))
for name in ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')):
    try: text = open(name).read()
    except OSError: continue
    lines += ['deb-src ' + l[4:] for l in text.splitlines() if l.startswith('deb ') and 'debian' in l]
print('\n\n'.join(stanzas) if stanzas else '\n'.join('#' + l for l in lines))
print('#LIST#')
print('\n'.join(lines))
EOF
    # One output holds both forms; split it into the two files apt reads.
    $sudo python3 - "$twin" <<'EOF'
import sys
twin = sys.argv[1]
text = open(twin + '.tmp').read()
stanzas, lines = text.split('#LIST#\n', 1)
if not stanzas.lstrip().startswith('#'): open(twin + '.sources', 'w').write(stanzas.strip() + '\n')
if lines.strip(): open(twin + '.list', 'w').write(lines.strip() + '\n')
EOF
    $sudo rm -f "$twin.tmp"
  fi
  $sudo apt-get update -qq
}

# Unpacks Debian's source package $1 (with Debian's patches applied) into $deps/src and prints
# its folder.
fetch_source() {
  local package=$1 dsc
  mkdir -p "$deps/src"
  dsc=$(ls "$deps/src/${package}"_*.dsc 2>/dev/null | head -n1 || true)
  if [ -z "$dsc" ]; then
    ensure_source_entries >&2
    # A detached signature of an upstream tarball may be missing from the archive's mirror;
    # every file that matters is checked against the signed index all the same.
    (cd "$deps/src" && apt-get source --download-only -qq "$package" >"$package.fetch.log" 2>&1) || true
    dsc=$(ls "$deps/src/${package}"_*.dsc 2>/dev/null | head -n1 || true)
    [ -n "$dsc" ] || { echo "build-windows: apt-get source $package failed:" >&2; cat "$deps/src/$package.fetch.log" >&2; exit 1; }
  fi
  local folder=$deps/src/$package-src
  if [ ! -d "$folder" ]; then
    (cd "$deps/src" && dpkg-source --no-check -x "$(basename "$dsc")" "$folder" >/dev/null) ||
      { echo "build-windows: unpacking $dsc failed" >&2; rm -rf "$folder"; exit 1; }
  fi
  echo "$folder"
}

cmake_dep() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$deps/build/$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DDURVO_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$deps/build/$name.log" 2>&1 &&
    cmake --build "$deps/build/$name" -j "$jobs" >>"$deps/build/$name.log" 2>&1 &&
    cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1 ||
    { echo "build-windows: building $name failed; see $deps/build/$name.log" >&2; tail -n 20 "$deps/build/$name.log" >&2; exit 1; }
}

# Builds one library unless its stamp says this recipe already did.
build_dep() {
  local name=$1 recipe=$2
  local stamp=$deps/stamps/$name
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then return 0; fi
  echo "build-windows: building $name"
  mkdir -p "$deps/build" "$deps/stamps" "$prefix"
  local start=$SECONDS
  "build_$name"
  echo "$recipe" >"$stamp"
  echo "build-windows: $name built in $((SECONDS - start)) s"
}

build_zlib() {
  # libz-mingw-w64-dev's import library and DLL, copied so that one prefix holds everything.
  mkdir -p "$prefix/lib" "$prefix/include" "$prefix/bin" "$prefix/lib/pkgconfig"
  cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
  cp /usr/$triple/lib/libz.dll.a "$prefix/lib/"
  cp /usr/$triple/lib/zlib1.dll "$prefix/bin/"
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: zlib\nDescription: zlib\nVersion: 1.2\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$prefix" >"$prefix/lib/pkgconfig/zlib.pc"
}

build_libpng() {
  local source
  source=$(fetch_source libpng1.6)
  cmake_dep libpng "$source" -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.dll.a"
}

build_libjpeg() {
  local source
  source=$(fetch_source libjpeg-turbo)
  # The SIMD code needs nasm; the C code gives the same pixels for the decoder's settings.
  cmake_dep libjpeg "$source" -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JPEG8=OFF
}

build_mpg123() {
  local source
  source=$(fetch_source mpg123)
  mkdir -p "$deps/build/mpg123"
  (cd "$deps/build/mpg123" &&
    "$source/configure" --host=$triple --prefix="$prefix" --enable-shared --disable-static \
      --with-audio=dummy --enable-modules=no --with-cpu=x86-64 CC=$triple-gcc-posix >../mpg123.log 2>&1 &&
    make -j "$jobs" >>../mpg123.log 2>&1 && make install >>../mpg123.log 2>&1) ||
    { echo "build-windows: building mpg123 failed; see $deps/build/mpg123.log" >&2; tail -n 20 "$deps/build/mpg123.log" >&2; exit 1; }
}

build_sdl2() {
  local source
  source=$(fetch_source libsdl2)
  cmake_dep sdl2 "$source" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
}

build_freetype() {
  local source
  source=$(fetch_source freetype)
  cmake_dep freetype "$source" -DBUILD_SHARED_LIBS=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.dll.a"
}

build_sdl2ttf() {
  local source
  source=$(fetch_source libsdl2-ttf)
  cmake_dep sdl2ttf "$source" -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2" -Dfreetype_DIR="$prefix/lib/cmake/freetype"
}

total=$SECONDS
build_dep zlib 1
build_dep libpng 1
build_dep libjpeg 1
build_dep mpg123 1
build_dep sdl2 1
build_dep freetype 1
build_dep sdl2ttf 1
echo "build-windows: libraries ready in $prefix ($((SECONDS - total)) s)"

# The programs, in $out with the DLLs beside them in $out/bin.
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DDURVO_WINDOWS_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out" -j "$jobs"
echo "build-windows: $out/bin/durvo.exe and durvo-tool.exe built"

if [ "$make_zip" = 1 ]; then
  native=${DURVO_NATIVE_BUILD:-build}
  if [ ! -f "$native/escena/actions.bin" ]; then
    echo "build-windows: making the demo with the Linux build in $native"
    cmake -S "$root" -B "$native" >/dev/null
    cmake --build "$native" -j "$jobs" --target escena
  fi
  cmake -S "$root" -B "$out" -DDURVO_ESCENA_DIR="$(cd "$native" && pwd)/escena" >/dev/null
  (cd "$out" && cpack -G ZIP >/dev/null)
  echo "build-windows: $(ls "$out"/durvo-*-windows-x86_64.zip)"
fi
