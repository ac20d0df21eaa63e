# Linemend.exe check --from-package on packages built with wixl and the kit: the sets run over the
# files the package installs, unpacked from its media, with the same results a sample folder of
# those files gives (msiextract lays them out); a --dir folder wins for its key; a cabinet beside
# the package and files kept uncompressed beside it are found, a missing cabinet is a warning per
# file; the temporary folder is gone afterwards and the package is left as it was.
#   check_package.sh same|combine|media

: "${LINEMEND_EXE:?}"

linemend() {
  local out=$1
  shift
  lm_status=0
  wine "$LINEMEND_EXE" "$@" </dev/null >"$out" 2>>"$case_dir/wine.txt" || lm_status=$?
}

expect_lm_status() { [ "$lm_status" = "$1" ] || fail "$2: Linemend.exe ended with $lm_status, expected $1"; }

# Where the prefix's user keeps temporary files (the tool unpacks there).
temp_dir() { printf '%s/drive_c/users/%s/Temp' "$WINEPREFIX" "$(id -un)"; }

# expect_no_unpacked_folder LABEL [OUTPUT]: no unpacked folder is left in the temporary folder,
# and the one OUTPUT's note names (text or JSON) is gone.
expect_no_unpacked_folder() {
  local left named
  [ -d "$(temp_dir)" ] || fail "$1: no temporary folder at $(temp_dir)"
  left=$(find "$(temp_dir)" -maxdepth 1 -name 'linemend-*')
  [ -z "$left" ] || fail "$1: the unpacked files were left behind: $left"
  [ $# -ge 2 ] || return 0
  named=$(sed 's/\\\\/\\/g' "$2" | grep -o 'unpacked into C:[^ ]*' | head -1 | sed 's/^unpacked into C://' | tr '\\' /)
  [ -n "$named" ] || { fail "$1: no note names the unpacked folder"; return; }
  [ ! -e "$WINEPREFIX/drive_c$named" ] || fail "$1: $named is still there"
}

# A package of two folders: INSTALLDIR holds app.ini (ANSI), its subfolder CONFDIR "conf" holds
# "web settings.config" (UTF-16 LE with mark); set Cfg edits *.ini in INSTALLDIR, set Web *.config
# in CONFDIR, each by a rule that a repair would apply again (so the run's warnings show too).
two_folder_package() {
  new_package "$1" $'port=80\r\nlog=info\r\n'
  printf '\xff\xfeh\x00o\x00s\x00t\x00=\x00o\x00l\x00d\x00\r\x00\n\x00' > "$pkg_dir/web.config"
  set_row Cfg MainComp '*.ini' '' INSTALLDIR 1
  set_row Web WebComp '*.config' '' CONFDIR 1
  rule_row Cfg 'port=80' 'port=8080' 0 1 ''
  rule_row Web 'host=old' 'host=new' 8 1 ''
  cat > "$pkg_dir/$pkg_name.wxs" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Linemender test $pkg_name" Language="1033" Version="1.0.0"
           Manufacturer="Norvane" UpgradeCode="$(new_guid)">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Linemender test $pkg_name">
          <Component Id="MainComp" Guid="$(new_guid)">
            <File Id="AppIni" Name="app.ini" Source="app.ini" KeyPath="yes"/>
          </Component>
          <Directory Id="CONFDIR" Name="conf">
            <Component Id="WebComp" Guid="$(new_guid)">
              <File Id="WebConfig" Name="web settings.config" Source="web.config" KeyPath="yes"/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="MainComp"/><ComponentRef Id="WebComp"/></Feature>
  </Product>
</Wix>
EOF
  (cd "$pkg_dir" && wixl -a x86 -o "$pkg_msi" "$pkg_name.wxs") > "$pkg_dir/build.txt" 2>&1 ||
    { cat "$pkg_dir/build.txt" >&2; die "wixl failed for $pkg_name"; }
  "$LINEMENDER_KIT" "$pkg_msi" "$LINEMENDER_DLL" "$pkg_dir/QZ_LinemendSet.idt" "$pkg_dir/QZ_Linemend.idt" \
    >> "$pkg_dir/build.txt" 2>&1 || { cat "$pkg_dir/build.txt" >&2; die "the kit failed for $pkg_name"; }
}

# runs_of JSON: each set's key, folder kind and files (path below the set's folder, result,
# encoding, matches, diff without its header), one line each, and the findings with the sets'
# folders written as FOLDER: what must not differ between the package's files and a sample of them.
runs_of() {
  python3 - "$1" <<'PY'
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
folders = {run["key"]: run.get("folder", "") for run in document["sets"]}
for run in document["sets"]:
    for f in run.get("files", []):
        path = f["path"][len(run["folder"]):]
        diff = "\n".join(f.get("diff", "").split("\n")[2:])
        print(run["key"], path, f["result"], f["encoding"],
              [(r["rule"], r.get("matches", r.get("applied"))) for r in f["rules"]], json.dumps(diff))
for finding in document["findings"]:
    if finding["level"] == "note":
        continue
    reason = finding["reason"]
    for folder in folders.values():
        if folder:
            reason = reason.replace(folder, "FOLDER\\")
    print(finding["level"], finding["row"], reason)
print("status", document["status"])
PY
}

run_case() {
  case_init "check_package_$1"
  case $1 in
    same) check_same ;;
    combine) check_combine ;;
    media) check_media ;;
    *) die "unknown check_package case $1" ;;
  esac
}

