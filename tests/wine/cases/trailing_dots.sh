# Names that end in a dot, made on the Unix side. Under Wine a listing returns them as they are
# (web.ini. beside web.ini), an open of the name through Win32 strips the dot and reaches web.ini,
# and an open through \\?\ reaches web.ini. itself. A found name is that file: the excluded
# web.ini stays as it was, and a user's app.ini.back. is not the run's backup of app.ini. Wine
# also strips the dot from every name it answers for an open (the final path of web.ini. is
# ...\web.ini), so only the file's ID tells the two apart there.
#   commit:   app.ini is edited, web.ini. is edited or refused, the others are as they were, no
#             backup is left.
#   rollback: a later action fails: every file holds its bytes from before, no backup is left.
run_case() {
  local mode=${1:?commit or rollback}
  case_init "trailing-dots-$mode"
  debug_log_on
  new_package "trailing-dots-$mode" $'port=80\r\n'
  package_property DOTSDIR "$(wpath dots)\\"

  # The user's backup holds nothing the rule changes: it changes only when reached as another file.
  put dots/app.ini $'port=80\r\n'
  put dots/app.ini.back. $'user=1\r\n'
  put dots/web.ini $'port=80\r\n'
  put dots/web.ini. $'port=80\r\ndotted=1\r\n'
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
    expect_unchanged dots/web.ini.
  else
    expect_status 0 "install with names ending in a dot" "$log"
    expect_bytes dots/app.ini $'port=81\r\n'
    # Opened by its exact name it is edited; a library that cannot tell it from web.ini refuses it.
    cmp -s "$(upath dots/web.ini.)" "$case_dir/before/dots/web.ini." ||
      expect_bytes dots/web.ini. $'port=81\r\ndotted=1\r\n'
  fi
  expect_unchanged dots/app.ini.back.
  expect_unchanged dots/web.ini
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
