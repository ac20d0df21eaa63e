# Sets are chosen by their component's state: on install only the ApplyOnInstall sets run, on
# uninstall (the component being removed) only the ApplyOnUninstall ones; a set with both runs
# both times. Each run commits: no backup and no journal are left.
run_case() {
  case_init uninstall
  new_package uninstall $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  put files/on-uninstall.ini $'state=installed\r\n'
  put files/on-install.ini $'count=0\r\n'
  put files/both.ini $'runs:\r\n'
  remember files/on-uninstall.ini

  # ApplyOnInstall 1, ApplyOnUninstall 2; AppendIfExists 0x40.
  set_row Removal MainComp on-uninstall.ini '' FILESDIR 2
  set_row Install MainComp on-install.ini '' FILESDIR 1
  set_row Both MainComp both.ini '' FILESDIR 3
  rule_row Removal 'state=installed' 'state=removed' 0 1 ''
  rule_row Install 'count=0' 'count=1' 0 1 ''
  rule_row Both $'ran\r\n' '' 64 1 ''
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install" "$log"
  expect_no_errors "$log"
  expect_unchanged files/on-uninstall.ini
  expect_bytes files/on-install.ini $'count=1\r\n'
  expect_bytes files/both.ini $'runs:\r\nran\r\n'
  expect_no_backups_except
  expect_journal_gone "after the install"

  remember files/on-install.ini
  local remove_log=$case_dir/uninstall.log
  msi_run /x "$pkg_msi" "$remove_log"
  expect_status 0 "uninstall" "$remove_log"
  expect_no_errors "$remove_log"
  expect_bytes files/on-uninstall.ini $'state=removed\r\n'
  expect_unchanged files/on-install.ini
  expect_bytes files/both.ini $'runs:\r\nran\r\nran\r\n'
  [ ! -e "$(installed_path app.ini)" ] || fail "the uninstall left the package's app.ini"
  expect_no_backups_except
  expect_journal_gone "after the uninstall"
}
