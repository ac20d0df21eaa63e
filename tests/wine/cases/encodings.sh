# Files in each encoding the codec knows (ANSI, UTF-8 with and without mark, UTF-16 LE and BE with
# and without mark) are read, edited with text beyond ASCII (the kit gives the package the UTF-8
# code page for it) and written back in their own encoding, mark kept or left out as it was; the
# text no rule touched survives byte for byte, an emoji (four UTF-8 bytes) included.
run_case() {
  case_init encodings
  new_package encodings $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  local ansi_before=$'# settings\r\nvalue=old\r\nname=Gr\u00fc\u00dfe caf\u00e9\r\n'
  local ansi_after=$'# settings\r\nvalue=neu \u20ac \u00fc\r\nname=Gr\u00fc\u00dfe caf\u00e9\r\n'
  local unicode_before=$'# settings\r\nvalue=old\r\nname=Gr\u00fc\u00dfe \u4e2d\u6587 \U0001F600\r\n'
  local unicode_after=$'# settings\r\nvalue=neu \u20ac \u00fc \u4e2d \U0001F600\r\nname=Gr\u00fc\u00dfe \u4e2d\u6587 \U0001F600\r\n'

  # name, encoding for iconv, mark in hex ("-" for none)
  local encodings=(
    "ansi CP1252 -"
    "utf8-mark UTF-8 efbbbf"
    "utf8 UTF-8 -"
    "utf16le-mark UTF-16LE fffe"
    "utf16le UTF-16LE -"
    "utf16be-mark UTF-16BE feff"
    "utf16be UTF-16BE -"
  )
  local entry name charset mark before after
  mkdir -p "$(upath files)"
  for entry in "${encodings[@]}"; do
    read -r name charset mark <<<"$entry"
    before=$unicode_before after=$unicode_after
    [ "$name" = ansi ] && before=$ansi_before after=$ansi_after
    encode "$charset" "$mark" "$before" > "$(upath "files/$name.txt")"
    encode "$charset" "$mark" "$after" > "$case_dir/expected-$name.txt"
  done

  set_row Ansi MainComp ansi.txt '' FILESDIR 1
  set_row Unicode MainComp 'utf*.txt' '' FILESDIR 1
  rule_row Ansi 'value=old' $'value=neu \u20ac \u00fc' 0 1 ''
  rule_row Unicode 'value=old' $'value=neu \u20ac \u00fc \u4e2d \U0001F600' 0 1 ''
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install" "$log"
  expect_no_errors "$log"
  for entry in "${encodings[@]}"; do
    read -r name _ <<<"$entry"
    expect_same_file "$(upath "files/$name.txt")" "$case_dir/expected-$name.txt" "$name.txt"
  done
  expect_no_backups_except
  expect_journal_gone "after the install"
}

# encode CHARSET MARK TEXT: the text (UTF-8 here) in that encoding, after the mark's bytes.
encode() {
  local hex=$2
  if [ "$hex" != - ]; then
    while [ -n "$hex" ]; do printf "\\x${hex:0:2}"; hex=${hex:2}; done
  fi
  printf '%s' "$3" | iconv -f UTF-8 -t "$1"
}
