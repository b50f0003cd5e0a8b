#!/usr/bin/env bash
# Checks the include rules of src/ (scripts/check-includes.sh), builds everything and runs
# the whole test suite (unit, gl and e2e labels); then builds the unit and gl tests again
# with AddressSanitizer and UndefinedBehaviorSanitizer in a second build folder and runs
# them there, the unit tests with leak checking.
# With MinGW-w64 and Wine installed (scripts/install-deps.sh installs them) the Windows
# build is cross-built beside the first (scripts/build-windows.sh) and its programs run
# under Wine in the suite (label windows); without them those tests are left out, said so.
# DURVO_BUILD_DIR, DURVO_SANITIZE_DIR and DURVO_WINDOWS_DIR name the folders;
# DURVO_SANITIZE=0 skips the second pass, DURVO_WINDOWS=0 the Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DURVO_BUILD_DIR:-build}
sanitize=${DURVO_SANITIZE_DIR:-build-sanitize}
jobs=$(nproc)
windows=${DURVO_WINDOWS_DIR:-build-windows}
bash scripts/check-includes.sh

# The cross build runs while the Linux one builds; its tests wait for both.
windows_build=""
windows_job=""
if [ "${DURVO_WINDOWS:-1}" = 0 ]; then
  echo "test.sh: the Windows build and its tests are skipped (DURVO_WINDOWS=0)"
elif command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
  mkdir -p "$windows"
  windows_build=$(cd "$windows" && pwd)
  DURVO_WINDOWS_DIR="$windows_build" bash scripts/build-windows.sh >"$windows_build/build.log" 2>&1 &
  windows_job=$!
else
  echo "test.sh: the Windows build and its tests are skipped: MinGW-w64 or Wine is missing (bash scripts/install-deps.sh installs them)"
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURVO_TESTS=ON -DDURVO_BENCH=ON \
  -DDURVO_WINDOWS_BUILD="$windows_build"
cmake --build "$build" -j "$jobs"
if [ -n "$windows_job" ]; then
  if ! wait "$windows_job"; then
    cat "$windows_build/build.log" >&2
    echo "test.sh: the Windows build failed" >&2
    exit 1
  fi
  grep '^build-windows:' "$windows_build/build.log" || true
  # The users' zip, with the demo this build made; the windows tests unpack and run it.
  DURVO_WINDOWS_DIR="$windows_build" DURVO_NATIVE_BUILD="$build" bash scripts/build-windows.sh --zip | tail -n 1
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

if [ "${DURVO_SANITIZE:-1}" = 0 ]; then exit 0; fi
echo "test.sh: the unit and gl tests under AddressSanitizer and UndefinedBehaviorSanitizer in $sanitize"
cmake -S . -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURVO_SANITIZE=ON -DDURVO_TESTS=ON -DDURVO_BENCH=OFF
cmake --build "$sanitize" -j "$jobs" --target durvo_unit_tests durvo_gl_tests escena
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=strict_string_checks=1:detect_stack_use_after_return=1
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=1 ctest --test-dir "$sanitize" --output-on-failure -j "$jobs" --timeout 900 -L unit
# Mesa's drivers are unloaded before the leak check runs, so what they keep cannot be told
# from a leak of ours by name: the gl tests run without it.
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 ctest --test-dir "$sanitize" --output-on-failure -j "$jobs" --timeout 900 -L gl
