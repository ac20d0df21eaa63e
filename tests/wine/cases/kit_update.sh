# A package the kit updated (--update with new rule files) installs with the new rules only: the
# new rule of a set that stayed, and the new set, edit their files; the set the update left out
# edits nothing. The package keeps installing and uninstalling as the kit first made it.
run_case() {
  case_init kit_update
  new_package kit_update $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"
  put files/dropped.ini $'level=1\r\n'
  put files/added.ini $'name=old\r\n'
  remember files/dropped.ini

  set_row App MainComp app.ini '' INSTALLDIR 1
  set_row Dropped MainComp dropped.ini '' FILESDIR 1
  rule_row App 'port=80' 'port=81' 0 1 ''
  rule_row Dropped 'level=1' 'level=2' 0 1 ''
  build_package

  new_rules=$case_dir/new-rules
  mkdir -p "$new_rules"
  local t
  for t in QZ_LinemendSet QZ_Linemend; do
    head -n 3 "$(dirname "$LINEMENDER_KIT")/tables/$t.idt" > "$new_rules/$t.idt"
  done
  printf '%s\t%s\t%s\t%s\t%s\t%s\r\n' App MainComp app.ini '' INSTALLDIR 1 \
    Added MainComp added.ini '' FILESDIR 1 >> "$new_rules/QZ_LinemendSet.idt"
  printf '%s\t%s\t%s\t%s\t%s\t%s\r\n' App 'port=80' 'port=[PORT]' 0 1 '' \
    Added 'name=old' 'name=new' 0 1 '' >> "$new_rules/QZ_Linemend.idt"
  "$LINEMENDER_KIT" --update "$pkg_msi" "$LINEMENDER_DLL" "$new_rules/QZ_LinemendSet.idt" \
    "$new_rules/QZ_Linemend.idt" > "$case_dir/update.txt" 2>&1 ||
    { cat "$case_dir/update.txt" >&2; die "the kit's --update failed"; }

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log" PORT=8080
  expect_status 0 "install" "$log"
  expect_no_errors "$log"
  printf 'port=8080\r\n' > "$case_dir/app.expected"
  expect_same_file "$(installed_path app.ini)" "$case_dir/app.expected" "the installed app.ini"
  expect_bytes files/added.ini $'name=new\r\n'
  expect_unchanged files/dropped.ini
  expect_no_backups_except
  expect_journal_gone "after the install"

  local remove_log=$case_dir/uninstall.log
  msi_run /x "$pkg_msi" "$remove_log"
  expect_status 0 "uninstall" "$remove_log"
  [ ! -e "$(installed_path app.ini)" ] || fail "the uninstall left the package's app.ini"
  expect_journal_gone "after the uninstall"
}
