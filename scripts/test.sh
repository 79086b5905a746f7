#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite twice: optimised, and
# with AddressSanitizer and UndefinedBehaviorSanitizer; last, fuzzes every fuzz target for a
# bounded time in a clang build (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export SDL_NO_SIGNAL_HANDLERS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)
# A compiler cache, when the machine has one, makes repeated runs much shorter.
cache=()
if command -v ccache >/dev/null; then
  cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${cache[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF "${cache[@]}"
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/tools/lsan.supp ctest --test-dir build-asan --output-on-failure -j "$jobs"

bash scripts/fuzz.sh
