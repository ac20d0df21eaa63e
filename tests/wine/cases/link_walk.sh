# A subfolder search under Wine meets Unix links to folders, which a listing marks as reparse
# points (0x410) and a handle shows as plain folders. Below the set's folder nothing is followed:
# tree\out leads to a folder outside, tree\a\tob and tree\b\toa lead to each other's folder. The
# search finds x.ini and y.ini in a and b themselves, each once, and rollback and commit reach
# them there.
#   commit:   both files are edited and no backup is left; the folder outside is untouched.
#   rollback: a later action fails: every file holds its bytes from before, no backup is left.
run_case() {
  local mode=${1:?commit or rollback}
  case_init "link-walk-$mode"
  debug_log_on
  new_package "link-walk-$mode" $'port=80\r\n'
  package_property TREEDIR "$(wpath tree)\\"

  put tree/a/x.ini $'port=80\r\n'
  put tree/b/y.ini $'port=80\r\nname=b\r\n'
  put outside/o.ini $'port=80\r\n'
  local f
  for f in tree/a/x.ini tree/b/y.ini outside/o.ini; do remember "$f"; done
  ln -s "$(upath outside)" "$(upath tree/out)"
  ln -s "$(upath tree/b)" "$(upath tree/a/tob)"
  ln -s "$(upath tree/a)" "$(upath tree/b/toa)"

  # ApplyOnInstall 1, IncludeSubfolders 4.
  set_row Tree MainComp '*.ini' '' TREEDIR 5
  rule_row Tree 'port=80' 'port=81' 0 1 ''
  if [ "$mode" = rollback ]; then with_test_actions snapshot fail; else with_test_actions snapshot; fi
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_no_errors "$log"
  expect_log_lacks "$log" "o.ini"
  # While the installation ran: one record for each file, in its own folder.
  expect_snapshot_journal \
    "$(wpath tree/a/x.ini)	$(wpath tree/a/x.ini.back)" \
    "$(wpath tree/b/y.ini)	$(wpath tree/b/y.ini.back)"
  if [ "$mode" = rollback ]; then
    expect_status 67 "install with a failing action (1603)" "$log"
    expect_unchanged tree/a/x.ini
    expect_unchanged tree/b/y.ini
  else
    expect_status 0 "install with links below the set's folder" "$log"
    expect_bytes tree/a/x.ini $'port=81\r\n'
    expect_bytes tree/b/y.ini $'port=81\r\nname=b\r\n'
  fi
  expect_unchanged outside/o.ini
  for f in tree/out tree/a/tob tree/b/toa; do [ -L "$(upath "$f")" ] || fail "the link $f was replaced"; done
  expect_no_backups_except
  [ -z "$(find -L "$(upath outside)" -name '*.back')" ] || fail "a backup was made where a link leads"
  expect_journal_gone "after the installation"
}
