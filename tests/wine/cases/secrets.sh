# A rule writes the value of DBPASS, which the package lists in MsiHiddenProperties, into a file
# outside the package; installed with /l*v and without the debug atom, three ways: built with the
# kit; with MsiHiddenProperties set back to the author's own list, as a package that did not come
# from the kit holds it; with rules that name no hidden property; and through [[PTR]], with PTR
# naming DBPASS, or naming a property that is not hidden.
#
# What Wine's installer models, and so what is checked: the package's rows (the kit's hide-target
# types and MsiHiddenProperties); the property changes of the immediate action, which Wine's
# closing dump of every property shows by their final values (MsiHiddenProperties appended to,
# or left exactly as it was; the three action-named properties emptied); the edited file; and
# that no line of Wine's log but that dump carries the secret.
# What Wine does not model: it ignores MsiHiddenProperties and the hide-target bit. It writes no
# PROPERTY CHANGE lines and no script operations with CustomActionData (where the documented
# installer would show the data unless hidden), and its closing dump lists every property with
# its value, DBPASS included, and the CustomActionData the last deferred action ran with. So the
# secret stands in those two dump lines, and this case asserts nothing about hiding itself.
readonly secret=S3cr3tPw
readonly our_names="QZ_LinemenderConfig;QZ_LinemenderRollback;QZ_LinemenderCommit"

run_case() {
  case_init secrets
  debug_atom delete

  secret_package kit DBPASS "password=[DBPASS]" - "DBPASS;$our_names"
  # The immediate action appends the names in the order it schedules the actions.
  secret_package author DBPASS "password=[DBPASS]" DBPASS \
    "DBPASS;QZ_LinemenderRollback;QZ_LinemenderCommit;QZ_LinemenderConfig"
  secret_package unnamed OTHER "password=[PORT]" OTHER OTHER
  # The installer reads PTR's value, DBPASS, as the name of the property it then reads: the rule
  # reaches the secret, so the data properties are listed although no [DBPASS] is written.
  secret_package nested DBPASS "password=[[PTR]]" DBPASS \
    "DBPASS;QZ_LinemenderRollback;QZ_LinemenderCommit;QZ_LinemenderConfig"
  secret_package nested-visible OTHER "password=[[PORTPTR]]" OTHER OTHER

  expect_no_backups_except
  expect_journal_gone "after the installations"
}

# secret_package NAME HIDDEN REPLACEMENT RESET EXPECTED: a package listing HIDDEN in
# MsiHiddenProperties, built with the kit, then (unless RESET is -) with MsiHiddenProperties set
# to RESET; its rule replaces password=x by REPLACEMENT. EXPECTED is MsiHiddenProperties at the end.
secret_package() {
  local name=$1 hidden=$2 replacement=$3 reset=$4 expected=$5
  local log=$case_dir/$name.log file=files-$name/db.ini
  put "$file" $'password=x\r\n'
  new_package "secrets-$name" $'x=1\r\n'
  package_property FILESDIR "$(wpath "files-$name")\\"
  package_property DBPASS "$secret"
  package_property PORT 8080
  package_property PTR DBPASS
  package_property PORTPTR PORT
  package_property MsiHiddenProperties "$hidden"
  set_row Db MainComp db.ini '' FILESDIR 1
  rule_row Db 'password=x' "$replacement" 0 1 ''
  build_package
  expect_package_rows "$name" "$hidden;$our_names"
  if [ "$reset" != - ]; then
    msibuild "$pkg_msi" -q "UPDATE \`Property\` SET \`Value\` = '$reset' WHERE \`Property\` = 'MsiHiddenProperties'" ||
      die "could not set MsiHiddenProperties of $name"
  fi

  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "install ($name)" "$log"
  expect_no_errors "$log"
  if [ "$replacement" = "password=[DBPASS]" ] || [ "$replacement" = "password=[[PTR]]" ]; then
    expect_bytes "$file" $'password='"$secret"$'\r\n'
  else
    expect_bytes "$file" $'password=8080\r\n'
  fi

  expect_log_line "$log" "Property(S): MsiHiddenProperties = $expected"
  if grep -E '^Property\([SC]\): QZ_Linemender(Config|Rollback|Commit) = .' "$log.txt" >&2; then
    fail "$name: an action-named property kept its data to the end"
  fi
  if grep -E '^QZ_Linemender(Install|Config|Rollback|Commit): ' "$log.txt" >&2; then
    fail "$name: debug lines without the atom"
  fi
  local line
  while IFS= read -r line; do
    case $line in
      "Property(S): DBPASS = $secret" | "Property(S): CustomActionData = "*) ;;
      *) fail "$name: the secret is in a line of the log other than Wine's closing dump: $line" ;;
    esac
  done < <(grep -F -- "$secret" "$log.txt")
  grep -qxF "Property(S): DBPASS = $secret" "$log.txt" ||
    fail "$name: Wine's dump no longer shows DBPASS: what Wine hides has changed; revisit this case"
}

# The package's CustomAction rows of Linemender and its MsiHiddenProperties, as the kit left them.
expect_package_rows() {
  local actions expected_actions hidden
  actions=$(msiinfo export "$pkg_msi" CustomAction | tr -d '\r' |
            awk -F'\t' '$1 ~ /^QZ_Linemender/ { print $1, $2 }' | sort)
  expected_actions=$(printf '%s\n' "QZ_LinemenderCommit 11777" "QZ_LinemenderConfig 11265" \
                                   "QZ_LinemenderInstall 1" "QZ_LinemenderRollback 11521")
  [ "$actions" = "$expected_actions" ] || fail "$1: the package's custom actions are: $actions"
  hidden=$(msiinfo export "$pkg_msi" Property | tr -d '\r' | awk -F'\t' '$1 == "MsiHiddenProperties" { print $2 }')
  [ "$hidden" = "$2" ] || fail "$1: the package's MsiHiddenProperties is '$hidden', expected '$2'"
}
