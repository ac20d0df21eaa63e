# A set's folder that is itself a Unix link. Under Wine every file belongs to the prefix's one user,
# so the link is one an ordinary user could have made: the set is refused as a whole, reported with
# 4112 naming its folder, and touches nothing where the link leads. Two such sets, after a set in a
# plain folder: one whose link leads to a folder beside it, one whose link leads elsewhere.
#   stop:     the linked sets have StopOnFailure: the first one ends the installation with 1603
#             and the rollback restores the plain set's file.
#   continue: without StopOnFailure both are reported and the installation succeeds with the plain
#             set's edit.
run_case() {
  local mode=${1:?stop or continue}
  case_init "linked-set-folder-$mode"
  debug_log_on
  new_package "linked-set-folder-$mode" $'port=80\r\n'
  package_property PLAINDIR "$(wpath plain)\\"
  put plain/a.ini $'port=80\r\n'
  remember plain/a.ini
  set_row Plain MainComp '*.ini' '' PLAINDIR 1
  rule_row Plain 'port=80' 'port=81' 0 1 ''

  # ApplyOnInstall 1, StopOnFailure 0x10. Each link: its name, then where it leads.
  local options=1
  [ "$mode" = stop ] && options=17
  local links=(beside:target away:elsewhere/target) link name target
  for link in "${links[@]}"; do
    name=${link%%:*} target=${link#*:}
    put "$target/$name.ini" $'port=80\r\n'
    remember "$target/$name.ini"
    ln -s "$(upath "$target")" "$(upath "$name")"
    package_property "${name^^}DIR" "$(wpath "$name")\\"
    set_row "$name" MainComp '*.ini' '' "${name^^}DIR" "$options"
    rule_row "$name" 'port=80' 'port=81' 0 1 ''
  done
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  # Wine writes the Error row's text, formatted, as a line of its own. With StopOnFailure only
  # the first linked set is reached.
  local reached=("${links[@]}")
  if [ "$mode" = stop ]; then
    reached=("${links[0]}")
    expect_status 67 "install with StopOnFailure and a linked set folder (1603)" "$log"
    expect_unchanged plain/a.ini
  else
    expect_status 0 "install without StopOnFailure and linked set folders" "$log"
    expect_bytes plain/a.ini $'port=81\r\n'
  fi
  for link in "${reached[@]}"; do expect_log_text "$log" "Could not read the file $(wpath "${link%%:*}")"; done
  for link in "${links[@]}"; do
    name=${link%%:*} target=${link#*:}
    expect_unchanged "$target/$name.ini"
    expect_log_lacks "$log" "$name.ini"
    [ -L "$(upath "$name")" ] || fail "the link $name was replaced"
  done
  expect_no_backups_except
  expect_journal_gone "after the installation"
}
