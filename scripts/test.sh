#!/bin/sh
# Installs what is missing, builds everything and runs every test headless:
# the Windows build of the whole program under Wine, the native suite (Qt's
# offscreen platform, and Xvfb servers of the tests' own for the tests of
# the real window), then the native suite again with the sanitizers.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
"$source_dir/scripts/install-deps.sh"
"$source_dir/scripts/windows-check.sh" "$source_dir/build-windows"
"$source_dir/scripts/build.sh"
ctest --test-dir "$source_dir/build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
"$source_dir/scripts/sanitize.sh" "$source_dir/build-sanitize"
