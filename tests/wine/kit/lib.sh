# Shared by the checks of the authoring kit (kit/add-linemender.sh) without Wine: the arguments,
# a small package made with wixl, rule files with the kit's headers, and reading rows back with
# msiinfo. Each check is called as
#   CHECK.sh KIT DLL WORK_FOLDER
# and sources this file, which leaves it in WORK_FOLDER with base.msi made.
set -euo pipefail
export LC_ALL=C

kit=${1:?usage: CHECK.sh KIT DLL WORK}
dll=${2:?}
work=${3:?}
tables=$(dirname "$kit")/tables
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf 'x=1\r\n' > app.ini
cat > base.wxs <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Kit check" Language="1033" Version="1.0.0" Manufacturer="Norvane"
           UpgradeCode="5B0C1A52-7D1E-4C57-9E0F-2B8A6F3D4C11">
    <Package InstallerVersion="200" Compressed="yes"/>
    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Kit check">
          <Component Id="MainComp" Guid="5B0C1A52-7D1E-4C57-9E0F-2B8A6F3D4C12">
            <File Id="AppIni" Name="app.ini" Source="app.ini" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="MainComp"/></Feature>
  </Product>
</Wix>
EOF
wixl -a x86 -o base.msi base.wxs

# rules NAME: rule files NAME-set.idt and NAME-rule.idt with the kit's headers; rows from stdin
# go to the rule table when they start with "rule:", to the set table otherwise.
rules() {
  head -n 3 "$tables/QZ_LinemendSet.idt" > "$1-set.idt"
  head -n 3 "$tables/QZ_Linemend.idt" > "$1-rule.idt"
  local line
  while IFS= read -r line; do
    case $line in
      rule:*) printf '%s\r\n' "${line#rule:}" >> "$1-rule.idt" ;;
      *) printf '%s\r\n' "$line" >> "$1-set.idt" ;;
    esac
  done
}

# Rows of a table as the package holds them, header lines dropped.
rows() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
# One column of a table, by name (the export puts the key columns first).
column() {
  msiinfo export "$1" "$2" | tr -d '\r' |
    awk -F'\t' -v c="$3" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == c) k = i } NR > 3 && k { print $k }'
}
# Rows of a table with their fields in the order of the kit's schema, sorted: what the table
# holds, whatever order an export gives its columns.
schema_rows() {
  msiinfo export "$1" "$2" | tr -d '\r' | awk -F'\t' -v OFS='\t' -v order="$3" '
    NR == 1 { n = split(order, want, " "); for (i = 1; i <= NF; i++) at[$i] = i }
    NR > 3 { line = ""; for (i = 1; i <= n; i++) line = line (i > 1 ? OFS : "") $at[want[i]]; print line }' | sort
}
set_columns="Key Component FileName ExcludedFileName Directory Options"
rule_columns="LinemendSet FindPattern ReplacePattern Options Order FileEncoding"

# expect_refused NAME WORDS PACKAGE ARG...: the kit, called with ARG..., ends with a failure whose
# message says WORDS, in one line on stderr, with nothing on stdout, and PACKAGE as it was.
expect_refused() {
  local name=$1 words=$2 package=$3 status=0 existed=0
  shift 3
  if [ -f "$package" ]; then cp "$package" "$work/before.msi"; existed=1; elif [ -e "$package" ]; then existed=2; fi
  "$kit" "$@" > "$work/out.txt" 2> "$work/err.txt" || status=$?
  if [ "$status" = 0 ]; then
    fail "$name: the kit accepted it"
  elif ! grep -qF -- "$words" "$work/err.txt"; then
    fail "$name: the message does not say '$words': $(cat "$work/err.txt")"
  elif [ "$(wc -l < "$work/err.txt")" != 1 ] || [ -s "$work/out.txt" ]; then
    fail "$name: more than one line of output:"
    sed 's/^/  /' "$work/out.txt" "$work/err.txt" >&2
  fi
  if [ "$existed" = 1 ]; then
    cmp -s "$package" "$work/before.msi" || fail "$name: the package was changed"
  elif [ "$existed" = 0 ] && [ -e "$package" ]; then
    fail "$name: the kit made $package"
  fi
  [ -z "$(find "$(dirname "$package")" -maxdepth 1 -name ".$(basename "$package").*")" ] ||
    fail "$name: the kit left a copy beside $package"
}

# finish WHAT: the check's result; WHAT says what passed.
finish() {
  if [ "$failures" -gt 0 ]; then exit 1; fi
  echo "kit: $*"
  cd /
  rm -rf "$work"
}
