#!/bin/sh
# Starts the dialog on a virtual X server; the program opens its about box and closes itself.
# Exit 77 tells CTest to count the test as skipped when no virtual X server is available.
program="$1"
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
  echo "xvfb-run or xauth missing: dialog smoke test skipped"
  exit 77
fi
# The program ends itself within its own bound; timeout is the outer guard.
exec timeout -k 5 75 xvfb-run -a -s "-screen 0 1024x768x24" "$program" --smoke-close-after-ms=500