check_same() {
  two_folder_package same
  local before sample
  before=$(sha256sum "$pkg_msi"; stat -c '%.9Y %.9Z' "$pkg_msi")
  sample=$case_dir/extracted
  msiextract -C "$sample" "$pkg_msi" > "$case_dir/msiextract.txt" || die "msiextract failed"
  local installdir="$sample/Program Files/Linemender test same"
  [ -f "$installdir/conf/web settings.config" ] || die "msiextract laid the files out elsewhere: $(cat "$case_dir/msiextract.txt")"

  linemend "$case_dir/package.json" check "$(zpath "$pkg_msi")" --from-package --json --diff
  expect_lm_status 1 "--from-package, two repair warnings"
  expect_no_unpacked_folder "--from-package" "$case_dir/package.json"
  linemend "$case_dir/sample.json" check "$(zpath "$pkg_msi")" --dir "INSTALLDIR=$(zpath "$installdir")" \
    --dir "CONFDIR=$(zpath "$installdir/conf")" --json --diff
  expect_lm_status 1 "the sample folders"

  runs_of "$case_dir/package.json" > "$case_dir/package.txt"
  runs_of "$case_dir/sample.json" > "$case_dir/sample.txt"
  grep -qF 'Web web settings.config changed UTF-16 LE with mark' "$case_dir/package.txt" ||
    { fail "--from-package did not edit the file in the subfolder"; sed 's/^/  | /' "$case_dir/package.txt" >&2; }
  grep -qF 'Cfg app.ini changed ANSI' "$case_dir/package.txt" || fail "--from-package did not edit app.ini"
  diff -u "$case_dir/sample.txt" "$case_dir/package.txt" >&2 ||
    fail "--from-package found other than the sample folders of the same files"
  python3 - "$case_dir/package.json" <<'PY' || fail "the note of the unpacked folder or the sets' folders are not as expected"
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
notes = [f["reason"] for f in document["findings"] if f["level"] == "note"]
assert any("as an administrative installation lays them out" in n for n in notes), notes
folders = {run["key"]: run["folder"] for run in document["sets"]}
assert folders["Cfg"].endswith("\\image\\Linemender test same\\"), folders
assert folders["Web"] == folders["Cfg"] + "conf\\", folders
PY
  [ "$before" = "$(sha256sum "$pkg_msi"; stat -c '%.9Y %.9Z' "$pkg_msi")" ] || fail "the check changed the package"
}

