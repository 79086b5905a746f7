#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs the bundled demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
./build/src/orv --headless --box-log=- build/demo
