#!/usr/bin/env bash
# The bundles that bundle-build.sh made, as a user receives them: unpacked, every file is listed in
# SHA256SUMS with its sum; the files are exactly the expected ones; the binaries are stripped, keep
# their code, link their debug file by name and checksum (split-check.sh), carry the one version, and (in the signed
# bundle only) a signature that verifies and breaks when a byte changes; the kit and the texts are
# the repository's, the README the bundle's own, whose links and stated sizes hold (bundle-readme.py).
#   bundle-check.sh WORK_FOLDER VERSION SOURCE DLL [TOOL]
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${1:?usage: bundle-check.sh WORK VERSION SOURCE DLL [TOOL]}
version=${2:?}
source=${3:?}
built_dll=${4:?}
built_tool=${5:-}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
name=Linemender-$version
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# section_bytes FILE SECTION OUT: the section's bytes as stored (also for sections not loaded).
section_bytes() { rm -f "$3"; "$objcopy" --dump-section "$2=$3" "$1" "$work/scratch.bin" 2>/dev/null && [ -f "$3" ]; }

# check_binary SHIPPED BUILT
check_binary() {
  local shipped=$1 built=$2 base
  base=$(basename "$shipped")
  OBJDUMP=$objdump OBJCOPY=$objcopy "$here/split-check.sh" "$shipped" || fail "$base is not split as it ships"
  # A binary the build split already (the DLL) ships with the build's own debug file.
  [ ! -f "$built.debug" ] || cmp -s "$shipped.debug" "$built.debug" || fail "$base.debug differs from the build's"
  section_bytes "$shipped" .text "$work/text-shipped.bin"
  section_bytes "$built" .text "$work/text-built.bin"
  cmp -s "$work/text-shipped.bin" "$work/text-built.bin" || fail "$base's code differs from the build's"
  local resource
  resource=$("$here/pe-version.sh" "$shipped") || { fail "$base: no version resource"; return; }
  for expected in "FILEVERSION=$version.0" "PRODUCTVERSION=$version.0" "FileVersion=$version" "ProductVersion=$version"; do
    grep -qx "$expected" <<<"$resource" || fail "$base: the version resource lacks $expected: $(tr '\n' ' ' <<<"$resource")"
  done
}

for kind in unsigned signed; do
  zip=$work/$kind/$name.zip
  [ -f "$zip" ] || { fail "no $zip"; continue; }
  root=$work/unpacked-$kind
  rm -rf "$root"
  mkdir -p "$root"
  unzip -q "$zip" -d "$root" || { fail "$kind: unzip failed"; continue; }
  [ "$(ls "$root")" = "$name" ] || fail "$kind: the zip holds '$(ls "$root" | tr '\n' ' ')', one folder $name expected"
  bundle=$root/$name

  (cd "$bundle" && sha256sum --quiet -c SHA256SUMS) || fail "$kind: a sum in SHA256SUMS does not match"
  listed=$(cut -c 67- "$bundle/SHA256SUMS" | sort)
  present=$(cd "$bundle" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)
  [ "$listed" = "$present" ] || fail "$kind: SHA256SUMS does not list exactly the bundle's files"

  expected=$( { printf '%s\n' CHANGELOG.md LICENSE Linemender.dll Linemender.dll.debug README.md SHA256SUMS \
                  docs/cookbook.md kit/README.md kit/add-linemender.sh kit/read-pe.py
                (cd "$source" && ls kit/tables/*.idt kit/wix/*.wxs)
                [ -z "$built_tool" ] || printf '%s\n' "kit/$(basename "$built_tool")" "kit/$(basename "$built_tool").debug"
              } | sort)
  actual=$(cd "$bundle" && find . -type f | sed 's|^\./||' | sort)
  [ "$actual" = "$expected" ] || fail "$kind: the bundle's files differ from the expected: $(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"
  cmp -s "$source/docs/bundle/README.md" "$bundle/README.md" || fail "$kind: README.md is not docs/bundle/README.md"
  readme_fails=$(python3 "$here/bundle-readme.py" "$bundle") || fail "$kind: README.md: $readme_fails"
  for f in CHANGELOG.md LICENSE docs/cookbook.md kit/README.md kit/add-linemender.sh kit/read-pe.py $(cd "$source" && ls kit/tables/*.idt kit/wix/*.wxs); do
    cmp -s "$source/$f" "$bundle/$f" || fail "$kind: $f differs from the repository's"
  done
  for f in add-linemender.sh read-pe.py; do
    [ -x "$bundle/kit/$f" ] || fail "$kind: kit/$f is not executable"
  done

  check_binary "$bundle/Linemender.dll" "$built_dll"
  OBJDUMP=$objdump "$source/tests/wine/check-dll.sh" "$bundle/Linemender.dll" > /dev/null || fail "$kind: the shipped DLL fails the DLL check"
  binaries=("$bundle/Linemender.dll")
  if [ -n "$built_tool" ]; then
    check_binary "$bundle/kit/$(basename "$built_tool")" "$built_tool"
    binaries+=("$bundle/kit/$(basename "$built_tool")")
  fi

  for b in "${binaries[@]}"; do
    if [ "$kind" = signed ]; then
      osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$b" > "$work/verify.txt" 2>&1 ||
        { fail "signed: the signature of $(basename "$b") does not verify"; sed 's/^/  /' "$work/verify.txt" >&2; }
      # One byte of code changed: the signature must no longer hold.
      cp "$b" "$work/tampered.bin"
      text_offset=$("$objdump" -h "$b" | awk '$2 == ".text" { print $6 }')
      offset=$((16#$text_offset))
      printf '\xcc' | dd of="$work/tampered.bin" bs=1 seek=$((offset + 16)) conv=notrunc status=none
      if osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$work/tampered.bin" > /dev/null 2>&1; then
        fail "signed: $(basename "$b") with a changed byte still verifies"
      fi
    elif osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$b" > /dev/null 2>&1; then
      fail "unsigned: $(basename "$b") carries a signature"
    fi
  done
done

# The README check itself must catch a wrong size and a link to a file the bundle lacks.
tampered=$work/tampered-bundle
rm -rf "$tampered"
cp -r "$work/unpacked-unsigned/$name" "$tampered"
sed -i 's/about 0\.[0-9] MB/about 8 MB/; s|(docs/cookbook\.md)|(docs/architecture.md)|' "$tampered/README.md"
if caught=$(python3 "$here/bundle-readme.py" "$tampered"); then
  fail "a README with a wrong size and a dangling link passed"
else
  grep -q "is stated as about 8 MB" <<<"$caught" || fail "the wrong size was not caught: $caught"
  grep -q "docs/architecture.md names no file" <<<"$caught" || fail "the dangling link was not caught: $caught"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
size=$(stat -c %s "$work/unpacked-unsigned/$name/Linemender.dll")
echo "bundle $name: sums, files, stripped binaries ($size bytes, debug linked), version $version, signature checked"
