# QZ_TEST_LINEMEND_DIRECTORY and QZ_TEST_LINEMEND_FILE_NAME on the msiexec command line point every
# set at that folder and name: two sets meant for other folders and patterns both edit the one
# target (one backup and one record between them), and the files they were written for stay untouched.
run_case() {
  case_init test-properties
  new_package test-properties $'port=80\r\n'
  package_property OTHERDIR "$(wpath other)\\"

  put redirect/target.txt $'port=80\r\nmode=a\r\n'
  put redirect/other.ini $'port=80\r\nmode=a\r\n'
  put other/x.cfg $'mode=a\r\n'
  remember redirect/other.ini
  remember other/x.cfg

  set_row Package MainComp '*.ini' '' INSTALLDIR 1
  set_row Other MainComp '*.cfg' '' OTHERDIR 1
  rule_row Package 'port=80' 'port=81' 0 1 ''
  rule_row Other 'mode=a' 'mode=b' 0 1 ''
  with_test_actions snapshot
  build_package

  local log=$case_dir/install.log
  # The folder without its final backslash: the library adds it.
  msi_run /i "$pkg_msi" "$log" "QZ_TEST_LINEMEND_DIRECTORY=$(wpath redirect)" QZ_TEST_LINEMEND_FILE_NAME=target.txt
  expect_status 0 "install" "$log"
  expect_no_errors "$log"
  expect_snapshot_journal \
    "$(wpath redirect/target.txt)	$(wpath redirect/target.txt.back)"
  expect_snapshot_file target.txt.back $'port=80\r\nmode=a\r\n'
  expect_bytes redirect/target.txt $'port=81\r\nmode=b\r\n'
  expect_unchanged redirect/other.ini
  expect_unchanged other/x.cfg
  printf 'port=80\r\n' > "$case_dir/app.expected"
  expect_same_file "$(installed_path app.ini)" "$case_dir/app.expected" "the installed app.ini"
  expect_no_backups_except
  expect_journal_gone "after the install"
}
