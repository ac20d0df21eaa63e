#!/usr/bin/env bash
# Shows Linemender at work under Wine: a package whose rules edit its configuration file with
# installer properties from the command line, the backup kept beside it, and a second installation
# that edits the file again, fails, and is rolled back. Run by `make demo` after the DLL is built;
# everything happens in a private Wine prefix under build/demo, which is removed at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LINEMENDER_BUILD_DIR:-$root/build/windows}
dll=$build/Linemender.dll
linemend=$build/Linemend.exe
test_actions=$build/tests/wine/QZTestActions.dll
kit=$root/kit/add-linemender.sh
demo=$root/build/demo

export WINEPREFIX=$demo/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
unset LC_ALL

for f in "$dll" "$linemend" "$test_actions"; do
  [ -f "$f" ] || { echo "demo: $f is missing; build it first (make windows)" >&2; exit 1; }
done
for tool in wine wineserver wixl msibuild msiinfo; do
  command -v "$tool" >/dev/null || { echo "demo: $tool is missing (make deps installs it)" >&2; exit 1; }
done

cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
}
trap cleanup EXIT

# A demo stopped half-way may have left its prefix's server running.
if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; fi
rm -rf "$demo"
mkdir -p "$demo/server" "$demo/tuning"

say() { printf '%s\n' "$@"; }
show() { tr -d '\r' < "$1" | sed 's/^/      | /'; }
# Quiet wine: its programs must not hold on to the terminal or a pipe.
wine_quiet() { wine "$@" </dev/null >>"$demo/wine.txt" 2>&1; }
winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
new_guid() { tr '[:lower:]' '[:upper:]' < /proc/sys/kernel/random/uuid; }
expect() { [ "$1" = "$2" ] || { say "" "demo: $3 (got: $1)" >&2; exit 1; }; }

# msi PACKAGE LOG [PROPERTY=VALUE ...]: installs, and sets `result` to what msiexec answered
# (under Wine the process exit status carries it modulo 256: 1603 arrives as 67).
msi() {
  local package=$1 log=$2
  shift 2
  result=0
  wine_quiet msiexec /i "$(winpath "$package")" /qn /l*v "$(winpath "$log")" "$@" || result=$?
  [ "$result" = 67 ] && result=1603
  return 0
}

# wxs NAME FOLDER: a package that installs FOLDER/server.ini (when present) into Acme Server's folder.
wxs() {
  local name=$1 dir=$2 file=""
  [ -f "$dir/server.ini" ] && file='<File Id="ServerIni" Name="server.ini" Source="server.ini"/>'
  cat > "$dir/package.wxs" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="$name" Language="1033" Version="1.0.0" Manufacturer="Acme"
           UpgradeCode="$(new_guid)">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
    <Property Id="PORT" Value="80"/>
    <Property Id="LOGLEVEL" Value="info"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Acme Server">
          <Component Id="Main" Guid="$(new_guid)">
            <CreateFolder/>
            $file
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
EOF
  (cd "$dir" && wixl -a x86 -o package.msi package.wxs) >>"$demo/build.txt" 2>&1
}

# rules DIR: starts the two rule files from the kit's schemas.
rules() {
  local t
  for t in QZ_LinemendSet QZ_Linemend; do head -n 3 "$root/kit/tables/$t.idt" > "$1/$t.idt"; done
}

say "Linemender edits text files while a Windows installer runs, by find-and-replace rules that" \
    "the package carries; it backs each file up first, and puts the files back if the installation" \
    "fails. This demo runs real installations under Wine (private prefix: build/demo/prefix)." ""
say "Preparing the Wine prefix (about ten seconds)..."
wine_quiet wineboot -i
wineserver -w

# ---- 1. the package -----------------------------------------------------------------------------

printf 'port=80\r\nlog_level=info\r\ndata=C:\\AcmeData\r\n' > "$demo/server/server.ini"
wxs "Acme Server" "$demo/server"
rules "$demo/server"
# Options 9 = ApplyOnInstall (1) + KeepBackup (8); rule Options 0 = literal text, any case.
printf 'Config\tMain\tserver.ini\t\tINSTALLDIR\t9\r\n' >> "$demo/server/QZ_LinemendSet.idt"
printf 'Config\tport=80\tport=[PORT]\t0\t1\t\r\n' >> "$demo/server/QZ_Linemend.idt"
printf 'Config\tlog_level=info\tlog_level=[LOGLEVEL]\t0\t2\t\r\n' >> "$demo/server/QZ_Linemend.idt"
"$kit" "$demo/server/package.msi" "$dll" "$demo/server/QZ_LinemendSet.idt" "$demo/server/QZ_Linemend.idt" \
  >>"$demo/build.txt"

installed=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Acme\ Server
say "" "1. The package \"Acme Server\" installs server.ini into C:\\Program Files (x86)\\Acme Server and" \
    "   carries two rules for it: port=80 becomes port=[PORT], log_level=info becomes" \
    "   log_level=[LOGLEVEL]; the installer fills in both properties from the command line." \
    "   server.ini as the package ships it:"
show "$demo/server/server.ini"

say "" "2. msiexec /i acme-server.msi PORT=8080 LOGLEVEL=debug /qn"
msi "$demo/server/package.msi" "$demo/server/install.log" PORT=8080 LOGLEVEL=debug
say "   result: $result"
expect "$result" 0 "the installation failed"
say "   server.ini after the installation:"
show "$installed/server.ini"
say "   The update set asks to keep its backup, so server.ini.back beside it holds the text" \
    "   the file had before the edit:"
show "$installed/server.ini.back"
expect "$(tr -d '\r' < "$installed/server.ini" | head -1)" "port=8080" "server.ini was not edited"

