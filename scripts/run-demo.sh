#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs the bundled demo in a window. Without a
# display (no DISPLAY or WAYLAND_DISPLAY) the demo runs headless instead, played by the input
# of its end-to-end case and printing its messages as they appear.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ./build/src/orv build/demo
else
  echo "note: no display found; running the demo headless (its messages are printed as lines)"
  ./build/src/orv --headless --input=tests/e2e/cases/demo_scene/input.txt --text-log=- build/demo
fi
