#!/usr/bin/env bash
# The one version, as the project sets it (CMake's project version), is the version everywhere a
# user reads one: the README's download name, the CHANGELOG's first entry, any bundle name in the
# kit's texts, and the version resource of each binary the build made (read from the files).
# A copy of the README naming another version must fail the same comparison.
#   version-check.sh VERSION SOURCE BINARY...
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
version=${1:?usage: version-check.sh VERSION SOURCE BINARY...}
source=${2:?}
shift 2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Every bundle name in a text (Linemender-X.Y.Z) names this version; the README names it at least once.
bundle_names_fail() {
  local file=$1 required=$2 names
  names=$(grep -oE 'Linemender-[0-9]+\.[0-9]+\.[0-9]+' "$file" | sort -u || true)
  if [ -z "$names" ]; then
    [ "$required" = yes ] && { echo "$file names no bundle (Linemender-$version.zip expected)"; return 0; }
    return 1
  fi
  [ "$names" = "Linemender-$version" ] && return 1
  echo "$file names $(tr '\n' ' ' <<<"$names")where Linemender-$version is the version"
}

for f in "$source/README.md" "$source/docs/bundle/README.md"; do
  if message=$(bundle_names_fail "$f" yes); then fail "$message"; fi
done
for f in "$source/kit/README.md" "$source"/kit/wix/*.wxs; do
  if message=$(bundle_names_fail "$f" no); then fail "$message"; fi
done

first=$(grep -m1 -E '^## ' "$source/CHANGELOG.md" || true)
[[ $first =~ ^##\ $version([^0-9.]|$) ]] || fail "CHANGELOG.md's first entry is '$first', not $version"

for binary in "$@"; do
  resource=$("$here/pe-version.sh" "$binary") || { fail "$(basename "$binary"): no version resource"; continue; }
  for expected in "FILEVERSION=$version.0" "PRODUCTVERSION=$version.0" "FileVersion=$version" "ProductVersion=$version"; do
    grep -qx "$expected" <<<"$resource" || fail "$(basename "$binary"): the version resource lacks $expected: $(tr '\n' ' ' <<<"$resource")"
  done
done

# The comparison itself must catch a README left at an older version.
other=$(mktemp)
trap 'rm -f "$other"' EXIT
sed "s/Linemender-$version/Linemender-0.9.9/" "$source/README.md" > "$other"
bundle_names_fail "$other" yes > /dev/null || fail "a README naming Linemender-0.9.9 passed the comparison"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "version $version: README, CHANGELOG, kit texts and $# binaries agree"
