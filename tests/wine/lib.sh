# Shared by the Wine suite's cases: the prefix, packages built with the kit, installations, and
# checks that record a failure and go on, so that one run shows every difference of a case.
# Sourced by suite.sh, which sets the environment below (tests/wine/CMakeLists.txt passes it).

: "${WINEPREFIX:?}" "${LINEMENDER_DLL:?}" "${LINEMENDER_KIT:?}" "${QZ_TEST_ACTIONS_DLL:?}"
: "${QZ_DEBUG_ATOM_EXE:?}" "${QZ_HOLD_FILE_EXE:?}" "${QZ_SHORT_PATH_EXE:?}" "${WINE_SUITE_WORK:?}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix's ANSI code page follows the locale; the cases expect Windows-1252.
export LANG=C.UTF-8
unset LC_ALL

# Wine runs every custom action as the one user of the prefix, so the journal is in that user's
# HKCU. On Windows the deferred actions run without impersonation, as LocalSystem, and their HKCU
# is LocalSystem's hive: there the journal is not in the installing user's HKCU.
readonly journal_root='HKCU\Software\Norvane\Setwright\Linemender Config'
failures=0

die() { echo "FATAL: $*" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Commands run when the case ends, however it ends (suite.sh traps EXIT), latest first.
exit_hooks=()
at_exit() { exit_hooks=("$*" "${exit_hooks[@]}"); }
run_exit_hooks() { local h; for h in "${exit_hooks[@]}"; do eval "$h" || true; done; }

# ---- paths --------------------------------------------------------------------------------------

# A case works in C:\lmtest\<case> inside the prefix and in its own folder of the build tree.
case_init() {
  case_name=$1
  case_dir=$WINE_SUITE_WORK/$case_name
  case_drive_dir=$WINEPREFIX/drive_c/lmtest/$case_name
  case_c_dir="C:\\lmtest\\$case_name"
  rm -rf "$case_dir" "$case_drive_dir"
  mkdir -p "$case_dir" "$case_drive_dir"
}

# Linux path of a path under the case's C:\ folder (given with slashes), and its Windows form.
upath() { printf '%s/%s' "$case_drive_dir" "$1"; }
wpath() { local p="$case_c_dir\\$1"; printf '%s' "${p//\//\\}"; }
# Windows form of any Linux path (Wine maps Z: to /).
zpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }

# ---- Wine ---------------------------------------------------------------------------------------

# Wine's own programs stay away from ctest's output pipe: a process that inherits it keeps ctest
# waiting. Their output goes to the case's wine.txt.
wine_quiet() { wine "$@" </dev/null >>"$case_dir/wine.txt" 2>&1; }

debug_atom() { wine_quiet "$QZ_DEBUG_ATOM_EXE" "$1"; }

# Debug logging on for the rest of the case (and off again when it ends).
debug_log_on() { debug_atom add || die "could not add the debug atom"; at_exit debug_atom delete; }

# The short form of an existing path under the case's C:\ folder, as the system answers it (Wine
# makes each short name from the first letters, a tilde and a hash: LongFolderName is LONG~NYX).
short_wpath() {
  local out=$case_dir/short-path.txt
  wine "$QZ_SHORT_PATH_EXE" "$(wpath "$1")" </dev/null >"$out" 2>>"$case_dir/wine.txt" ||
    die "no short form of $1: $(tail -3 "$case_dir/wine.txt")"
  tr -d '\r\n' < "$out"
}

