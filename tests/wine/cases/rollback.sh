# A deferred action after the configuration action fails, so the installer rolls back: every file
# the configuration action edited outside the package is byte-identical to before (also one that
# two sets edited, which has one backup and one record, of its bytes from before the run), the file
# a set created is gone, and so are the backups and the journal.
run_case() {
  case_init rollback
  debug_log_on
  new_package rollback $'port=80\r\n'
  package_property RBDIR "$(wpath files)\\"

  put files/ansi.ini $'port=80\r\nname=caf\xe9\r\n'
  put files/utf8.ini $'\xef\xbb\xbfport=80\r\nname=caf\xc3\xa9\r\n'
  put files/twice.ini $'port=80\r\nmode=a\r\n'
  put files/untouched.ini $'nothing=here\r\n'
  local f
  for f in files/ansi.ini files/utf8.ini files/twice.ini files/untouched.ini; do remember "$f"; done

  set_row All MainComp '*.ini' '' RBDIR 1
  set_row Twice MainComp twice.ini '' RBDIR 1
  set_row New MainComp new.txt '' RBDIR 1
  rule_row All 'port=80' 'port=81' 0 1 ''
  rule_row Twice 'mode=a' 'mode=b' 0 1 ''
  rule_row New $'created\r\n' '' 32 1 0
  with_test_actions snapshot fail
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 67 "install with a failing action (1603)" "$log"
  expect_no_errors "$log"

  # What the configuration action had done before the failure.
  expect_snapshot_journal \
    "$(wpath files/ansi.ini)	$(wpath files/ansi.ini.back)" \
    "$(wpath files/utf8.ini)	$(wpath files/utf8.ini.back)" \
    "$(wpath files/twice.ini)	$(wpath files/twice.ini.back)" \
    "$(wpath files/new.txt)	*"
  expect_snapshot_file twice.ini.back $'port=80\r\nmode=a\r\n'
  expect_snapshot_file twice.ini.during $'port=81\r\nmode=b\r\n'
  expect_snapshot_file ansi.ini.during $'port=81\r\nname=caf\xe9\r\n'
  expect_snapshot_file new.txt.during $'created\r\n'

  for f in files/ansi.ini files/utf8.ini files/twice.ini files/untouched.ini; do expect_unchanged "$f"; done
  expect_absent files/new.txt
  expect_no_backups_except
  expect_journal_gone "after the rollback"
  [ ! -e "$(installed_path app.ini)" ] || fail "the installer's rollback left the package's app.ini"
  expect_log_line "$log" "QZ_LinemenderRollback: Rollback modified file: $(wpath files/twice.ini)"
  expect_log_line "$log" "QZ_LinemenderRollback: Rollback file built from scratch: $(wpath files/new.txt)"
}
