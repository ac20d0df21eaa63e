# Files come out exactly as the rules say, through a real installation that a later action fails:
# a set that searches every file of a folder leaves alone the backups earlier sets made there; a
# UTF-8 file whose first byte beyond ASCII stands past its first 256 bytes gets its new text in
# UTF-8; a file with a mark whose bytes do not all decode keeps its mark, its encoding and those
# bytes; rules of one set may share an Order; a file name with a folder part edits the file in
# that folder. The rollback then puts back
# every original byte and leaves no backup. A second package writes text the ANSI code page cannot
# hold: that file fails with 4116 and keeps its bytes, and nothing is backed up for it.
run_case() {
  case_init exact_bytes
  new_package exact $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  local hashes
  hashes=$(printf '#%.0s' $(seq 300))
  put files/app.ini $'host=old\r\nport=80\r\n'
  put files/late.txt "$hashes"$'\ncaf\xc3\xa9\nname=old\n'
  put files/stray.txt $'\xef\xbb\xbfa=1\n\xff\n'
  printf '\xff\xfek\x00=\x001\x00!' > "$(upath files/stray16.txt)"  # bash strings hold no zero byte
  put files/a.cfg $'k=1\r\n'
  put files/sub/a.cfg $'k=1\r\n'
  local f files=(files/app.ini files/late.txt files/stray.txt files/stray16.txt files/a.cfg
                 files/sub/a.cfg)
  for f in "${files[@]}"; do remember "$f"; done

  # Sets run in the order of their rows; their keys sort the same way.
  set_row A_Ini MainComp '*.ini' '' FILESDIR 1
  set_row B_Late MainComp late.txt '' FILESDIR 1
  set_row C_Stray MainComp stray.txt '' FILESDIR 1
  set_row D_Stray16 MainComp stray16.txt '' FILESDIR 1
  set_row E_Sub MainComp 'sub\*.cfg' '' FILESDIR 1
  set_row Z_All MainComp '*' '' FILESDIR 1
  rule_row A_Ini 'host=old' 'host=a' 2 1 ''
  rule_row A_Ini 'port=80' 'port=81' 2 1 ''
  rule_row B_Late 'name=old' $'name=M\u00fcller' 0 1 ''
  rule_row C_Stray $'caf\u00e9=1\n' '' 128 1 ''
  rule_row D_Stray16 'k=1' $'k=\u00e9' 0 1 ''
  rule_row E_Sub 'k=1' 'k=2' 0 1 ''
  rule_row Z_All 'old' 'OLD' 2 1 ''
  with_test_actions snapshot fail
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 67 "install with a failing action (1603)" "$log"
  expect_no_errors "$log"

  # During the installation: one record for each edited file, none for a backup.
  expect_snapshot_journal \
    "$(wpath files/app.ini)	$(wpath files/app.ini.back)" \
    "$(wpath files/late.txt)	$(wpath files/late.txt.back)" \
    "$(wpath files/stray.txt)	$(wpath files/stray.txt.back)" \
    "$(wpath files/stray16.txt)	$(wpath files/stray16.txt.back)" \
    "$(wpath files/sub/a.cfg)	$(wpath files/sub/a.cfg.back)"
  expect_snapshot_file app.ini.back $'host=old\r\nport=80\r\n'
  expect_snapshot_file late.txt.back "$hashes"$'\ncaf\xc3\xa9\nname=old\n'
  expect_snapshot_file app.ini.during $'host=a\r\nport=81\r\n'
  expect_snapshot_file late.txt.during "$hashes"$'\ncaf\xc3\xa9\nname=M\xc3\xbcller\n'
  expect_snapshot_file stray.txt.during $'\xef\xbb\xbfcaf\xc3\xa9=1\n'
  printf '\xff\xfek\x00=\x00\xe9\x00!' > "$case_dir/stray16.expected"
  expect_same_file "$(snapshot_dir)/stray16.txt.during" "$case_dir/stray16.expected" \
    "stray16.txt during the installation"
  expect_snapshot_file a.cfg.during $'k=2\r\n'

  for f in "${files[@]}"; do expect_unchanged "$f"; done
  expect_no_backups_except
  expect_journal_gone "after the rollback"

  ansi_refusal
}

# New text of an ANSI file that Windows-1252 cannot hold fails that file alone (no StopOnFailure).
ansi_refusal() {
  new_package ansi $'port=80\r\n'
  package_property FILESDIR "$(wpath ansi)\\"
  put ansi/cjk.ini $'name=old\r\n'
  put ansi/latin.ini $'name=old\r\n'
  remember ansi/cjk.ini
  set_row Cjk MainComp cjk.ini '' FILESDIR 1
  set_row Latin MainComp latin.ini '' FILESDIR 1
  rule_row Cjk 'name=old' $'name=\u4e2d' 0 1 ''
  rule_row Latin 'name=old' $'name=M\u00fcller \u20ac' 0 1 ''
  build_package

  local log=$case_dir/install-ansi.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install with a file ANSI cannot hold" "$log"
  expect_log_text "$log" "$(wpath ansi/cjk.ini)"
  expect_unchanged ansi/cjk.ini
  expect_bytes ansi/latin.ini $'name=M\xfcller \x80\r\n'
  expect_no_backups_except
  expect_journal_gone "after the install"
}