# Holds a file under the case's C:\ folder open with no sharing until the case ends.
hold_file() {
  local ready release
  ready=$(upath "hold-ready") release=$(upath "hold-release")
  rm -f "$ready" "$release"
  wine "$QZ_HOLD_FILE_EXE" "$(wpath "$1")" "$(wpath hold-ready)" "$(wpath hold-release)" \
    </dev/null >>"$case_dir/wine.txt" 2>&1 &
  hold_pid=$!
  at_exit "touch '$release'; wait $hold_pid"
  local waited=0
  until [ -e "$ready" ]; do
    kill -0 "$hold_pid" 2>/dev/null || die "the hold helper ended early: $(tail -3 "$case_dir/wine.txt")"
    [ "$waited" -lt 600 ] || die "the hold helper did not take $1"
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Installs or removes a package: msi_run /i|/x PACKAGE LOG [PROPERTY=VALUE ...]; the result is in
# msi_status (msiexec's result modulo 256: 1603 arrives as 67).
msi_run() {
  local mode=$1 package=$2 log=$3
  shift 3
  msi_status=0
  wine_quiet msiexec "$mode" "$(zpath "$package")" /qn /l*v "$(zpath "$log")" "$@" || msi_status=$?
  # The log is UTF-16 when it starts with a mark; the checks read UTF-8.
  if [ "$(head -c 2 "$log" 2>/dev/null | od -An -tx1 | tr -d ' ')" = fffe ]; then
    iconv -f UTF-16 -t UTF-8 "$log" > "$log.utf8" && mv "$log.utf8" "$log"
  fi
  tr -d '\r' < "$log" > "$log.txt" 2>/dev/null || : > "$log.txt"
}

# Repairs an installed package: msi_repair PACKAGE LOG. REINSTALL=ALL with the reinstall mode of
# `msiexec /f` without letters (pecms) is what /f sets; Wine 8's msiexec cannot repair by /f
# itself (a product code is "not implemented yet", a package path gives 1605).
msi_repair() { msi_run /i "$1" "$2" REINSTALL=ALL REINSTALLMODE=pecms; }

# Where the current package installs app.ini: the Linux path and the Windows path.
installed_path() { printf '%s/Program Files (x86)/Linemender test %s/%s' "$WINEPREFIX/drive_c" "$pkg_name" "$1"; }
installed_wpath() { printf 'C:\\Program Files (x86)\\Linemender test %s\\%s' "$pkg_name" "$1"; }

# ---- packages -----------------------------------------------------------------------------------

new_guid() { tr '[:lower:]' '[:upper:]' < /proc/sys/kernel/random/uuid; }

# Starts a package in $case_dir/<name> (pkg_dir, pkg_msi) with empty rule files. build_package
# makes it: one component MainComp installing app.ini (content: $2) into INSTALLDIR, with the
# package_property rows, the kit's additions and the rows of set_row and rule_row.
new_package() {
  pkg_name=$1
  pkg_dir=$case_dir/$pkg_name
  pkg_msi=$pkg_dir/$pkg_name.msi
  mkdir -p "$pkg_dir"
  printf '%s' "$2" > "$pkg_dir/app.ini"
  : > "$pkg_dir/extra.wxi"
  local t
  for t in QZ_LinemendSet QZ_Linemend; do
    head -n 3 "$(dirname "$LINEMENDER_KIT")/tables/$t.idt" > "$pkg_dir/$t.idt"
  done
  pkg_test_actions=()
}

# package_property NAME VALUE: a <Property> row of the package.
package_property() { printf '<Property Id="%s" Value="%s"/>\n' "$1" "$2" >> "$pkg_dir/extra.wxi"; }

# set_row KEY COMPONENT FILENAME EXCLUDED DIRECTORY OPTIONS
set_row() { printf '%s\t%s\t%s\t%s\t%s\t%s\r\n' "$@" >> "$pkg_dir/QZ_LinemendSet.idt"; }
# rule_row SET FIND REPLACE OPTIONS ORDER ENCODING (carriage returns and line feeds in a value are
# written as 0x11 and 0x19, as the kit reads them)
rule_row() {
  local v fields=()
  for v in "$@"; do v=${v//$'\r'/$'\x11'}; fields+=("${v//$'\n'/$'\x19'}"); done
  printf '%s\t%s\t%s\t%s\t%s\t%s\r\n' "${fields[@]}" >> "$pkg_dir/QZ_Linemend.idt"
}

# Deferred actions of the suite placed after the library's (in this order): snapshot (records
# the journal and backups while the installation runs, into C:\lmtest\<case>\snapshot-<package>)
# and fail (makes the installation fail after the configuration action).
with_test_actions() { pkg_test_actions+=("$@"); }

build_package() {
  build_bare_package
  "$LINEMENDER_KIT" "$pkg_msi" "$LINEMENDER_DLL" "$pkg_dir/QZ_LinemendSet.idt" "$pkg_dir/QZ_Linemend.idt" \
    >> "$pkg_dir/build.txt" 2>&1 || { cat "$pkg_dir/build.txt" >&2; die "the kit failed for $pkg_name"; }
  [ ${#pkg_test_actions[@]} -eq 0 ] || add_test_actions
}

# The package alone, without the kit's additions: the peer a benchmark compares with.
build_bare_package() {
  local product upgrade
  product=$pkg_name
  upgrade=$(new_guid)
  cat > "$pkg_dir/$pkg_name.wxs" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Linemender test $product" Language="1033" Version="1.0.0"
           Manufacturer="Norvane" UpgradeCode="$upgrade">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Linemender test $product">
          <Component Id="MainComp" Guid="$(new_guid)">
            <File Id="AppIni" Name="app.ini" Source="app.ini" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    $(cat "$pkg_dir/extra.wxi")
    <Feature Id="Main" Level="1"><ComponentRef Id="MainComp"/></Feature>
  </Product>
</Wix>
EOF
  (cd "$pkg_dir" && wixl -a x86 -o "$pkg_msi" "$pkg_name.wxs") > "$pkg_dir/build.txt" 2>&1 ||
    { cat "$pkg_dir/build.txt" >&2; die "wixl failed for $pkg_name"; }
}

add_test_actions() {
  local sequence action queries=()
  sequence=$(msiinfo export "$pkg_msi" InstallExecuteSequence | tr -d '\r' |
             awk -F'\t' '$1 == "QZ_LinemenderInstall" { print $3 }')
  queries+=(-q "INSERT INTO \`Binary\` (\`Name\`) VALUES ('QZ_TestActions')")
  for action in "${pkg_test_actions[@]}"; do
    sequence=$((sequence + 1))
    case $action in
      snapshot)
        queries+=(-q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('QZ_TestSnapshot', 3073, 'QZ_TestActions', 'SnapshotState')"
                  -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('QZ_TestSnapshot', '$case_c_dir\\snapshot-$pkg_name')"
                  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('QZ_TestSnapshot', $sequence)") ;;
      fail)
        queries+=(-q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('QZ_TestFail', 3073, 'QZ_TestActions', 'FailInstall')"
                  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('QZ_TestFail', $sequence)") ;;
      *) die "unknown test action $action" ;;
    esac
  done
  msibuild "$pkg_msi" "${queries[@]}" -a Binary.QZ_TestActions "$QZ_TEST_ACTIONS_DLL" ||
    die "could not add the test actions to $pkg_name"
}

# The snapshot the snapshot action took during the last run of the current package.
snapshot_dir() { upath "snapshot-$pkg_name"; }

# ---- files --------------------------------------------------------------------------------------

# put FILE CONTENT: writes a file under the case's C:\ folder (bash strings: write bytes as $'...').
put() { mkdir -p "$(dirname "$(upath "$1")")"; printf '%s' "$2" > "$(upath "$1")"; }

# Keeps a copy of a file under the case's C:\ folder, to compare with later (expect_unchanged).
remember() { mkdir -p "$case_dir/before/$(dirname "$1")"; cp "$(upath "$1")" "$case_dir/before/$1"; }

# ---- checks -------------------------------------------------------------------------------------

expect_status() {
  [ "$msi_status" = "$1" ] || fail "$2: msiexec ended with $msi_status, expected $1 (log: $3)"
}

# expect_bytes FILE CONTENT: the file under the case's C:\ folder holds exactly these bytes.
expect_bytes() {
  local expected=$case_dir/expected.tmp
  printf '%s' "$2" > "$expected"
  expect_same_file "$(upath "$1")" "$expected" "$1"
}

expect_same_file() {
  if [ ! -f "$1" ]; then fail "$3 is missing"; return; fi
  cmp -s "$1" "$2" && return
  fail "$3 differs from what was expected"
  echo "  got:      $(od -An -c "$1" | head -c 600 | tr -s ' \n' ' ')" >&2
  echo "  expected: $(od -An -c "$2" | head -c 600 | tr -s ' \n' ' ')" >&2
}

expect_unchanged() { expect_same_file "$(upath "$1")" "$case_dir/before/$1" "$1 (unchanged)"; }
expect_absent() { [ ! -e "$(upath "$1")" ] || fail "$1 should not exist"; }

# No backup file left anywhere under the case's folder, except those named.
expect_no_backups_except() {
  local found keep f
  while IFS= read -r f; do
    found=${f#"$case_drive_dir/"}
    for keep in "$@"; do [ "$found" = "$keep" ] && continue 2; done
    fail "backup $found is left behind"
  done < <(find "$case_drive_dir" -name '*.back' -not -path '*/snapshot-*' | sort)
}

# The journal of every product is gone (the cases run one at a time, so nothing else holds it).
expect_journal_gone() {
  if wine_quiet reg query "$journal_root"; then
    fail "the journal key $journal_root is left behind ($1)"
    wine reg query "$journal_root" /s </dev/null 2>&1 | tr -d '\r' | sed 's/^/  /' >&2 || true
  fi
}

expect_log_line() { grep -qxF -- "$2" "$1.txt" || fail "the log $(basename "$1") lacks the line: $2"; }
expect_log_text() { grep -qF -- "$2" "$1.txt" || fail "the log $(basename "$1") lacks: $2"; }
expect_log_lacks() {
  if grep -qF -- "$2" "$1.txt"; then
    fail "the log $(basename "$1") holds: $2"
    grep -F -- "$2" "$1.txt" | head -5 | sed 's/^/  /' >&2 || true
  fi
}

# None of the library's error messages (the kit's Error rows, up to the file name) is in the log.
expect_no_errors() {
  local message
  while IFS=$'\t' read -r _ message; do
    expect_log_lacks "$1" "${message%%\[2\]*}"
  done < <(tail -n +4 "$(dirname "$LINEMENDER_KIT")/tables/Error.idt" | tr -d '\r')
}

# The snapshot's journal holds exactly these lines (target path, a tab, the records), in any order.
expect_snapshot_journal() {
  local expected=$case_dir/journal-expected.txt actual=$case_dir/journal-actual.txt
  printf '%s\n' "$@" | sort > "$expected"
  if [ ! -f "$(snapshot_dir)/journal.txt" ]; then fail "the snapshot action left no journal"; return; fi
  sort "$(snapshot_dir)/journal.txt" > "$actual"
  cmp -s "$actual" "$expected" && return
  fail "the journal during the installation differs from what was expected"
  diff "$expected" "$actual" | sed 's/^/  /' >&2 || true
}

# A file of the snapshot (a backup under its own name, a target as <name>.during) held these bytes.
expect_snapshot_file() {
  local expected=$case_dir/expected.tmp
  printf '%s' "$2" > "$expected"
  expect_same_file "$(snapshot_dir)/$1" "$expected" "$1 during the installation"
}

# Ends the case as skipped (ctest's SKIP_RETURN_CODE), leaving nothing behind.
skip_case() {
  echo "$case_name: skipped: $*"
  run_exit_hooks
  exit_hooks=()
  rm -rf "$case_drive_dir"
  exit 77
}

finish_case() {
  run_exit_hooks
  exit_hooks=()
  if [ "$failures" -gt 0 ]; then
    echo "$case_name: $failures check(s) failed; files in $case_dir and $case_drive_dir" >&2
    exit 1
  fi
  echo "$case_name: passed"
  rm -rf "$case_drive_dir"
}
