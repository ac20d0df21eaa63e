# The installer's own formatting against the table the host tests hold the stand-in and the
# library's no-formatting rule to (tests/support/installer-formatting.tsv): a package carries the
# table's templates in a table of its own, and an immediate test action formats each with
# MsiFormatRecordW after CostFinalize, as the library formats a table value. Every row of kind
# "same" or "wine" must come out as the table says, a row of kind "cut" as far as its U+0000 (Wine answers
# a formatted text only up to it), and a row of kind "installer" must come out changed.
readonly format_table=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)/installer-formatting.tsv

run_case() {
  case_init format_oracle
  build_oracle_package
  local log=$case_dir/oracle.log
  QZ_FORMAT_ENV=fromenv msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install" "$log"
  compare_with_table "$(upath results.txt)"
  msi_run /x "$pkg_msi" "$case_dir/remove.log"
  expect_status 0 "remove" "$case_dir/remove.log"
}

build_oracle_package() {
  new_package oracle $'x=1\r\n'
  package_property PORT 8080
  package_property PTR DBPASS
  package_property DBPASS S3cr3t
  package_property DEEP PTR
  package_property SUFFIX PASS
  package_property BRACKETED '[PORT]'
  package_property OPEN '['
  package_property QZ_FORMAT_ORACLE_OUT "$(wpath results.txt)"
  build_bare_package
  # Text beyond ASCII needs the database's code page before the rows.
  printf '\r\n\r\n65001\t_ForceCodepage\r\n' > "$pkg_dir/_ForceCodepage.idt"
  {
    printf 'Name\tTemplate\r\ns72\tL0\r\nQZ_FormatCase\tName\r\n'
    grep -v '^#' "$format_table" | awk -F'\t' '{ printf "%s\t%s\r\n", $1, $3 }'
  } > "$pkg_dir/QZ_FormatCase.idt"
  local sequence
  sequence=$(msiinfo export "$pkg_msi" InstallExecuteSequence | tr -d '\r' |
             awk -F'\t' '$1 == "CostFinalize" { print $3 + 1 }')
  (cd "$pkg_dir" && msibuild "$pkg_msi" -i _ForceCodepage.idt && msibuild "$pkg_msi" -i QZ_FormatCase.idt) ||
    die "could not add the format cases"
  msibuild "$pkg_msi" \
    -q "INSERT INTO \`Binary\` (\`Name\`) VALUES ('QZ_TestActions')" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('QZ_TestFormatOracle', 1, 'QZ_TestActions', 'FormatOracle')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('QZ_TestFormatOracle', $sequence)" \
    -a Binary.QZ_TestActions "$QZ_TEST_ACTIONS_DLL" || die "could not add the oracle action"
}

compare_with_table() {
  local results=$1 name kind template expected got rows=0
  [ -f "$results" ] || { fail "the oracle action wrote no results"; return; }
  while IFS=$'\t' read -r name kind template expected; do
    rows=$((rows + 1))
    got=$(awk -F'\t' -v n="$name" '$1 == n { sub(/^[^\t]*\t/, ""); print; found = 1 } END { if (!found) print "!missing" }' "$results")
    case $kind in
      same | wine) [ "$got" = "$expected" ] || fail "$name: the installer formats '$template' to '$got', the table says '$expected'" ;;
      cut) [ "$got" = "${expected%%<NUL>*}" ] ||
             fail "$name: the installer formats '$template' to '$got', the table says '$expected' cut at U+0000" ;;
      installer) [ "$got" != "$template" ] && [ "${got#!}" = "$got" ] ||
                   fail "$name: the installer left '$template' as '$got'" ;;
      *) fail "$name: unknown kind $kind" ;;
    esac
  done < <(grep -v '^#' "$format_table")
  [ "$rows" -gt 0 ] || fail "the table holds no rows"
  echo "format_oracle: $rows rows compared" >&2
}
