# Unix symbolic links in the set's folder under Wine are not followed. What Wine models, checked on
# this machine: a search reports a Unix link to a folder as a folder with the reparse-point
# attribute (0x410) and a link to a file as a plain file; an open follows either link even when
# FILE_FLAG_OPEN_REPARSE_POINT asks for the link itself, and the final path of that open
# (GetFinalPathNameByHandleW, or the name on its volume past MAX_PATH) is where the link leads. So
# here the library refuses the folder link by its listing's attribute (it is not searched, a debug
# line), and the file link by its final path, which is not the name the search found (it fails
# with 4116 and is left as it is). What Wine does not model: junctions and Windows symbolic links,
# a link opened as itself, and any owner but the prefix's one user, so the trust of links on the
# way to a set's folder is shown by the host tests alone.
run_case() {
  case_init links
  debug_log_on
  new_package links $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  put files/app.ini $'port=80\r\n'
  put secret/victim.ini $'port=80\r\n'
  put secret/file.ini $'port=80\r\n'
  remember secret/victim.ini
  remember secret/file.ini
  ln -s "$(upath secret)" "$(upath files/data)"
  ln -s "$(upath secret/file.ini)" "$(upath files/linked.ini)"

  # ApplyOnInstall 1, IncludeSubfolders 4; without StopOnFailure the refused file fails alone.
  set_row Files MainComp '*.ini' '' FILESDIR 5
  rule_row Files 'port=80' 'port=81' 0 1 ''
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install with links in the set's folder" "$log"
  expect_bytes files/app.ini $'port=81\r\n'
  expect_unchanged secret/victim.ini
  expect_unchanged secret/file.ini
  [ -L "$(upath files/linked.ini)" ] || fail "the file link was replaced"
  expect_log_line "$log" \
    "QZ_LinemenderConfig: Folder not entered, it is a reparse point: $(wpath files/data)"
  expect_log_lacks "$log" "victim.ini"
  expect_log_text "$log" "Could not write the updated text to the file $(wpath files/linked.ini)."
  expect_log_line "$log" \
    "QZ_LinemenderConfig: File refused, its final path is not the path it was opened by: $(wpath files/linked.ini)"
  [ -z "$(find "$(upath secret)" -name '*.back')" ] || fail "a backup was made where a link leads"
  expect_no_backups_except
  expect_journal_gone "after the install"
}
