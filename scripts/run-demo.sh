#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs the bundled demo in a window. Without a
# display (no DISPLAY or WAYLAND_DISPLAY) the demo runs headless instead, logging its boxes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ./build/src/orv build/demo
else
  echo "note: no display found; running the demo headless (its boxes are printed as JSON lines)"
  ./build/src/orv --headless --box-log=- build/demo
fi
