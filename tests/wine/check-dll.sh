#!/usr/bin/env bash
# Checks the shipped DLL from its PE headers: a 32-bit x86 DLL (PE32), exactly the five entry
# points under their plain names, imports from system DLLs only (the C++ runtime is linked in),
# and a version resource.
#   check-dll.sh Linemender.dll
set -euo pipefail
export LC_ALL=C

dll=${1:?usage: check-dll.sh Linemender.dll}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
[ -f "$dll" ] || { echo "FAIL: no DLL at $dll" >&2; exit 1; }
headers=$("$objdump" -p "$dll")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

grep -q 'file format pei-i386$' <<<"$headers" || fail "not an i386 PE image"
grep -qE '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$headers" || fail "not PE32"
grep -qE '^[[:space:]]+DLL$' <<<"$headers" || fail "not marked as a DLL"

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
               on { print $NF }' <<<"$headers" | sort)
expected=$(printf '%s\n' OnLinemenderCommit OnLinemenderConfig OnLinemenderInstall \
                         OnLinemenderRollback TestLinemendDataReader)
if [ "$exports" != "$expected" ]; then
  fail "the exports are not exactly the five entry points"
  echo "  exports: $(tr '\n' ' ' <<<"$exports")" >&2
fi

imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no import table found"
while IFS= read -r name; do
  case $name in
    msi.dll|kernel32.dll|advapi32.dll|user32.dll|msvcrt.dll|ntdll.dll|api-ms-win-*.dll) ;;
    *) fail "imports $name, which is not a system DLL" ;;
  esac
done <<<"$imports"

# RT_VERSION (16) among the resource types, at the first level of the resource directory.
awk '/^The .rsrc Resource Directory section:/ { on = 1; next }
     on && /^[0-9a-f]+   Entry: ID: 0x000010,/ { found = 1 }
     END { exit !found }' <<<"$headers" || fail "no version resource"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "$(basename "$dll"): PE32 i386 DLL; exports: $(tr '\n' ' ' <<<"$exports"); imports: $(tr '\n' ' ' <<<"$imports"); version resource present"
