#!/usr/bin/env bash
# The DLL the build leaves where the README, the demo and the kit's examples point is the one to
# ship: split as the bundle's is (split-check.sh), and its code the code the debug file describes.
# Splitting it again (as the bundle does) keeps its code and its debug file, and a binary with
# neither debug sections nor a debug file beside it is refused rather than shipped without one.
#   build-split.sh SPLIT_SCRIPT DLL WORK_FOLDER
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
split=${1:?usage: build-split.sh SPLIT_SCRIPT DLL WORK}
dll=${2:?}
work=${3:?}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
objcopy=${OBJCOPY:-${objdump%objdump}objcopy}
export OBJDUMP=$objdump OBJCOPY=$objcopy STRIP=${objcopy%objcopy}strip
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# section_header FILE NAME: the section's size and address, as objdump lists them.
section_header() { "$objdump" -h "$1" | awk -v s="$2" '$2 == s { print $3, $4 }'; }
section_bytes() { rm -f "$3"; "$objcopy" --dump-section "$2=$3" "$1" "$work/scratch.bin" 2>/dev/null && [ -f "$3" ]; }

rm -rf "$work"
mkdir -p "$work/again" "$work/bare"

"$here/split-check.sh" "$dll" || fail "the build's $(basename "$dll") is not split as it ships"
[ -n "$(section_header "$dll" .text)" ] && [ "$(section_header "$dll" .text)" = "$(section_header "$dll.debug" .text)" ] ||
  fail "the debug file describes a .text of $(section_header "$dll.debug" .text), the DLL's is $(section_header "$dll" .text)"

cp "$dll" "$dll.debug" "$work/again/"
again=$work/again/$(basename "$dll")
"$split" "$again" || fail "splitting the build's DLL again failed"
"$here/split-check.sh" "$again" || fail "the DLL split again is not split as it ships"
cmp -s "$again.debug" "$dll.debug" || fail "splitting again changed the debug file"
section_bytes "$dll" .text "$work/text-built.bin"
section_bytes "$again" .text "$work/text-again.bin"
cmp -s "$work/text-built.bin" "$work/text-again.bin" || fail "splitting again changed the code"

cp "$dll" "$work/bare/"
if "$split" "$work/bare/$(basename "$dll")" > "$work/bare.txt" 2>&1; then
  fail "a stripped binary without its debug file was split"
elif ! grep -q "carries no debug sections and has no $(basename "$dll").debug beside it" "$work/bare.txt"; then
  fail "a stripped binary without its debug file: unexpected message: $(cat "$work/bare.txt")"
fi
cmp -s "$dll" "$work/bare/$(basename "$dll")" || fail "a refused split changed the binary"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "$(basename "$dll"): $(stat -c %s "$dll") bytes, stripped, $(basename "$dll").debug ($(stat -c %s "$dll.debug") bytes) linked; splitting again changes nothing"
rm -rf "$work"
