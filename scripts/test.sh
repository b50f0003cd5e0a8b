#!/usr/bin/env bash
# Checks the include rules of src/ (scripts/check-includes.sh), builds everything and runs
# the whole test suite (unit, gl and e2e labels); then builds the unit and gl tests again
# with AddressSanitizer and UndefinedBehaviorSanitizer in a second build folder and runs
# them there, the unit tests with leak checking.
# DURVO_BUILD_DIR and DURVO_SANITIZE_DIR name the two folders; DURVO_SANITIZE=0 skips the
# second pass.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DURVO_BUILD_DIR:-build}
sanitize=${DURVO_SANITIZE_DIR:-build-sanitize}
jobs=$(nproc)
bash scripts/check-includes.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURVO_TESTS=ON -DDURVO_BENCH=ON
cmake --build "$build" -j "$jobs"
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
