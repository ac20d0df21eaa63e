# The DLL is 32-bit; on 64-bit Windows (and in Wine's 64-bit prefix) a 32-bit process that opens
# C:\windows\system32 lands in syswow64 unless it switches redirection off. A set aimed at the
# system32 folder (System64Folder) edits, backs up and restores the file at that path, and its
# syswow64 twin stays as it was. Skipped in a 32-bit prefix, which has no syswow64.
run_case() {
  case_init system32
  local system32=$WINEPREFIX/drive_c/windows/system32 syswow64=$WINEPREFIX/drive_c/windows/syswow64
  local name=qz_linemender_test.ini
  [ -d "$syswow64" ] || skip_case "the prefix is 32-bit"
  at_exit rm -f "'$system32/$name'" "'$system32/$name'*.back" "'$syswow64/$name'" "'$syswow64/$name'*.back"
  printf 'where=system32\r\nvalue=old\r\n' > "$system32/$name"
  printf 'where=syswow64\r\nvalue=old\r\n' > "$syswow64/$name"
  cp "$syswow64/$name" "$case_dir/syswow64.before"

  new_package system32 $'port=80\r\n'
  set_row Sys MainComp "$name" '' System64Folder 1
  rule_row Sys 'value=old' 'value=new' 0 1 ''
  with_test_actions snapshot
  build_package
  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install" "$log"
  expect_no_errors "$log"
  expect_snapshot_journal "C:\\windows\\system32\\$name	C:\\windows\\system32\\$name.back"
  expect_snapshot_file "$name.back" $'where=system32\r\nvalue=old\r\n'
  expect_snapshot_file "$name.during" $'where=system32\r\nvalue=new\r\n'
  printf 'where=system32\r\nvalue=new\r\n' > "$case_dir/system32.expected"
  expect_same_file "$system32/$name" "$case_dir/system32.expected" "system32\\$name"
  expect_same_file "$syswow64/$name" "$case_dir/syswow64.before" "syswow64\\$name"

  # A failing installation restores the system32 file at its path.
  cp "$system32/$name" "$case_dir/system32.before"
  new_package system32-rollback $'port=80\r\n'
  set_row Sys MainComp "$name" '' System64Folder 1
  rule_row Sys 'value=new' 'value=newer' 0 1 ''
  with_test_actions fail
  build_package
  local rollback_log=$case_dir/rollback.log
  msi_run /i "$pkg_msi" "$rollback_log"
  expect_status 67 "install with a failing action (1603)" "$rollback_log"
  expect_same_file "$system32/$name" "$case_dir/system32.before" "system32\\$name after the rollback"
  expect_same_file "$syswow64/$name" "$case_dir/syswow64.before" "syswow64\\$name after the rollback"

  ls "$system32/$name"*.back "$syswow64/$name"*.back >/dev/null 2>&1 && fail "a backup is left beside $name"
  expect_journal_gone "after both installations"
}
