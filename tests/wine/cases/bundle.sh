# The release bundle as a package author takes it: unpacked, its sums checked, then a package made
# with the bundle's own kit and DLL (signed, stripped) installs and edits its file, carries exactly
# the bundle's DLL, and uninstalls. LINEMENDER_BUNDLE is the signed bundle of the release checks.
run_case() {
  case_init bundle
  : "${LINEMENDER_BUNDLE:?}"
  [ -f "$LINEMENDER_BUNDLE" ] || die "no bundle at $LINEMENDER_BUNDLE"
  unzip -q "$LINEMENDER_BUNDLE" -d "$case_dir/unpacked" || die "the bundle does not unzip"
  local bundle
  bundle=$(find "$case_dir/unpacked" -mindepth 1 -maxdepth 1 -type d)
  (cd "$bundle" && sha256sum --quiet -c SHA256SUMS) || fail "the bundle's sums do not match"
  LINEMENDER_DLL=$bundle/Linemender.dll
  LINEMENDER_KIT=$bundle/kit/add-linemender.sh

  new_package bundle $'[server]\r\nport=80\r\n'
  put conf/site.ini $'port=80\r\nname=old\r\n'
  package_property CONFDIR "$(wpath conf)\\"
  set_row App MainComp app.ini '' INSTALLDIR 1
  set_row Site MainComp '*.ini' '' CONFDIR 1
  rule_row App 'port=80' 'port=[PORT]' 0 1 ''
  rule_row Site '(name)=(\w+)' '$1=$2-new' 257 1 ''
  build_package
  msiinfo extract "$pkg_msi" Binary.QZ_Linemender > "$case_dir/carried.dll"
  cmp -s "$case_dir/carried.dll" "$LINEMENDER_DLL" || fail "the package does not carry the bundle's DLL"

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log" PORT=8080
  expect_status 0 "install" "$log"
  expect_no_errors "$log"
  printf '[server]\r\nport=8080\r\n' > "$case_dir/app.expected"
  expect_same_file "$(installed_path app.ini)" "$case_dir/app.expected" "the installed app.ini"
  expect_bytes conf/site.ini $'port=80\r\nname=old-new\r\n'
  expect_no_backups_except
  expect_journal_gone "after the install"

  local remove_log=$case_dir/uninstall.log
  msi_run /x "$pkg_msi" "$remove_log"
  expect_status 0 "uninstall" "$remove_log"
  [ ! -e "$(installed_path app.ini)" ] || fail "the uninstall left app.ini"
  expect_bytes conf/site.ini $'port=80\r\nname=old-new\r\n'
}
