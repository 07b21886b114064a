#!/bin/sh
# Installs what is missing, builds Vrillane and starts it.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
"$source_dir/scripts/install-deps.sh"
"$source_dir/scripts/build.sh"
exec "$source_dir/build/app/vrillane"
