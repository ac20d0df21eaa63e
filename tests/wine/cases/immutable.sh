# A file made immutable on the Linux side (chattr +i stops even root) is read through an open that
# cannot write, so it fails before any backup is made: the log holds the Error table message with
# the path, the file is unchanged, the other file of the set is edited, the installation succeeds,
# and no backup is left.
# Skipped where the file system or the process cannot set the immutable flag.
run_case() {
  case_init immutable
  new_package immutable $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  put files/a.ini $'port=80\r\n'
  put files/locked.ini $'port=80\r\n'
  remember files/locked.ini
  chattr +i "$(upath files/locked.ini)" 2>/dev/null || skip_case "chattr +i is not available here"
  at_exit chattr -i "'$(upath files/locked.ini)'"

  set_row Files MainComp '*.ini' '' FILESDIR 1
  rule_row Files 'port=80' 'port=81' 0 1 ''
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install with an immutable file" "$log"
  expect_log_text "$log" "Could not write the updated text to the file $(wpath files/locked.ini)."
  expect_unchanged files/locked.ini
  expect_bytes files/a.ini $'port=81\r\n'
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