# ---- 2. a failing installation ------------------------------------------------------------------

wxs "Acme Server tuning" "$demo/tuning"
rules "$demo/tuning"
printf 'Tuning\tMain\tserver.ini\t\tACMEDIR\t1\r\n' >> "$demo/tuning/QZ_LinemendSet.idt"
printf 'Tuning\tport=8080\tport=9090\t0\t1\t\r\n' >> "$demo/tuning/QZ_Linemend.idt"
"$kit" "$demo/tuning/package.msi" "$dll" "$demo/tuning/QZ_LinemendSet.idt" "$demo/tuning/QZ_Linemend.idt" \
  >>"$demo/build.txt"
# After Linemender's action come two deferred actions of the test suite: one records the journal
# and the backups while the installation runs, the next fails (returns 1603).
sequence=$(msiinfo export "$demo/tuning/package.msi" InstallExecuteSequence | tr -d '\r' |
           awk -F'\t' '$1 == "QZ_LinemenderInstall" { print $3 }')
snapshot='C:\demo-snapshot'
msibuild "$demo/tuning/package.msi" \
  -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('ACMEDIR', 'C:\\Program Files (x86)\\Acme Server\\')" \
  -q "INSERT INTO \`Binary\` (\`Name\`) VALUES ('DemoActions')" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('DemoSnapshot', 3073, 'DemoActions', 'SnapshotState')" \
  -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('DemoSnapshot', '$snapshot')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('DemoSnapshot', $((sequence + 1)))" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('DemoFail', 3073, 'DemoActions', 'FailInstall')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('DemoFail', $((sequence + 2)))" \
  -a Binary.DemoActions "$test_actions" >>"$demo/build.txt"

cp "$installed/server.ini" "$demo/before-tuning.ini"
say "" "3. A second package, \"Acme Server tuning\", edits the installed server.ini again" \
    "   (port=8080 becomes port=9090); a later step of that installation fails, so the" \
    "   installer rolls everything back."
msi "$demo/tuning/package.msi" "$demo/tuning/install.log"
snapshot_dir=$WINEPREFIX/drive_c/demo-snapshot
say "   While it ran, server.ini read:"
show "$snapshot_dir/server.ini.during"
say "   and Linemender's journal in the registry" \
    "   (HKCU\\Software\\Norvane\\Setwright\\Linemender Config\\<product code>) recorded the file" \
    "   and its backup:"
sed 's/^/      /; s/\t/  ->  /' "$snapshot_dir/journal.txt"
say "   (server.ini.back was taken by the kept backup, so the new one got the next free name)," \
    "   which held:"
show "$snapshot_dir/server_1.ini.back"
say "   result: $result"
expect "$result" 1603 "the failing installation did not fail"
say "   server.ini after the rollback, as it was before the failed installation:"
show "$installed/server.ini"
cmp -s "$installed/server.ini" "$demo/before-tuning.ini" || { echo "demo: the rollback did not restore server.ini" >&2; exit 1; }
[ ! -e "$installed/server_1.ini.back" ] || { echo "demo: the rollback left its backup" >&2; exit 1; }
[ -e "$installed/server.ini.back" ] || { echo "demo: the kept backup is gone" >&2; exit 1; }
journal='HKCU\Software\Norvane\Setwright\Linemender Config'
if wine_quiet reg query "$journal"; then
  echo "demo: the journal is left in the registry" >&2
  exit 1
fi
say "   The rollback's backup is deleted and the journal is gone; the kept backup of the first" \
    "   installation is still there."

# ---- 3. the preview ------------------------------------------------------------------------------

mkdir -p "$demo/sample"
printf 'port=80\r\nlog_level=info\r\ndata=C:\\AcmeData\r\n' > "$demo/sample/server.ini"
say "" "4. Before shipping, linemend check shows what the rules will do, without installing anything:" \
    "   it checks the package's tables, then runs the rules in memory on a sample folder standing in" \
    "   for INSTALLDIR (nothing there is written), with the properties the installation gets:" \
    "   wine Linemend.exe check acme-server.msi --dir INSTALLDIR=sample --prop PORT=8080 --prop LOGLEVEL=debug --diff"
status=0
(cd "$demo" && wine "$linemend" check "$(winpath "$demo/server/package.msi")" --dir INSTALLDIR=sample \
   --prop PORT=8080 --prop LOGLEVEL=debug --diff </dev/null >"$demo/check.txt" 2>>"$demo/wine.txt") || status=$?
show "$demo/check.txt"
say "   status: $status (0 clean, 1 warnings, 2 errors, 3 unreadable)." \
    "   The warning is real: a repair finds port=8080 and the literal rule port=80 matches inside it," \
    "   so the file would become port=808080. Whole word (rule Options 8) or a regular expression" \
    "   with a lookahead, port=80(?!\\d), applies once; the README explains."

say "" "5. The package carries server.ini itself, so no sample folder is needed: with --from-package" \
    "   the check unpacks the package's own files into a temporary folder, laid out as an" \
    "   administrative installation lays them out, runs the rules there, and removes the folder:" \
    "   wine Linemend.exe check acme-server.msi --from-package --prop PORT=8080 --prop LOGLEVEL=debug"
status=0
wine "$linemend" check "$(winpath "$demo/server/package.msi")" --from-package --prop PORT=8080 \
  --prop LOGLEVEL=debug </dev/null >"$demo/check-package.txt" 2>>"$demo/wine.txt" || status=$?
show "$demo/check-package.txt"
say "   status: $status: the same warning, found in the file the package ships."
grep -q 'becomes "port=808080"' "$demo/check-package.txt" || { echo "demo: --from-package did not find the repair warning" >&2; exit 1; }
say "" "Logs and packages: build/demo (install.log of each package)."
