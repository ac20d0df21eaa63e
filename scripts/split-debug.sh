#!/usr/bin/env bash
# Writes a binary as it ships: stripped, its debug information in a separate file beside it as
# NAME.debug, linked by name and checksum. The build runs it on the DLL it links (in place), the
# bundle (make-dist.sh) on every binary it takes (into its own folder).
#
#   split-debug.sh BINARY [FOLDER]
#
# A binary that still carries debug sections gives them to NAME.debug; one that was split before
# brings its NAME.debug along, so running this again, or on the build's already stripped DLL,
# gives the same pair. OBJCOPY, OBJDUMP and STRIP name the cross binutils. The output replaces
# FOLDER/NAME and FOLDER/NAME.debug only when every step succeeded.
set -euo pipefail
export LC_ALL=C

die() { echo "split-debug: $*" >&2; exit 1; }

binary=${1:?usage: split-debug.sh BINARY [FOLDER]}
[ -f "$binary" ] || die "no binary at '$binary'"
folder=${2:-$(dirname "$binary")}
[ -d "$folder" ] || die "no folder '$folder'"
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
strip=${STRIP:-i686-w64-mingw32-strip}
objdump=${OBJDUMP:-${objcopy%objcopy}objdump}
for t in "$objcopy" "$strip" "$objdump"; do
  command -v "$t" >/dev/null || die "$t is missing (binutils-mingw-w64-i686)"
done

base=$(basename "$binary")
folder=$(cd "$folder" && pwd)
work=$(mktemp -d "$folder/.$base.XXXXXX")
trap 'rm -rf "$work"' EXIT

if "$objdump" -h "$binary" | grep -q ' \.debug_'; then
  "$objcopy" --only-keep-debug "$binary" "$work/$base.debug"
elif [ -f "$binary.debug" ]; then
  cp "$binary.debug" "$work/$base.debug"
else
  die "$binary carries no debug sections and has no $base.debug beside it"
fi
# A link made before is dropped and made again, so it always names the file that goes with it.
"$strip" --strip-all --remove-section=.gnu_debuglink -o "$work/$base" "$binary"
(cd "$work" && "$objcopy" --add-gnu-debuglink="$base.debug" "$base")
mv -f "$work/$base.debug" "$folder/$base.debug"
mv -f "$work/$base" "$folder/$base"
