# Linemend.exe on packages built with the kit: a clean package, each class of error, the repair
# warning, --diff output byte for byte, --json read by a parser, and the sample folder (and the
# package) left exactly as they were, bytes and time stamps.
#   check.sh clean|errors|repair|diff|json

: "${LINEMEND_EXE:?}"

# linemend OUT ARGS...: runs Linemend.exe, standard output into OUT; its status in lm_status.
linemend() {
  local out=$1
  shift
  lm_status=0
  wine "$LINEMEND_EXE" "$@" </dev/null >"$out" 2>>"$case_dir/wine.txt" || lm_status=$?
}

expect_lm_status() { [ "$lm_status" = "$1" ] || fail "$2: Linemend.exe ended with $lm_status, expected $1"; }
expect_output_line() {
  grep -qxF -- "$2" "$1" || { fail "$(basename "$1") lacks the line: $2"; sed 's/^/  | /' "$1" >&2; }
}
expect_output_text() {
  grep -qF -- "$2" "$1" || { fail "$(basename "$1") lacks: $2"; sed 's/^/  | /' "$1" >&2; }
}

# Names, sizes, modification and change times (to the nanosecond) and contents of everything in a
# folder: what must not differ after a check. Access times are left out: reading sets them.
folder_state() {
  (cd "$1" && find . -print0 | sort -z | xargs -0 stat -c '%n %s %.9Y %.9Z %a' &&
     find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# The sample folder of the kit's example: app.ini in ANSI with CRLF lines, and a file the set
# does not match.
make_sample() {
  sample=$case_dir/sample
  mkdir -p "$sample/sub"
  printf 'port=80\r\nlog=info\r\nname=x\r\n' > "$sample/app.ini"
  printf 'port=80\r\n' > "$sample/notes.txt"
  printf 'port=80\r\n' > "$sample/sub/deep.ini"
  touch -d '2020-01-02 03:04:05.123456789' "$sample/app.ini" "$sample/notes.txt"
}

# A package of one set Cfg (*.ini in INSTALLDIR, applied on install) with the rules given as
# "FIND|REPLACE|OPTIONS" (orders 1, 2, ...); PORT is 8080 in its Property table.
kit_package() {
  local name=$1 order=0 rule find replace options
  shift
  new_package "$name" $'port=80\r\n'
  package_property PORT 8080
  set_row Cfg MainComp '*.ini' '' INSTALLDIR 1
  for rule in "$@"; do
    IFS='|' read -r find replace options <<<"$rule"
    order=$((order + 1))
    rule_row Cfg "$find" "$replace" "$options" "$order" ''
  done
}

run_case() {
  case_init "check_$1"
  case $1 in
    clean) check_clean ;;
    errors) check_errors ;;
    repair) check_repair ;;
    diff) check_diff ;;
    json) check_json ;;
    *) die "unknown check case $1" ;;
  esac
}

