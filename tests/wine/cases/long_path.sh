# A file whose path is 400 characters long, far past the classic limit of 260, is found by the
# subfolder search, backed up, edited, restored when the installation rolls back, and edited and
# its backup deleted when it commits.
run_case() {
  case_init long-path
  debug_log_on
  local below=files seg
  seg=$(printf 'd%.0s' $(seq 1 60))
  while [ $(( ${#case_c_dir} + 1 + ${#below} + 61 )) -le 370 ]; do below="$below/$seg"; done
  local name_length=$(( 400 - ${#case_c_dir} - 1 - ${#below} - 1 - 4 ))
  local file
  file="$below/$(printf 'n%.0s' $(seq 1 "$name_length")).ini"
  [ "$(wpath "$file" | wc -c)" -eq 400 ] || die "the long path is $(wpath "$file" | wc -c) characters, not 400"

  local mode
  for mode in rollback commit; do
    new_package "long-path-$mode" $'port=80\r\n'
    package_property FILESDIR "$(wpath files)\\"
    put "$file" $'port=80\r\n'
    remember "$file"
    # ApplyOnInstall 1, IncludeSubfolders 4.
    set_row Files MainComp '*.ini' '' FILESDIR 5
    rule_row Files 'port=80' 'port=81' 0 1 ''
    if [ "$mode" = rollback ]; then with_test_actions snapshot fail; else with_test_actions snapshot; fi
    build_package

    local log=$case_dir/install-$mode.log
    msi_run /i "$pkg_msi" "$log"
    expect_snapshot_journal "$(wpath "$file")	$(printf '\\\\?\\%s' "$(wpath "$file").back")"
    expect_snapshot_file "$(basename "$file").back" $'port=80\r\n'
    expect_snapshot_file "$(basename "$file").during" $'port=81\r\n'
    if [ "$mode" = rollback ]; then
      expect_status 67 "install with a failing action (1603)" "$log"
      expect_unchanged "$file"
    else
      expect_status 0 "install" "$log"
      expect_bytes "$file" $'port=81\r\n'
      msi_run /x "$pkg_msi" "$case_dir/remove-$mode.log"
    fi
    expect_no_errors "$log"
    expect_no_backups_except
    expect_journal_gone "after the $mode"
  done
}
