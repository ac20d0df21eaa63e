# An installation edits files outside the package (a C:\ folder with a subfolder) and the package's
# own app.ini. While it runs, each edited file has a backup beside it and a journal record; after
# the commit the files hold their new text, the backups are gone except that of the KeepBackup set,
# and so is the journal. The uninstall that follows touches none of them (the sets apply on install).
run_case() {
  case_init commit
  new_package commit $'[server]\r\nport=80\r\n'
  package_property CONFDIR "$(wpath conf)\\"
  package_property KEEPDIR "$(wpath keep)\\"

  put conf/a.ini $'port=80\r\nhost=old\r\n'
  put conf/a.ini.back $'a file of the user, named like a backup\r\n'
  put conf/sub/b.ini $'port=80\r\n'
  put conf/skip.ini $'port=80\r\n'
  put conf/notes.txt $'port=80\r\n'
  put conf/same.ini $'nothing to change\r\n'
  put keep/c.cfg $'level=1\r\n'
  local f
  for f in conf/a.ini conf/a.ini.back conf/skip.ini conf/notes.txt conf/same.ini; do remember "$f"; done

  # ApplyOnInstall 1, IncludeSubfolders 4, KeepBackup 8; UseRegex 1, ExpandReplacement 0x100,
  # CreateIfMissing 0x20 (FileEncoding 1: UTF-8 with mark).
  set_row Conf MainComp '*.ini' skip.ini CONFDIR 5
  set_row Keep MainComp '*.cfg' '' KEEPDIR 9
  set_row App MainComp app.ini '' INSTALLDIR 1
  set_row New MainComp created.txt '' CONFDIR 1
  rule_row Conf 'port=80' 'port=[PORT]' 0 1 ''
  rule_row Conf '(host)=(\w+)' '$1=$2-new' 257 2 ''
  rule_row Keep 'level=1' 'level=2' 0 1 ''
  rule_row App 'port=80' 'port=[PORT]' 0 1 ''
  rule_row New $'created=[PORT]\r\n' '' 32 1 1
  with_test_actions snapshot
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log" PORT=8080
  expect_status 0 "install" "$log"

  local app app_dir
  app=$(installed_wpath app.ini)
  expect_snapshot_journal \
    "$(wpath conf/a.ini)	$(wpath conf/a_1.ini.back)" \
    "$(wpath conf/sub/b.ini)	$(wpath conf/sub/b.ini.back)" \
    "$(wpath keep/c.cfg)	$(wpath keep/c.cfg.back)|1" \
    "$app	$app.back" \
    "$(wpath conf/created.txt)	*"
  expect_snapshot_file a_1.ini.back $'port=80\r\nhost=old\r\n'
  expect_snapshot_file b.ini.back $'port=80\r\n'
  expect_snapshot_file app.ini.back $'[server]\r\nport=80\r\n'
  expect_snapshot_file a.ini.during $'port=8080\r\nhost=old-new\r\n'

  expect_bytes conf/a.ini $'port=8080\r\nhost=old-new\r\n'
  expect_bytes conf/sub/b.ini $'port=8080\r\n'
  expect_bytes keep/c.cfg $'level=2\r\n'
  expect_bytes conf/created.txt $'\xef\xbb\xbfcreated=8080\r\n'
  for f in conf/a.ini.back conf/skip.ini conf/notes.txt conf/same.ini; do expect_unchanged "$f"; done
  expect_bytes keep/c.cfg.back $'level=1\r\n'
  expect_no_backups_except conf/a.ini.back keep/c.cfg.back
  app_dir=$(dirname "$(installed_path app.ini)")
  printf '[server]\r\nport=8080\r\n' > "$case_dir/app.expected"
  expect_same_file "$app_dir/app.ini" "$case_dir/app.expected" "the installed app.ini"
  [ -z "$(find "$app_dir" -name '*.back')" ] || fail "a backup is left in $app_dir"
  expect_journal_gone "after the install"
  expect_no_errors "$log"

  for f in conf/a.ini conf/sub/b.ini keep/c.cfg conf/created.txt; do remember "$f"; done
  local remove_log=$case_dir/uninstall.log
  msi_run /x "$pkg_msi" "$remove_log"
  expect_status 0 "uninstall" "$remove_log"
  expect_no_errors "$remove_log"
  [ ! -e "$app_dir/app.ini" ] || fail "the uninstall left app.ini"
  for f in conf/a.ini conf/sub/b.ini keep/c.cfg conf/created.txt; do expect_unchanged "$f"; done
  expect_no_backups_except conf/a.ini.back keep/c.cfg.back
  expect_journal_gone "after the uninstall"
}
