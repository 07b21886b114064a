#!/bin/sh
# Configures and builds Vrillane, its tests and its benchmark in build/.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$source_dir" -B "$source_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$source_dir/build" --parallel "$(nproc 2>/dev/null || echo 2)"
