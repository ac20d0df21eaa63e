# Names that end in a dot, made on the Unix side. Under Wine a listing returns them as they are
# (web.ini. beside web.ini), an open of the name through Win32 strips the dot and reaches web.ini,
# and an open through \\?\ reaches web.ini. itself. A found name is that file: the excluded
# web.ini stays as it was, and a user's app.ini.back. is not the run's backup of app.ini.
#   commit:   app.ini is edited, every other file is as it was, no backup is left.
#   rollback: a later action fails: every file holds its bytes from before, no backup is left.
run_case() {
  local mode=${1:?commit or rollback}
  case_init "trailing-dots-$mode"
  debug_log_on
  new_package "trailing-dots-$mode" $'port=80\r\n'
  package_property DOTSDIR "$(wpath dots)\\"

  # The user's files hold nothing the rule changes: whatever reaches them through their own
  # names leaves them as they are, and only a file reached by another name changes.
  put dots/app.ini $'port=80\r\n'
  put dots/app.ini.back. $'user=1\r\n'
  put dots/web.ini $'port=80\r\n'
  put dots/web.ini. $'dotted=1\r\n'
  local f files=(dots/app.ini dots/app.ini.back. dots/web.ini dots/web.ini.)
  for f in "${files[@]}"; do remember "$f"; done

  set_row Dots MainComp '*' 'web.ini' DOTSDIR 1
  rule_row Dots 'port=80' 'port=81' 0 1 ''
  [ "$mode" = rollback ] && with_test_actions fail
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  if [ "$mode" = rollback ]; then
    expect_status 67 "install with a failing action (1603)" "$log"
    expect_unchanged dots/app.ini
  else
    expect_status 0 "install with names ending in a dot" "$log"
    expect_bytes dots/app.ini $'port=81\r\n'
  fi
  for f in dots/app.ini.back. dots/web.ini dots/web.ini.; do expect_unchanged "$f"; done
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
