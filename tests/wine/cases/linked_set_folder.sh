# A set's folder that is itself a Unix link. Under Wine every file belongs to the prefix's one user,
# so the link is one an ordinary user could have made: the set is refused as a whole, reported with
# 4112 naming its folder, and touches nothing there. A set in a plain folder before it runs.
#   stop:     the refused set has StopOnFailure: the installation ends with 1603 and the rollback
#             restores the plain set's file.
#   continue: without StopOnFailure the installation succeeds with the plain set's edit.
run_case() {
  local mode=${1:?stop or continue}
  case_init "linked-set-folder-$mode"
  debug_log_on
  new_package "linked-set-folder-$mode" $'port=80\r\n'
  package_property PLAINDIR "$(wpath plain)\\"
  package_property LINKDIR "$(wpath linked)\\"

  put plain/a.ini $'port=80\r\n'
  put target/b.ini $'port=80\r\n'
  remember plain/a.ini
  remember target/b.ini
  ln -s "$(upath target)" "$(upath linked)"

  # ApplyOnInstall 1, StopOnFailure 0x10.
  local options=1
  [ "$mode" = stop ] && options=17
  set_row Plain MainComp '*.ini' '' PLAINDIR 1
  set_row Linked MainComp '*.ini' '' LINKDIR "$options"
  rule_row Plain 'port=80' 'port=81' 0 1 ''
  rule_row Linked 'port=80' 'port=81' 0 1 ''
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  # Wine writes the Error row's text, formatted, as a line of its own.
  expect_log_text "$log" "Could not read the file $(wpath linked)"
  expect_log_lacks "$log" "b.ini"
  if [ "$mode" = stop ]; then
    expect_status 67 "install with StopOnFailure and a linked set folder (1603)" "$log"
    expect_unchanged plain/a.ini
  else
    expect_status 0 "install without StopOnFailure and a linked set folder" "$log"
    expect_bytes plain/a.ini $'port=81\r\n'
  fi
  expect_unchanged target/b.ini
  [ -L "$(upath linked)" ] || fail "the link was replaced"
  expect_no_backups_except
  [ -z "$(find "$(upath target)" -name '*.back')" ] || fail "a backup was made where the link leads"
  expect_journal_gone "after the installation"
}
