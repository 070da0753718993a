#!/usr/bin/env bash
# Builds the optimised tree and runs the client from its program folder.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR"

PROGRAM_DIR="$(cd "$BUILD_DIR/bin" && pwd)"
echo "Built into the program folder: $PROGRAM_DIR"
ls -1 "$PROGRAM_DIR"
if [ ! -x "$PROGRAM_DIR/LMR" ]; then
  echo "The main program is not built yet; the libraries above are ready to be loaded by it."
  exit 0
fi
exec "$PROGRAM_DIR/LMR" "$@"
