#!/usr/bin/env bash
# A binary as it ships, read from the files: no debug sections and no symbol table left in it,
# NAME.debug beside it holding the debug information, and a debug link that names NAME.debug with
# that file's checksum. Prints each difference on stderr and ends 1 when there is one.
#   split-check.sh BINARY
set -euo pipefail
export LC_ALL=C

binary=${1:?usage: split-check.sh BINARY}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
objcopy=${OBJCOPY:-${objdump%objdump}objcopy}
base=$(basename "$binary")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The CRC-32 of a file as the debug link stores it (little-endian), from gzip's trailer.
crc32_le() { gzip -c < "$1" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n'; }

[ -f "$binary" ] || { fail "no binary at $binary"; exit 1; }
[ -f "$binary.debug" ] || { fail "$base has no $base.debug beside it"; exit 1; }
if "$objdump" -h "$binary" | grep -q ' \.debug_'; then fail "$base still holds debug sections"; fi
[ -z "$("$objdump" -t "$binary" 2>/dev/null | grep -E '^\[ *[0-9]+\]')" ] || fail "$base still holds its symbol table"
"$objdump" -h "$binary.debug" | grep -q ' \.debug_info' || fail "$base.debug holds no .debug_info"
if "$objcopy" --dump-section ".gnu_debuglink=$work/link.bin" "$binary" "$work/scratch.bin" 2>/dev/null &&
   [ -f "$work/link.bin" ]; then
  link=$(tr -d '\0' < <(head -c "$(( $(stat -c %s "$work/link.bin") - 4 ))" "$work/link.bin"))
  [ "$link" = "$base.debug" ] || fail "$base links '$link', not $base.debug"
  stored=$(tail -c 4 "$work/link.bin" | od -An -tx1 | tr -d ' \n')
  [ "$stored" = "$(crc32_le "$binary.debug")" ] || fail "$base's debug link checksum does not match $base.debug"
else
  fail "$base has no debug link"
fi
[ "$failures" = 0 ]
