#!/usr/bin/env bash
# Writes the release bundle OUT/Linemender-VERSION.zip: the DLL stripped, its debug information in
# a separate file beside it (found by the DLL's debug link; the build's DLL comes split already),
# the author's tool the same way when it was built, the authoring kit, the bundle's own README
# (docs/bundle/README.md, for package authors), the cookbook, CHANGELOG, LICENSE and SHA256SUMS
# over all of it.
#
#   make-dist.sh --version V --source REPO --dll Linemender.dll [--tool Linemend.exe] --out OUT
#
# With SIGN_CERT and SIGN_KEY in the environment (a PEM or DER certificate and its unencrypted
# private key), both binaries are signed with osslsigncode after stripping, so the signature
# covers the files as shipped; SIGN_TIMESTAMP_URL adds a time stamp from that authority. OBJCOPY,
# STRIP and OBJDUMP name the cross binutils. `make dist` runs this through the windows build
# (build/windows/dist.sh), which fills in the arguments.
set -euo pipefail
export LC_ALL=C TZ=UTC

die() { echo "make-dist: $*" >&2; exit 1; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

version="" source="" dll="" tool="" out=""
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=${2:?}; shift 2 ;;
    --source) source=${2:?}; shift 2 ;;
    --dll) dll=${2:?}; shift 2 ;;
    --tool) tool=${2-}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    *) die "unknown argument $1" ;;
  esac
done
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "--version takes MAJOR.MINOR.PATCH"
[ -d "$source/kit" ] || die "--source is not the repository (no kit/ in '$source')"
[ -f "$dll" ] || die "no DLL at '$dll' (make windows builds it)"
[ -z "$tool" ] || [ -f "$tool" ] || die "no tool at '$tool'"
[ -n "$out" ] || die "--out is missing"
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
strip=${STRIP:-i686-w64-mingw32-strip}
objdump=${OBJDUMP:-${objcopy%objcopy}objdump}
for t in "$objcopy" "$strip" "$objdump" zip sha256sum; do
  command -v "$t" >/dev/null || die "$t is missing (make deps installs it)"
done

sign_cert=${SIGN_CERT:-} sign_key=${SIGN_KEY:-}
if [ -n "$sign_cert$sign_key" ]; then
  [ -n "$sign_cert" ] && [ -n "$sign_key" ] || die "signing needs both SIGN_CERT and SIGN_KEY"
  [ -f "$sign_cert" ] || die "no certificate at SIGN_CERT=$sign_cert"
  [ -f "$sign_key" ] || die "no key at SIGN_KEY=$sign_key"
  command -v osslsigncode >/dev/null || die "osslsigncode is missing (make deps installs it)"
fi

# One time for everything the bundle holds, the last commit's when there is one: binutils writes
# it into the PE header of each binary it rewrites (instead of the time of the run), and every
# zip entry carries it, so the same build gives the same bundle.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH=$epoch

name=Linemender-$version
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "$out/.$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage/kit"

# ship BINARY FOLDER: the binary stripped into FOLDER with its debug file beside it
# (split-debug.sh, which the build runs on its DLL too), then signed, which must come last.
ship() {
  local binary=$1 folder=$2 base
  base=$(basename "$binary")
  OBJCOPY=$objcopy STRIP=$strip OBJDUMP=$objdump "$here/split-debug.sh" "$binary" "$folder"
  if [ -n "$sign_cert" ]; then
    osslsigncode sign -certs "$sign_cert" -key "$sign_key" -n "Linemender $version" -h sha256 \
      ${SIGN_TIMESTAMP_URL:+-ts "$SIGN_TIMESTAMP_URL"} -in "$folder/$base" -out "$folder/$base.signed" > "$work/sign.txt" 2>&1 ||
      { cat "$work/sign.txt" >&2; die "signing $base failed"; }
    mv "$folder/$base.signed" "$folder/$base"
  fi
  chmod 644 "$folder/$base" "$folder/$base.debug"
}

ship "$dll" "$stage"
[ -z "$tool" ] || ship "$tool" "$stage/kit"

for f in CHANGELOG.md LICENSE docs/bundle/README.md; do
  [ -f "$source/$f" ] || die "no $f in $source"
done
install -m 644 "$source/CHANGELOG.md" "$source/LICENSE" "$stage/"
install -m 644 "$source/docs/bundle/README.md" "$stage/README.md"
# The README links the cookbook by its place in the bundle.
mkdir -p "$stage/docs"
install -m 644 "$source/docs/cookbook.md" "$stage/docs/cookbook.md"
install -m 644 "$source/kit/README.md" "$stage/kit/README.md"
install -m 755 "$source/kit/add-linemender.sh" "$source/kit/read-pe.py" "$stage/kit/"
mkdir -p "$stage/kit/tables" "$stage/kit/wix"
install -m 644 "$source"/kit/tables/*.idt "$stage/kit/tables/"
install -m 644 "$source"/kit/wix/*.wxs "$stage/kit/wix/"

(cd "$stage" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs -d '\n' sha256sum) \
  > "$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$stage/SHA256SUMS"
chmod 644 "$stage/SHA256SUMS"

# The same inputs give the same zip: one time for every entry, a sorted file list, and no extra
# attributes.
find "$stage" -exec touch -h -d "@$epoch" {} +
(cd "$work" && find "$name" -type f | sort | zip -q -X -D -@ "$work/$name.zip") || die "zip failed"
mv -f "$work/$name.zip" "$out/$name.zip"
echo "make-dist: $out/$name.zip ($( [ -n "$sign_cert" ] && echo signed || echo unsigned )," \
     "$(cd "$stage" && find . -type f | wc -l) files)"
