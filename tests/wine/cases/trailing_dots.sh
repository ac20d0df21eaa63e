# Names that end in a dot or a space, made on the Unix side. Under Wine a listing returns them as
# they are (web.ini. and "web.ini " beside web.ini), an open of such a name through Win32 strips
# the dot or space and reaches web.ini, and an open through \\?\ reaches the file itself. A found
# name is that file: the excluded web.ini stays as it was, and a user's app.ini.back. is not the
# run's backup of app.ini. Wine also strips them from every name it answers for an open (the final
# path of web.ini. is ...\web.ini), so only the file's ID tells the files apart there.
#   commit:   app.ini is edited, each alias of web.ini is edited or refused, the others are as
#             they were, no backup is left.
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
  local aliases=('web.ini.' 'web.ini ') i f
  for i in "${!aliases[@]}"; do put "dots/${aliases[i]}" $'port=80\r\nalias='"$i"$'\r\n'; done
  for f in app.ini app.ini.back. web.ini "${aliases[@]}"; do remember "dots/$f"; done

  set_row Dots MainComp '*' 'web.ini' DOTSDIR 1
  rule_row Dots 'port=80' 'port=81' 0 1 ''
  [ "$mode" = rollback ] && with_test_actions fail
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  if [ "$mode" = rollback ]; then
    expect_status 67 "install with a failing action (1603)" "$log"
    for f in app.ini "${aliases[@]}"; do expect_unchanged "dots/$f"; done
  else
    expect_status 0 "install with names ending in a dot or a space" "$log"
    expect_bytes dots/app.ini $'port=81\r\n'
    # Opened by its exact name an alias is edited; a library that cannot tell it from web.ini
    # refuses it instead.
    for i in "${!aliases[@]}"; do
      cmp -s "$(upath "dots/${aliases[i]}")" "$case_dir/before/dots/${aliases[i]}" ||
        expect_bytes "dots/${aliases[i]}" $'port=81\r\nalias='"$i"$'\r\n'
    done
  fi
  expect_unchanged dots/app.ini.back.
  expect_unchanged dots/web.ini
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
