# A line of 200,000 characters under the regular-expression rule k=.* is replaced without the
# custom action crashing (a matcher that recursed per character would overflow the thread's stack
# and take the installation with it).
run_case() {
  case_init long-line
  new_package long-line $'port=80\r\n'
  package_property FILESDIR "$(wpath files)\\"

  mkdir -p "$(upath files)"
  { printf 'k='; head -c 200000 /dev/zero | tr '\0' x; printf '\r\nother=1\r\n'; } > "$(upath files/long.txt)"

  set_row Files MainComp long.txt '' FILESDIR 1
  rule_row Files 'k=.*' 'k=short' 1 1 ''
  build_package

  local log=$case_dir/install.log
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install" "$log"
  expect_bytes files/long.txt $'k=short\r\nother=1\r\n'
  expect_no_errors "$log"
  expect_no_backups_except
  expect_journal_gone "after the install"
}
