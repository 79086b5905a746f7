#!/usr/bin/env bash
# Clicks at known places of a real SDL window under Xvfb and checks that the script sees the
# picture pixels under them: first in a window twice the picture's size, then after the window
# was resized to a wider shape (the picture keeps its aspect, with bars left and right).
# Skips (77) where xvfb-run or xdotool is missing.
set -euo pipefail
orv=$1
orvtool=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$orvtool" asm "$here/window/pointer.orvs" -o "$work/ipl._bp"
"$orvtool" arc pack "$work/system.arc" "$work/ipl._bp" >/dev/null
unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"

cat >"$work/session.sh" <<'INNER'
#!/usr/bin/env bash
set -u
orv=$1 work=$2
"$orv" --window-scale=2 --scale=fit --dump-global="$work/global.bin" "$work" 2>"$work/orv.err" &
pid=$!
wid=""
# A fresh or busy machine can take a while over its first window; wait up to 60 seconds.
for _ in $(seq 600); do
  wid=$(xdotool search --name "Halcyra" 2>/dev/null | head -1) && [ -n "$wid" ] && break
  sleep 0.1
done
if [ -z "$wid" ]; then
  if kill -0 $pid 2>/dev/null; then echo "no window after 60 s"; kill $pid; else echo "orv ended before its window showed"; fi
  # What the server has, to tell a slow start from a window under another name.
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null | head -5); do
    echo "window $w: $(xdotool getwindowname "$w" 2>/dev/null)"
  done
  cat "$work/orv.err"
  exit 3
fi
sleep 2
# Picture pixel (100, 50) at twice the size: window point (201, 101).
xdotool mousemove --window "$wid" 201 101 click 1
sleep 0.5
# A 2000 x 1200 window shows the 800 x 600 picture at 1600 x 1200 from x = 200: pixel
# (400, 300) lies at window point (1001, 601).
xdotool windowsize "$wid" 2000 1200
sleep 2
xdotool mousemove --window "$wid" 1001 601 click 1
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill $pid 2>/dev/null
wait $pid
status=$?
cat "$work/orv.err"
exit $status
INNER
# Rarely, on a busy machine, the window never shows on the fresh server (the program runs on
# without one); a second session on a new server tells that apart from a fault of the program.
for attempt in 1 2; do
  status=0
  xvfb-run -a -s "-screen 0 2400x1600x24" bash "$work/session.sh" "$orv" "$work" || status=$?
  [ "$status" -eq 3 ] || break
  echo "no window in session $attempt"
done
[ "$status" -eq 0 ] || { echo "session ended with $status"; exit 1; }
read -r x1 y1 x2 y2 < <(od -A n -t d4 -j 256 -N 16 "$work/global.bin")
echo "clicks seen at ($x1, $y1) and ($x2, $y2)"
[ "$x1 $y1 $x2 $y2" = "100 50 400 300" ] || { echo "expected (100, 50) and (400, 300)"; exit 1; }
