#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a bounded time on a scratch copy of its seed corpus, so the inputs a run
# discovers never land in the repository. Exits non-zero when any target crashes, leaks, hangs
# or runs out of memory, naming the input that did it (kept under build-fuzz/fuzz-artifacts/).
# ORV_FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
seconds=${ORV_FUZZ_SECONDS:-20}
jobs=$(nproc)
cache=()
if command -v ccache >/dev/null; then
  cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORV_BUILD_FUZZ=ON -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF "${cache[@]}"
names=()
for src in tests/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  [ "$name" = replay_main ] || names+=("$name")
done
cmake --build build-fuzz -j "$jobs" --target "${names[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$PWD/build-fuzz/fuzz-artifacts"
rm -rf "$artifacts"
# The harnesses' scratch folders go to TMPDIR; keep them inside the folder removed at exit.
export TMPDIR="$work"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/tools/lsan.supp

failed=()
for name in "${names[@]}"; do
  corpus="$work/corpus-$name"
  mkdir -p "$corpus" "$artifacts/$name"
  [ -d "tests/fuzz/corpus/$name" ] && cp -R "tests/fuzz/corpus/$name/." "$corpus/"
  log="$artifacts/$name.log"
  echo "fuzz_$name: ${seconds}s"
  if build-fuzz/tests/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$name/" \
    "$corpus" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" || true
  else
    failed+=("$name")
    echo "fuzz_$name FAILED; log: $log"
    if grep -qE '^==[0-9]+==ERROR|runtime error' "$log"; then
      sed -n -E '/^==[0-9]+==ERROR|runtime error/,/^SUMMARY/p' "$log" | head -80 || true
    else
      tail -40 "$log"
    fi
    for f in "$artifacts/$name"/*; do
      [ -e "$f" ] && echo "fuzz_$name: failing input: $f"
    done
  fi
done

[ ${#failed[@]} -eq 0 ] || echo "fuzzing found faults in: ${failed[*]}"
echo "fuzz: $((${#names[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
