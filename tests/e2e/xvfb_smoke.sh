#!/usr/bin/env bash
# Opens the real SDL window under Xvfb, runs the demo for a few frames and closes the window
# through the close box (a window-system close event at frame 30) early in its opening wipe
# or on its first page.
# Skips (77) where xvfb-run is missing.
set -euo pipefail
orv=$1
demo=$2
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "30 close" >"$work/input.txt"
unset SDL_VIDEODRIVER
# Sanitizer builds: the session bus library under SDL keeps memory until exit, with stacks
# too shallow to suppress; the engine's own leaks are checked by the headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# A private runtime folder, so a running engine of this user is not the one reached.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$orv" --answer=ok,ok,no --box-log="$work/boxes.jsonl" \
  --input="$work/input.txt" --frames=100000 "$demo" || status=$?
if [ "$status" -ne 0 ]; then
  echo "orv exited with $status"
  exit 1
fi
# The demo asks nothing through boxes; one here is an error box.
if [ -s "$work/boxes.jsonl" ]; then
  echo "unexpected boxes:"
  cat "$work/boxes.jsonl"
  exit 1
fi
echo "window opened, ran and closed through the close box"
