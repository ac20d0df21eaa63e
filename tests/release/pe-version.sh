#!/usr/bin/env bash
# Prints the version resource of a PE file as Windows shows it in the file's properties: the two
# numeric versions of its fixed part, then every string of its string tables, one NAME=VALUE a line:
#   FILEVERSION=1.0.0.0
#   PRODUCTVERSION=1.0.0.0
#   FileVersion=1.0.0
#   ...
# It walks the VS_VERSIONINFO tree itself (length, value length, type, key, padding to 32 bits,
# value, children), so it reads the file, not what a build step meant to write.
#   pe-version.sh FILE.dll|FILE.exe
set -euo pipefail
export LC_ALL=C

file=${1:?usage: pe-version.sh FILE}
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$objcopy" -O binary -j .rsrc "$file" "$work/rsrc.bin" 2>/dev/null ||
  { echo "pe-version: $file has no resource section" >&2; exit 1; }
od -An -v -tu1 "$work/rsrc.bin" | tr -s ' ' '\n' | sed '/^$/d' > "$work/bytes.txt"

awk '
  { b[n++] = $1 + 0 }
  function w(i) { return b[i] + 256 * b[i + 1] }
  function d(i) { return w(i) + 65536 * w(i + 2) }
  function align(i) { return base + int((i - base + 3) / 4) * 4 }
  # The UTF-16 text at i up to its terminating zero (ASCII expected); sets text_end past the zero.
  function text(i,   s, c) {
    s = ""
    for (; i + 1 < n; i += 2) {
      c = w(i)
      if (c == 0) break
      s = s (c < 128 ? sprintf("%c", c) : "?")
    }
    text_end = i + 2
    return s
  }
  function version(ms, ls) { return int(ms / 65536) "." (ms % 65536) "." int(ls / 65536) "." (ls % 65536) }
  # One node and its children; in_strings says it lies under StringFileInfo.
  function node(s, in_strings,   len, vlen, type, key, p, end, c, value) {
    len = w(s); vlen = w(s + 2); type = w(s + 4)
    key = text(s + 6)
    p = align(text_end)
    end = s + len
    if (key == "VS_VERSION_INFO") {
      if (vlen < 52 || d(p) != 4277077181) { print "pe-version: no fixed version information" > "/dev/stderr"; bad = 1; return }
      print "FILEVERSION=" version(d(p + 8), d(p + 12))
      print "PRODUCTVERSION=" version(d(p + 16), d(p + 20))
      p = align(p + vlen)
    } else if (in_strings && type == 1 && vlen > 0 && p < end) {
      value = text(p)
      print key "=" value
      p = align(p + 2 * vlen)
    } else {
      p = align(p + (type == 1 ? 2 * vlen : vlen))
    }
    if (key == "StringFileInfo") in_strings = 1
    for (c = p; c + 6 <= end && w(c) > 0; c = align(c + w(c))) node(c, in_strings)
  }
  END {
    # "VS_VERSION_INFO" in UTF-16: the key of the root node, six bytes after its start.
    m = split("86 83 95 86 69 82 83 73 79 78 95 73 78 70 79", marker, " ")
    for (i = 6; i + 2 * m <= n && start == ""; i++) {
      for (j = 1; j <= m; j++) if (b[i + 2 * (j - 1)] != marker[j] + 0 || b[i + 2 * j - 1] != 0) break
      if (j > m) start = i - 6
    }
    if (start == "") { print "pe-version: no version resource" > "/dev/stderr"; exit 1 }
    base = start
    node(start, 0)
    exit bad
  }' "$work/bytes.txt"
