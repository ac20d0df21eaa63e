# The debug switch is the global atom QZ_DebugLog (kept alive between processes by the suite's
# persistent server). With it, the installation log holds the start and end line of each of the
# four actions, prefixed by the action's name, and square brackets of a message arrive intact
# through the installer's formatter; without it, none of the library's lines. Both ways the files
# are edited (a successful installation) and restored (a failing one, which runs the rollback).
#   present | absent
run_case() {
  local mode=${1:?present or absent}
  case_init "debug-$mode"
  if [ "$mode" = present ]; then debug_log_on; else debug_atom delete; fi

  put files/a.ini $'port=80\r\n'
  put files/b.ini $'port=80\r\n'
  remember files/b.ini
  local commit_log=$case_dir/commit.log rollback_log=$case_dir/rollback.log

  new_package "debug-$mode-commit" $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"
  set_row Files MainComp a.ini '' FILESDIR 1
  rule_row Files 'port=80' 'port=81' 0 1 ''
  build_package
  msi_run /i "$pkg_msi" "$commit_log"
  expect_status 0 "install" "$commit_log"
  expect_no_errors "$commit_log"
  expect_bytes files/a.ini $'port=81\r\n'

  new_package "debug-$mode-rollback" $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"
  set_row Files MainComp b.ini '' FILESDIR 1
  rule_row Files 'port=80' 'port=81' 0 1 ''
  with_test_actions fail
  build_package
  msi_run /i "$pkg_msi" "$rollback_log"
  expect_status 67 "install with a failing action (1603)" "$rollback_log"
  expect_unchanged files/b.ini

  expect_debug_lines "$mode" "$commit_log" Install Config Commit
  expect_debug_lines "$mode" "$rollback_log" Install Config Rollback
  expect_no_backups_except
  expect_journal_gone "after both installations"
}

# expect_debug_lines present|absent LOG ACTION...: the start and end lines of those actions, and a
# message with square brackets intact; or no line of the library at all.
expect_debug_lines() {
  local mode=$1 log=$2 action
  shift 2
  if [ "$mode" = absent ]; then
    expect_log_lacks "$log" "OnLinemender"
    if grep -qE '^QZ_Linemender(Install|Config|Rollback|Commit): ' "$log.txt"; then
      fail "$(basename "$log") holds debug lines without the atom"
    fi
    return 0
  fi
  for action in "$@"; do
    expect_log_line "$log" "QZ_Linemender$action: OnLinemender$action start."
    expect_log_line "$log" "QZ_Linemender$action: OnLinemender$action end."
  done
  expect_log_line "$log" 'QZ_LinemenderInstall: SELECT Query: [SELECT * FROM `QZ_LinemendSet`].'
}
