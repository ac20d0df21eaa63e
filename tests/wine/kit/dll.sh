#!/usr/bin/env bash
# The kit takes as the DLL only a 32-bit Windows DLL that exports the five entry points, each
# other file refused in one line that says what it is, the package left as it was; a DLL that
# still carries debug sections is taken, with one line of warning. The files refused are the
# DLL with one field of its headers changed, so each refusal has exactly one reason.
#   dll.sh KIT DLL WORK_FOLDER
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
objcopy=${OBJDUMP:+${OBJDUMP%objdump}objcopy}
objcopy=${objcopy:-i686-w64-mingw32-objcopy}

# patched NAME OFFSET HEX...: a copy of the DLL with the bytes at OFFSET replaced.
patched() {
  local name=$1 offset=$2 byte
  shift 2
  cp "$dll" "$name"
  for byte in "$@"; do
    printf "\\x$byte" | dd of="$name" bs=1 seek="$offset" conv=notrunc status=none
    offset=$((offset + 1))
  done
}
pe=$(od -An -tu4 -j 60 -N 4 "$dll" | tr -d ' ')
commit_name=$(grep -obUa OnLinemenderCommit "$dll" | head -n 1 | cut -d: -f1)
[ -n "$commit_name" ] || fail "OnLinemenderCommit is not in $dll"

# The machine (x64), the optional header (PE32+), the DLL bit of the characteristics (0x2106
# without 0x2000), an export's name (its last letter), and files that are no PE image at all.
patched x64.dll $((pe + 4)) 64 86
patched pe32plus.dll $((pe + 24)) 0b 02
patched program.dll $((pe + 22)) 06 01
patched renamed.dll $((commit_name + 17)) 78
head -c 64 "$dll" > cut.dll
printf 'Linemender.dll\r\n' > text.dll
: > empty.dll

# name | file | words of the expected message
refusals=(
  "a 64-bit DLL|x64.dll|x64.dll is not a 32-bit (i386) Windows DLL"
  "a PE32+ image|pe32plus.dll|pe32plus.dll is not a 32-bit (i386) Windows DLL"
  "a program|program.dll|program.dll is a Windows program, not a DLL"
  "an export missing|renamed.dll|renamed.dll does not export OnLinemenderCommit: it is not Linemender.dll"
  "headers cut short|cut.dll|cut.dll is not a Windows DLL"
  "a text file|text.dll|text.dll is not a Windows DLL"
  "an empty file|empty.dll|empty.dll is not a Windows DLL"
)
rules dll <<EOF
Cfg	MainComp	*.ini		INSTALLDIR	1
rule:Cfg	a	b	0	1	
EOF
for entry in "${refusals[@]}"; do
  IFS='|' read -r name file words <<<"$entry"
  cp base.msi refused.msi
  expect_refused "$name" "$words" refused.msi refused.msi "$file" dll-set.idt dll-rule.idt
done

# The DLL as given: no warning.
cp base.msi plain.msi
"$kit" plain.msi "$dll" dll-set.idt dll-rule.idt > plain.txt 2> plain-err.txt ||
  { cat plain-err.txt >&2; fail "the kit refused the DLL"; }
if grep -q warning plain-err.txt; then fail "a warning for the DLL as built: $(cat plain-err.txt)"; fi

# The same DLL with 3 MB of debug information added: taken as it is, with one warning line.
head -c 3145728 /dev/zero > debug-info.bin
"$objcopy" --add-section .debug_info=debug-info.bin --set-section-flags .debug_info=noload,readonly,debug \
  "$dll" debug.dll 2> objcopy.txt || { cat objcopy.txt >&2; fail "could not add a debug section"; }
cp base.msi debug.msi
"$kit" debug.msi debug.dll dll-set.idt dll-rule.idt > debug.txt 2> debug-err.txt ||
  { cat debug-err.txt >&2; fail "the kit refused a DLL with debug sections"; }
[ "$(wc -l < debug-err.txt)" = 1 ] &&
  grep -q "^add-linemender: warning: debug.dll still carries 3.0 MB of debug sections" debug-err.txt ||
  fail "a DLL with debug sections: not one line of warning: $(cat debug-err.txt)"
msiinfo extract debug.msi Binary.QZ_Linemender > carried.dll
cmp -s carried.dll debug.dll || fail "the package does not carry the DLL given"

finish "refuses ${#refusals[@]} files that are not Linemender's 32-bit DLL in one line each, leaving the" \
       "package as it was; warns once of debug sections"
