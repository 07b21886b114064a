#!/bin/sh
# Builds everything with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite there, the tests of
# the real window on their own Xvfb servers included. Any report fails the
# run: undefined behaviour aborts, and a leak fails the process it is in
# (the program checks for leaks on its way out, see platform/process/programend.cpp).
# Usage: scripts/sanitize.sh [build folder]   (default: build-sanitize)
# VRILLANE_JOBS caps the parallel build and test jobs (default: every CPU).
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-sanitize"}
jobs=${VRILLANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags"
cmake --build "$build_dir" --parallel "$jobs"

# The programs the tests start inherit these.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
