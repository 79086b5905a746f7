#!/bin/sh
# Checks the include rules of the source tree: each folder includes only the layers below it.
# Prints every include that breaks a rule and fails when there is one.
root=${1:-$(dirname "$0")/../..}
cd "$root/src" || exit 2
status=0

# check FOLDER PATTERN: every quoted include of the folder's own files (not of its subfolders)
# must match PATTERN (an extended regular expression on the included path).
check() {
  for f in "$1"/*.h "$1"/*.cpp; do
    [ -e "$f" ] || continue
    sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f" | while read -r inc; do
      if ! echo "$inc" | grep -Eq "^($2)$"; then
        echo "$f includes $inc"
      fi
    done
  done
}

interfaces='platform/[a-z_]+\.h'
out=$(
  check base 'base/.*'
  check platform "base/.*|$interfaces"
  check platform/posix "base/.*|$interfaces|platform/posix/.*"
  check platform/fake "base/.*|$interfaces|platform/posix/.*|platform/fake/.*"
  check platform/sdl "base/.*|$interfaces|platform/posix/.*|platform/sdl/.*"
  check script "base/.*|$interfaces|script/.*"
  check files "base/.*|$interfaces|files/.*"
  check sound/lib "base/.*|$interfaces|sound/lib/.*"
  for d in graphics input system sound; do
    check $d "base/.*|$interfaces|script/.*|files/.*|graphics/.*|input/.*|system/.*|sound/.*|engine/.*"
  done
  check effects "base/.*|$interfaces|script/.*|files/.*|graphics/.*|input/.*|effects/.*|engine/.*"
  check display "base/.*|$interfaces|script/.*|files/.*|graphics/.*|input/.*|system/.*|display/.*|engine/.*|effects/.*"
  check text "base/.*|$interfaces|script/.*|files/.*|graphics/.*|input/.*|system/.*|display/.*|engine/.*|text/.*"
  check engine "base/.*|$interfaces|script/.*|files/.*|graphics/.*|input/.*|system/.*|sound/.*|display/.*|shell/.*|engine/.*|text/.*|effects/.*"
  check shell "base/.*|$interfaces|platform/posix/.*|script/.*|files/.*|graphics/.*|input/.*|system/.*|sound/.*|display/.*|engine/.*|shell/.*|text/.*|effects/.*"
)
if [ -n "$out" ]; then
  echo "$out"
  status=1
fi
exit $status
