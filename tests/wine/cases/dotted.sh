# Files a set reaches by "." and ".." parts that stay inside its folder, in its FileName and in
# the folder itself, are edited, and rollback and commit act on them as the configuration did: they
# work in the same sets' folders by the same rule.
#   rollback: a later deferred action fails; every file is back as it was, no backup is left.
#   commit:   the installation succeeds; the files keep their new text and no backup is left.
run_case() {
  local mode=${1:?rollback or commit}
  case_init "dotted-$mode"
  debug_log_on
  new_package "dotted-$mode" $'port=80\r\n'
  package_property DOTDIR "$(wpath files)\\"
  package_property SPELLEDDIR "$(wpath files)\\sub\\..\\"

  put files/a.ini $'port=80\r\n'
  put files/b.ini $'port=80\r\n'
  mkdir -p "$(upath files/sub)"
  local f
  for f in files/a.ini files/b.ini; do remember "$f"; done

  # ApplyOnInstall 1.
  set_row Dotted MainComp 'sub\..\a.ini' '' DOTDIR 1
  set_row Spelled MainComp 'b.ini' '' SPELLEDDIR 1
  rule_row Dotted 'port=80' 'port=81' 0 1 ''
  rule_row Spelled 'port=80' 'port=82' 0 1 ''
  if [ "$mode" = rollback ]; then with_test_actions snapshot fail; else with_test_actions snapshot; fi
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  # Recorded by their final paths, which rollback and commit reach from the sets' folders.
  expect_snapshot_journal \
    "$(wpath files/a.ini)	$(wpath files/a.ini.back)" \
    "$(wpath files/b.ini)	$(wpath files/b.ini.back)"
  expect_snapshot_file a.ini.during $'port=81\r\n'
  expect_snapshot_file b.ini.during $'port=82\r\n'
  if [ "$mode" = rollback ]; then
    expect_status 67 "install with a failing action (1603)" "$log"
    for f in files/a.ini files/b.ini; do
      expect_unchanged "$f"
      expect_log_line "$log" "QZ_LinemenderRollback: Rollback modified file: $(wpath "$f")"
    done
  else
    expect_status 0 "install" "$log"
    expect_bytes files/a.ini $'port=81\r\n'
    expect_bytes files/b.ini $'port=82\r\n'
  fi
  expect_log_lacks "$log" "Journal record left alone"
  expect_no_backups_except
  expect_journal_gone "after the $mode"
}
