# One folder spelled two ways: set A edits *.ini in it by its long name, set B edits * in it by its
# short name (as the system answers GetShortPathNameW). Both reach app.ini, and B's search also
# lists the backup A made there, under B's spelling. A file is one file however its folder is
# spelled: it has one backup and one record, and the run's own backup is never a target.
#   commit:   the installation succeeds: app.ini carries both sets' edits, the backup the journal
#             names held app.ini's bytes from before the run (B did not edit it), none is left.
#   rollback: a later action fails: every file holds its bytes from before, no backup is left.
run_case() {
  local mode=${1:?commit or rollback}
  case_init "spellings-$mode"
  debug_log_on
  new_package "spellings-$mode" $'port=80\r\n'

  put LongFolderName/app.ini $'port=80\r\nname=x\r\n'
  put LongFolderName/notes.txt $'name=x\r\n'
  remember LongFolderName/app.ini
  remember LongFolderName/notes.txt
  local short
  short=$(short_wpath LongFolderName)
  [ "$short" != "$(wpath LongFolderName)" ] || die "the folder has no short name: $short"
  package_property LONGDIR "$(wpath LongFolderName)\\"
  package_property SHORTDIR "$short\\"

  set_row A MainComp '*.ini' '' LONGDIR 1
  set_row B MainComp '*' '' SHORTDIR 1
  rule_row A 'port=80' 'port=81' 0 1 ''
  rule_row B 'name=x' 'name=y' 0 1 ''
  if [ "$mode" = rollback ]; then with_test_actions snapshot fail; else with_test_actions snapshot; fi
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_no_errors "$log"
  expect_log_lacks "$log" "Folder not entered"

  # While the installation ran: one record each for app.ini and notes.txt, none for a backup, and
  # app.ini's backup held its bytes from before the run.
  local journal
  journal=$(snapshot_dir)/journal.txt
  if [ -f "$journal" ]; then
    [ "$(wc -l < "$journal")" -eq 2 ] || fail "the journal holds $(wc -l < "$journal") records, expected 2"
    ! cut -f1 "$journal" | grep -qi '\.back$' || fail "a backup was made a target: $(cut -f1 "$journal" | tr '\n' ' ')"
    ! grep -q '!copy failed' "$journal" || fail "the journal names a backup that is missing"
  else
    fail "the snapshot action left no journal"
  fi
  expect_snapshot_file app.ini.back $'port=80\r\nname=x\r\n'
  expect_snapshot_file app.ini.during $'port=81\r\nname=y\r\n'

  if [ "$mode" = rollback ]; then
    expect_status 67 "install with a failing action (1603)" "$log"
    expect_unchanged LongFolderName/app.ini
    expect_unchanged LongFolderName/notes.txt
  else
    expect_status 0 "install with two spellings of one folder" "$log"
    expect_bytes LongFolderName/app.ini $'port=81\r\nname=y\r\n'
    expect_bytes LongFolderName/notes.txt $'name=y\r\n'
  fi
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
