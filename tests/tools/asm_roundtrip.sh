#!/bin/sh
# orvtool asm/disasm on the command line: source -> image -> text -> the same image, also
# through a DSC-compressed image, and clear failures on bad input.
set -eu
tool=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" asm "$src" -o "$work/a._bp"
"$tool" disasm "$work/a._bp" > "$work/a.orvs"
"$tool" asm "$work/a.orvs" -o "$work/b._bp"
cmp "$work/a._bp" "$work/b._bp"
"$tool" asm "$src" -o "$work/c._bp" --dsc
"$tool" disasm "$work/c._bp" > "$work/c.orvs"
"$tool" asm "$work/c.orvs" -o "$work/d._bp"
cmp "$work/a._bp" "$work/d._bp"
printf 'push 1\nfrob\n' > "$work/bad.orvs"
if "$tool" asm "$work/bad.orvs" -o "$work/bad._bp" 2> "$work/err"; then exit 1; fi
grep -q "bad.orvs:2: unknown instruction 'frob'" "$work/err"
printf '\x10\x00\x00\x00\x09\x00\x00\x00' > "$work/short._bp"
if "$tool" disasm "$work/short._bp" 2> "$work/err"; then exit 1; fi
grep -q "not a program image" "$work/err"
echo "1 passed, 0 failed"