check_combine() {
  two_folder_package combine
  local sample=$case_dir/sample
  mkdir -p "$sample"
  printf 'host=old;host=older\r\n' > "$sample/local.config"
  linemend "$case_dir/out.json" check "$(zpath "$pkg_msi")" --from-package --dir "CONFDIR=$(zpath "$sample")" --json
  expect_lm_status 1 "--from-package with a sample folder"
  python3 - "$case_dir/out.json" "$(zpath "$sample")" <<'PY' || fail "--dir did not win for its key, or the package did not give the other"
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
runs = {run["key"]: run for run in document["sets"]}
assert runs["Web"]["folder"] == sys.argv[2] + "\\", runs["Web"]
assert [f["path"] for f in runs["Web"]["files"]] == [sys.argv[2] + "\\local.config"], runs["Web"]
assert runs["Cfg"]["folder"].endswith("\\image\\Linemender test combine\\"), runs["Cfg"]
assert [f["result"] for f in runs["Cfg"]["files"]] == ["changed"], runs["Cfg"]
PY
  # A key the package does not know is refused, as without --from-package.
  linemend "$case_dir/unknown.txt" check "$(zpath "$pkg_msi")" --from-package --dir "confdir=$(zpath "$sample")"
  expect_lm_status 5 "--from-package with an unknown --dir key"
  grep -qF 'did you mean CONFDIR?' "$case_dir/unknown.txt" || fail "the unknown key was not named: $(cat "$case_dir/unknown.txt")"
  expect_no_unpacked_folder "--from-package with a sample folder"
}

# The same package with its media given by SQL: a cabinet beside the package (its bytes taken from
# the embedded one), or no cabinet and the files uncompressed beside it in the source layout.
check_media() {
  two_folder_package media
  local stream_msi=$pkg_msi
  msiinfo extract "$stream_msi" files.cab > "$case_dir/files.cab" || die "could not take the cabinet out"

  mkdir -p "$case_dir/beside"
  cp "$stream_msi" "$case_dir/beside/pkg.msi"
  cp "$case_dir/files.cab" "$case_dir/beside/outside.cab"
  msibuild "$case_dir/beside/pkg.msi" -q "UPDATE \`Media\` SET \`Cabinet\` = 'outside.cab'" || die "msibuild failed"

  mkdir -p "$case_dir/loose/Linemender test media/conf"
  cp "$stream_msi" "$case_dir/loose/pkg.msi"
  msibuild "$case_dir/loose/pkg.msi" -q "UPDATE \`Media\` SET \`Cabinet\` = ''" || die "msibuild failed"
  cp "$pkg_dir/app.ini" "$case_dir/loose/Linemender test media/app.ini"
  cp "$pkg_dir/web.config" "$case_dir/loose/Linemender test media/conf/web settings.config"

  local kind
  for kind in beside loose; do
    linemend "$case_dir/$kind.json" check "$(zpath "$case_dir/$kind/pkg.msi")" --from-package --json
    expect_lm_status 1 "--from-package, media $kind"
    runs_of "$case_dir/$kind.json" > "$case_dir/$kind.txt"
    for expected in 'Cfg app.ini changed ANSI' 'Web web settings.config changed UTF-16 LE with mark'; do
      grep -qF "$expected" "$case_dir/$kind.txt" ||
        { fail "media $kind: $expected is missing"; sed 's/^/  | /' "$case_dir/$kind.txt" >&2; }
    done
    expect_no_unpacked_folder "media $kind" "$case_dir/$kind.json"
  done

  # Without the cabinet the check runs on what it has and says which files it lacks.
  rm "$case_dir/beside/outside.cab"
  linemend "$case_dir/missing.txt" check "$(zpath "$case_dir/beside/pkg.msi")" --from-package
  expect_lm_status 1 "--from-package without its cabinet"
  for key in AppIni WebConfig; do
    grep -qxF "  warning: File $key: the package's file $key is in none of its media; the check ran without it" \
      "$case_dir/missing.txt" || { fail "no warning for the missing $key"; sed 's/^/  | /' "$case_dir/missing.txt" >&2; }
  done
  expect_no_unpacked_folder "a missing cabinet" "$case_dir/missing.txt"
}
