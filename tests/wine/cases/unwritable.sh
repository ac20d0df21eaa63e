# A file that another process holds open with no sharing cannot be read (Wine enforces sharing
# across processes; Wine running as root ignores the read-only attribute, so that attribute cannot
# make a write fail here). The set's files sit in its folder, the held one in a subfolder, which
# the search reaches last, so the others are edited before the failure.
#   stop:     the set has StopOnFailure: the installation ends with 1603 (exit status 67), its log
#             holds the Error table message with the path, and the rollback restores every file.
#   continue: without StopOnFailure the other files are edited and the installation succeeds.
run_case() {
  local mode=${1:?stop or continue}
  case_init "unwritable-$mode"
  [ "$mode" = stop ] && debug_log_on
  new_package "unwritable-$mode" $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  put files/a.ini $'port=80\r\n'
  put files/c.ini $'port=80\r\nport=80\r\n'
  put files/sub/held.ini $'port=80\r\n'
  local f
  for f in files/a.ini files/c.ini files/sub/held.ini; do remember "$f"; done

  # ApplyOnInstall 1, IncludeSubfolders 4, StopOnFailure 0x10.
  local options=5
  [ "$mode" = stop ] && options=21
  set_row Files MainComp '*.ini' '' FILESDIR "$options"
  rule_row Files 'port=80' 'port=81' 0 1 ''
  build_package

  hold_file files/sub/held.ini
  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  # Wine writes the Error row's text, formatted, as a line of its own; the check looks for the
  # text only, not for the whole line.
  expect_log_text "$log" "Could not read the file $(wpath files/sub/held.ini), so it was not updated."

  if [ "$mode" = stop ]; then
    expect_status 67 "install with StopOnFailure and a held file (1603)" "$log"
    for f in files/a.ini files/c.ini; do
      expect_unchanged "$f"
      expect_log_line "$log" "QZ_LinemenderRollback: Rollback modified file: $(wpath "$f")"
    done
    [ ! -e "$(installed_path app.ini)" ] || fail "the installer's rollback left the package's app.ini"
  else
    expect_status 0 "install without StopOnFailure and a held file" "$log"
    expect_bytes files/a.ini $'port=81\r\n'
    expect_bytes files/c.ini $'port=81\r\nport=81\r\n'
  fi
  expect_unchanged files/sub/held.ini
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
