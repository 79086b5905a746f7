#!/bin/sh
# orvtool gdb dump and save dump on files laid out by hand, and clear failures on damaged ones.
set -eu
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
put() {  # put FILE OFFSET BYTES: writes printf-escaped bytes at the offset
  printf "$3" | dd of="$1" bs=1 seek=$(($2)) conv=notrunc 2>/dev/null
}

# A database with one name and one group of 10 flags (0, 7 and 9 set): 459,786 decoded bytes.
head -c 459786 /dev/zero > "$work/image"
put "$work/image" 0 '\377\377\377\377\040'
put "$work/image" 0x408 '\252'
put "$work/image" 0x40408 'alpha'
put "$work/image" 0x60408 'ten'
put "$work/image" 0x60420 '\012'
put "$work/image" 0x70408 '\201\100'
"$tool" sdc encode "$work/image" "$work/Orv.gdb" --seed 7
"$tool" gdb dump "$work/Orv.gdb" > "$work/out"
grep -q '^window position: -1, 32$' "$work/out"
grep -q '^  000000: AA 00' "$work/out"
grep -q '^     0 "alpha"$' "$work/out"
grep -q '^  "ten": 10 flags, set: 0 7 9$' "$work/out"
# One byte more than the groups need: damaged.
head -c 459787 /dev/zero > "$work/long"
"$tool" sdc encode "$work/long" "$work/long.gdb"
if "$tool" gdb dump "$work/long.gdb" 2> "$work/err"; then exit 1; fi
grep -q "damaged database: decoded length 459787" "$work/err"
head -c 100 "$work/Orv.gdb" > "$work/cut.gdb"
if "$tool" gdb dump "$work/cut.gdb" 2> "$work/err"; then exit 1; fi
grep -q "damaged database" "$work/err"

# A plain save of a 4 KiB area.
head -c 4160 /dev/zero > "$work/Orv0001.cad"
put "$work/Orv0001.cad" 0 '\351\007\014\000\001\000\037'
put "$work/Orv0001.cad" 16 'hello'
put "$work/Orv0001.cad" 0x50 '\021\042'
"$tool" save dump "$work/Orv0001.cad" > "$work/out"
grep -q '^saved: 2025-12-31 00:00:00.000 (day of week 1)$' "$work/out"
grep -q '^comment: "hello"$' "$work/out"
grep -q '^data: 4096 bytes$' "$work/out"
grep -q '^protection: plain' "$work/out"
grep -q '^  000010: 11 22 00' "$work/out"
# Marked as scrambled, its sums no longer match.
put "$work/Orv0001.cad" 60 '\001'
if "$tool" save dump "$work/Orv0001.cad" > "$work/out" 2> "$work/err"; then exit 1; fi
grep -q 'MISMATCH' "$work/out"
grep -q 'sums of the scrambled data do not match' "$work/err"
head -c 10 /dev/zero > "$work/short.cad"
if "$tool" save dump "$work/short.cad" 2> "$work/err"; then exit 1; fi
grep -q 'shorter than the 64-byte header' "$work/err"
echo ok
