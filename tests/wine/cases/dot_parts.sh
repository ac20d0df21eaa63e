# A FileName whose folder part holds "." or ".." and stays inside the set's folder (sub\..\a.ini,
# .\b.ini) names a file of that folder: the configuration edits it, and rollback and commit reach
# the same file through the same rule.
#   commit:   both files are edited, and commit removes their backups.
#   rollback: a later action fails: both files hold their bytes from before, no backup is left.
run_case() {
  local mode=${1:?commit or rollback}
  case_init "dot-parts-$mode"
  debug_log_on
  new_package "dot-parts-$mode" $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  put files/a.ini $'port=80\r\n'
  put files/b.ini $'port=80\r\nmode=a\r\n'
  put files/sub/c.ini $'port=80\r\n'
  local f
  for f in files/a.ini files/b.ini files/sub/c.ini; do remember "$f"; done

  set_row Up MainComp 'sub\..\a.ini' '' FILESDIR 1
  set_row Here MainComp '.\b.ini' '' FILESDIR 1
  rule_row Up 'port=80' 'port=81' 0 1 ''
  rule_row Here 'mode=a' 'mode=b' 0 1 ''
  [ "$mode" = rollback ] && with_test_actions fail
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_no_errors "$log"
  expect_log_lacks "$log" "Folder not entered"
  if [ "$mode" = rollback ]; then
    expect_status 67 "install with a failing action (1603)" "$log"
    expect_unchanged files/a.ini
    expect_unchanged files/b.ini
  else
    expect_status 0 "install with . and .. in FileName" "$log"
    expect_bytes files/a.ini $'port=81\r\n'
    expect_bytes files/b.ini $'port=80\r\nmode=b\r\n'
  fi
  expect_unchanged files/sub/c.ini
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