check_clean() {
  kit_package clean 'port=80|port=[PORT]|8'
  build_package
  local before
  before=$(sha256sum "$pkg_msi"; stat -c '%.9Y %.9Z' "$pkg_msi")
  linemend "$case_dir/out.txt" check "$(zpath "$pkg_msi")"
  expect_lm_status 0 "a clean package"
  expect_output_line "$case_dir/out.txt" "0 errors, 0 warnings, 0 notes"
  [ "$before" = "$(sha256sum "$pkg_msi"; stat -c '%.9Y %.9Z' "$pkg_msi")" ] || fail "the check changed the package"
  # A package that is no installation database, and a sample folder that does not exist.
  # Each says so in one line of its own on standard error, and prints nothing else.
  printf 'not a package' > "$case_dir/bogus.msi"
  local name arguments line
  while IFS='|' read -r name arguments line; do
    read -ra argv <<<"$arguments"
    lm_status=0
    wine "$LINEMEND_EXE" "${argv[@]}" </dev/null >"$case_dir/$name.txt" 2>"$case_dir/$name-err.txt" || lm_status=$?
    expect_lm_status 3 "$name"
    [ ! -s "$case_dir/$name.txt" ] || fail "$name: Linemend.exe printed a report"
    [ "$(grep -c '^linemend' "$case_dir/$name-err.txt")" = 1 ] || fail "$name: not one line of its own"
    expect_output_text "$case_dir/$name-err.txt" "linemend check: $line"
  done <<EOF
no-package|check $(zpath "$case_dir/none.msi")|there is no package file $(zpath "$case_dir/none.msi")
bogus|check $(zpath "$case_dir/bogus.msi")|$(zpath "$case_dir/bogus.msi") is not a Windows Installer package (the installer cannot open it: error
nofolder|check $(zpath "$pkg_msi") --dir INSTALLDIR=$(zpath "$case_dir/none")|cannot read the folder $(zpath "$case_dir/none") given for INSTALLDIR
EOF
}

# One package per error class; each must end with status 2 and say the line given.
check_errors() {
  local name line
  local -a queries
  error_package() {
    name=$1 line=$2
    shift 2
    build_package
    if [ $# -gt 0 ]; then msibuild "$pkg_msi" "$@" || die "msibuild failed for $name"; fi
    linemend "$case_dir/$name.txt" check "$(zpath "$pkg_msi")"
    expect_lm_status 2 "$name"
    expect_output_text "$case_dir/$name.txt" "$line"
  }

  kit_package regex 'port=(80|x|1'
  error_package regex '  error: QZ_Linemend Cfg/1: the regular expression is refused (error 4159 on every file): '


  new_package component $'port=80\r\n'
  set_row Cfg Elsewhere '*.ini' '' INSTALLDIR 1
  rule_row Cfg port=80 port=81 8 1 ''
  error_package component '  error: QZ_LinemendSet Cfg: Component "Elsewhere" is not in the Component table: the set never applies'

  new_package directory $'port=80\r\n'
  set_row Cfg MainComp '*.ini' '' INSTALDIR 1
  rule_row Cfg port=80 port=81 8 1 ''
  error_package directory '  error: QZ_LinemendSet Cfg: Directory "INSTALDIR" is neither a key of the Directory table nor a property: the set has no folder'

  new_package orphan $'port=80\r\n'
  set_row Cfg MainComp '*.ini' '' INSTALLDIR 1
  rule_row Cfg port=80 port=81 8 1 ''
  rule_row Cgf port=80 port=82 8 1 ''
  error_package orphan '  error: QZ_Linemend Cgf/1: the set "Cgf" is not in QZ_LinemendSet: the rule never applies'

  # Rules sharing an Order are named apart, alike by the table checks and the engine's compile.
  new_package shared $'port=80\r\n'
  set_row Cfg MainComp '*.ini' '' INSTALLDIR 1
  rule_row Cfg a=1 a=2 8 1 ''
  rule_row Cfg 'port=(80' '[NOPORT]' 1 1 ''
  error_package shared '  error: QZ_Linemend Cfg/1#2: the regular expression is refused (error 4159 on every file): '
  expect_output_text "$case_dir/shared.txt" '  warning: QZ_Linemend Cfg/1#2: [NOPORT] is defined nowhere in the package'

  new_package bits $'port=80\r\n'
  set_row Cfg MainComp '*.ini' '' INSTALLDIR 65
  rule_row Cfg port=80 port=81 12 1 ''
  error_package bits '  error: QZ_LinemendSet Cfg: Options 65 holds bits Linemender does not define: 64'
  expect_output_line "$case_dir/bits.txt" '  error: QZ_Linemend Cfg/1: Options 12 holds bits Linemender does not define: 4'

  new_package encoding $'port=80\r\n'
  set_row Cfg MainComp 'new.ini' '' INSTALLDIR 1
  rule_row Cfg 'a=1' '' 32 1 7
  error_package encoding '  error: QZ_Linemend Cfg/1: FileEncoding 7 is none of 0 (ANSI), 1 (UTF-8 with mark), 2 (UTF-16 LE with mark)'

  kit_package actions 'port=80|port=81|8'
  error_package actions '  error: CustomAction QZ_LinemenderConfig: type 1025; the kit'"'"'s is 11265 (deferred, no impersonation, hidden target), or 3073 without the hide-target bit' \
    -q "UPDATE \`CustomAction\` SET \`Type\` = 1025 WHERE \`Action\` = 'QZ_LinemenderConfig'"

  kit_package sequence 'port=80|port=81|8'
  error_package sequence '  error: InstallExecuteSequence QZ_LinemenderInstall: it runs at 6700, not before InstallFinalize (6600): the actions it schedules would not run' \
    -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 6700 WHERE \`Action\` = 'QZ_LinemenderInstall'"

  kit_package messages 'port=80|port=81|8'
  error_package messages '  error: Error 4159: the row is missing: a file that fails with 4159 shows no message' \
    -q "DELETE FROM \`Error\` WHERE \`Error\` = 4159"

  # A package without the kit: no tables, no actions.
  new_package bare $'port=80\r\n'
  (cd "$pkg_dir" && printf '<?xml version="1.0" encoding="utf-8"?><Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Product Id="*" Name="bare" Language="1033" Version="1.0.0" Manufacturer="Norvane" UpgradeCode="%s"><Package InstallerVersion="200" Compressed="yes"/><Media Id="1" Cabinet="f.cab" EmbedCab="yes"/><Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder"><Directory Id="INSTALLDIR" Name="bare"><Component Id="MainComp" Guid="%s"><File Id="AppIni" Name="app.ini" Source="app.ini" KeyPath="yes"/></Component></Directory></Directory></Directory><Feature Id="Main" Level="1"><ComponentRef Id="MainComp"/></Feature></Product></Wix>' "$(new_guid)" "$(new_guid)" > bare.wxs &&
     wixl -a x86 -o "$pkg_msi" bare.wxs) >/dev/null 2>&1 || die "wixl failed for bare"
  linemend "$case_dir/bare.txt" check "$(zpath "$pkg_msi")"
  expect_lm_status 2 "bare"
  expect_output_line "$case_dir/bare.txt" '  error: QZ_LinemendSet: the table is missing: Linemender has nothing to read'
  expect_output_line "$case_dir/bare.txt" '  error: CustomAction QZ_LinemenderInstall: the row is missing; the kit'"'"'s has type 1 (immediate) and target OnLinemenderInstall'

  # A file the installer could not read: held open with no sharing by another process.
  kit_package held 'port=80|port=81|8'
  build_package
  put sample/app.ini $'port=80\r\n'
  hold_file sample/app.ini
  linemend "$case_dir/held.txt" check "$(zpath "$pkg_msi")" --dir "INSTALLDIR=$(wpath sample)"
  expect_lm_status 2 "held"
  expect_output_line "$case_dir/held.txt" "  file $(wpath sample/app.ini): failed with error 4112"
  expect_output_line "$case_dir/held.txt" "1 error, 0 warnings, 0 notes"
  expect_output_line "$case_dir/held.txt" "  error: QZ_LinemendSet Cfg: $(wpath sample/app.ini) would fail with error 4112: Could not read the file $(wpath sample/app.ini), so it was not updated."
}

check_repair() {
  kit_package repair 'port=80|port=[PORT]|0'
  build_package
  make_sample
  local before
  before=$(folder_state "$sample")
  linemend "$case_dir/out.txt" check "$(zpath "$pkg_msi")" --dir "INSTALLDIR=$(zpath "$sample")"
  expect_lm_status 1 "a rule a repair would apply again"
  expect_output_line "$case_dir/out.txt" "  warning: QZ_Linemend Cfg/1: a repair or reinstall would edit $(zpath "$sample/app.ini") again: \"port=8080\" becomes \"port=808080\""
  [ "$before" = "$(folder_state "$sample")" ] || fail "the check changed the sample folder"
}

check_diff() {
  kit_package diff 'port=80|port=[PORT]|8' 'log=info|log=debug|8'
  build_package
  make_sample
  local before app
  before=$(folder_state "$sample")
  linemend "$case_dir/out.txt" check "$(zpath "$pkg_msi")" --dir "INSTALLDIR=$(zpath "$sample")" --diff
  expect_lm_status 0 "idempotent rules with --diff"
  app=$(zpath "$sample/app.ini")
  {
    printf 'linemend check: %s (install)\n\nset Cfg\n' "$(zpath "$pkg_msi")"
    printf '  file %s: changed (ANSI); Cfg/1 1 match, Cfg/2 1 match\n' "$app"
    printf -- '--- %s\tANSI\n+++ %s\tANSI, after the rules\n' "$app" "$app"
    printf '@@ -1,3 +1,3 @@\n-port=80\r\n-log=info\r\n+port=8080\r\n+log=debug\r\n name=x\r\n'
    printf '\n0 errors, 0 warnings, 0 notes\n'
  } > "$case_dir/expected.txt"
  expect_same_file "$case_dir/out.txt" "$case_dir/expected.txt" "the --diff output"
  cmp -s "$case_dir/out.txt" "$case_dir/expected.txt" || diff "$case_dir/expected.txt" "$case_dir/out.txt" | sed 's/^/  /' >&2
  [ "$before" = "$(folder_state "$sample")" ] || fail "the check changed the sample folder"
}

check_json() {
  kit_package json 'port=80|port=[PORT]|0'
  build_package
  make_sample
  local before
  before=$(folder_state "$sample")
  linemend "$case_dir/out.json" check "$(zpath "$pkg_msi")" --dir "INSTALLDIR=$(zpath "$sample")" --json --diff
  expect_lm_status 1 "--json with a repair warning"
  python3 - "$case_dir/out.json" "$(zpath "$sample/app.ini")" <<'PY' || fail "the JSON document is not the report expected"
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
path = sys.argv[2]
assert document["status"] == 1, document["status"]
assert document["mode"] == "install"
assert document["counts"] == {"errors": 0, "warnings": 1, "notes": 0}, document["counts"]
finding = document["findings"][0]
assert (finding["level"], finding["table"], finding["row"], finding["set"]) == ("warning", "QZ_Linemend", "Cfg/1", "Cfg")
assert finding["file"] == path and finding["change"] == {"before": "port=8080", "after": "port=808080"}, finding
(run,) = document["sets"]
assert run["key"] == "Cfg" and run["selected"] and run["ran"], run
(file,) = run["files"]
assert file["path"] == path and file["result"] == "changed" and file["encoding"] == "ANSI", file
assert file["rules"] == [{"rule": "Cfg/1", "matches": 1}], file["rules"]
assert "-port=80\r\n+port=8080\r\n" in file["diff"], file["diff"]
PY
  [ "$before" = "$(folder_state "$sample")" ] || fail "the check changed the sample folder"
}
