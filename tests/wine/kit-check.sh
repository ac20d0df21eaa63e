#!/usr/bin/env bash
# The authoring kit without Wine: what it writes into a package (the four actions with their
# types, the DLL's bytes, the sequence, the messages, the action text, the hidden properties, rule
# values with tabs and line breaks), and what it refuses, each refusal leaving the package as it
# was.
#   kit-check.sh KIT DLL WORK_FOLDER
set -euo pipefail
export LC_ALL=C

kit=${1:?usage: kit-check.sh KIT DLL WORK}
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

# ---- what the kit writes ----------------------------------------------------------------------

cp base.msi good.msi
rules good <<EOF
Cfg	MainComp	*.ini		INSTALLDIR	5
rule:Cfg	a$(printf '\x10')b$(printf '\x11\x19')c	[PORT] $(printf '\xc3\xbc')	0	1	
rule:Cfg	x	y	257	-3	2
rule:Cfg	z	w	0	1	
EOF
"$kit" good.msi "$dll" good-set.idt good-rule.idt > good.txt 2>&1 || { cat good.txt >&2; fail "the kit failed on a good package"; }

actions=$(rows good.msi CustomAction | awk -F'\t' '$1 ~ /^QZ_/ { print $1, $2, $3, $4 }' | sort)
# The deferred ones as the installer's types say: 0x400 in-script, 0x800 no impersonation, 0x100
# rollback, 0x200 commit, and 0x2000 hide-target, so the installer logs no CustomActionData.
expected=$(printf '%s\n' "QZ_LinemenderCommit 11777 QZ_Linemender OnLinemenderCommit" \
                         "QZ_LinemenderConfig 11265 QZ_Linemender OnLinemenderConfig" \
                         "QZ_LinemenderInstall 1 QZ_Linemender OnLinemenderInstall" \
                         "QZ_LinemenderRollback 11521 QZ_Linemender OnLinemenderRollback")
[ "$actions" = "$expected" ] || fail "the custom actions are not as expected: $actions"

# The action-named properties the CustomActionData is set from are hidden too, after the
# package's own hidden properties.
hidden() { rows "$1" Property | awk -F'\t' '$1 == "MsiHiddenProperties" { print $2 }'; }
ours="QZ_LinemenderConfig;QZ_LinemenderRollback;QZ_LinemenderCommit"
[ "$(hidden good.msi)" = "$ours" ] || fail "MsiHiddenProperties of a package without one is '$(hidden good.msi)'"
# package's own list | what the kit leaves
hidden_cases=(
  "DBPASS|DBPASS;$ours"
  "DBPASS;|DBPASS;$ours"
  "QZ_LinemenderRollback; DBPASS|QZ_LinemenderRollback; DBPASS;QZ_LinemenderConfig;QZ_LinemenderCommit"
)
for entry in "${hidden_cases[@]}"; do
  IFS='|' read -r own expected_hidden <<<"$entry"
  cp base.msi hidden.msi
  msibuild hidden.msi -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('MsiHiddenProperties', '$own')"
  "$kit" hidden.msi "$dll" > hidden.txt 2>&1 || { cat hidden.txt >&2; fail "the kit failed with MsiHiddenProperties '$own'"; }
  [ "$(hidden hidden.msi)" = "$expected_hidden" ] ||
    fail "MsiHiddenProperties '$own' became '$(hidden hidden.msi)', expected '$expected_hidden'"
done

msiinfo extract good.msi Binary.QZ_Linemender > extracted.dll
cmp -s extracted.dll "$dll" || fail "the Binary stream differs from the DLL"

sequence=$(rows good.msi InstallExecuteSequence | awk -F'\t' '$1 == "QZ_LinemenderInstall" { print $3 }')
[ "$sequence" = 4001 ] || fail "QZ_LinemenderInstall is at '$sequence', expected 4001 (after InstallFiles at 4000)"

for number in 4112 4116 4158 4159; do
  rows good.msi Error | grep -q "^$number	.*\[2\]" || fail "no Error row $number naming the file [2]"
done

# The progress dialog's description and file template for the configuration action, from a
# package without an ActionText table; a package's own row for the action wins.
[ "$(rows good.msi ActionText)" = "QZ_LinemenderConfig	Updating configuration files	File: [1]" ] ||
  fail "the ActionText rows are not the configuration's: $(rows good.msi ActionText)"
cp base.msi text.msi
msibuild text.msi -q "CREATE TABLE \`ActionText\` (\`Action\` CHAR(72) NOT NULL, \`Description\` LONGCHAR LOCALIZABLE, \`Template\` LONGCHAR LOCALIZABLE PRIMARY KEY \`Action\`)" \
  -q "INSERT INTO \`ActionText\` (\`Action\`, \`Description\`, \`Template\`) VALUES ('QZ_LinemenderConfig', 'Konfiguration', 'Datei [1]')" \
  -q "INSERT INTO \`ActionText\` (\`Action\`, \`Description\`) VALUES ('InstallFiles', 'Copying')"
"$kit" text.msi "$dll" > text.txt 2>&1 || { cat text.txt >&2; fail "the kit failed on a package with its own ActionText"; }
[ "$(rows text.msi ActionText | sort)" = "$(printf 'InstallFiles\tCopying\t\nQZ_LinemenderConfig\tKonfiguration\tDatei [1]')" ] ||
  fail "the package's own action text was replaced: $(rows text.msi ActionText)"

codepage=$(msiinfo export good.msi _ForceCodepage | sed -n 3p | cut -f1 | tr -d '\r')
[ "$codepage" = 65001 ] || fail "the code page is '$codepage', expected 65001 for text beyond ASCII"

# Tab, carriage return and line feed arrive as themselves, non-ASCII text as UTF-8.
export_bytes=$(msiinfo export good.msi QZ_Linemend | od -An -c | tr -s ' \n' ' ')
expected_bytes=$(printf 'a\tb\r\nc' | od -An -c | tr -s ' \n' ' ')
[[ $export_bytes == *"${expected_bytes# }"* ]] || fail "a rule value with tab and line break did not arrive intact"
rows good.msi QZ_Linemend | grep -q "$(printf '\[PORT\] \xc3\xbc')" || fail "the text beyond ASCII did not arrive"
column good.msi QZ_Linemend Order | grep -qx -- -3 || fail "a negative Order did not arrive"
# The key is LinemendSet, Order and FindPattern: two rules of one set may share an Order.
[ "$(column good.msi QZ_Linemend Order | grep -cx 1)" = 2 ] || fail "two rules of one Order did not both arrive"
keys=$(msiinfo export good.msi QZ_Linemend | sed -n 3p | tr -d '\r')
[ "$keys" = "$(printf 'QZ_Linemend\tLinemendSet\tOrder\tFindPattern')" ] ||
  fail "QZ_Linemend is keyed by '$keys', expected LinemendSet, Order and FindPattern"

# The package's own text of an error number wins.
cp base.msi own.msi
msibuild own.msi -q "INSERT INTO \`Error\` (\`Error\`, \`Message\`) VALUES (4112, 'Eigener Text [2]')"
"$kit" own.msi "$dll" > own.txt 2>&1 || { cat own.txt >&2; fail "the kit failed on a package with its own Error row"; }
[ "$(rows own.msi Error | grep '^4112	')" = "4112	Eigener Text [2]" ] || fail "the package's own error 4112 was replaced"
rows own.msi Error | grep -q '^4116	' || fail "error 4116 missing beside the package's own 4112"

# ---- what the kit refuses, leaving the package unchanged ---------------------------------------

cp good.msi twice.msi
# name | extra kit options | set and rule rows (\n between two) | words of the expected message
refusals=(
  "single quote||rule:Cfg	it's	x	0	1	|single quote"
  "set header||-|header lines differ"
  "empty Order||rule:Cfg	a	b	0		|primary key"
  "empty FindPattern||rule:Cfg		b	0	1	|primary key"
  "same set, Order and FindPattern twice||rule:Cfg	a	b	0	1	\nrule:Cfg	a	c	0	1	|msibuild failed"
  "Options not a number||rule:Cfg	a	b	x	1	|not a number"
  "FileEncoding out of range||rule:Cfg	a	b	0	1	40000|out of range"
  "empty Component||Cfg		*.ini		INSTALLDIR	1|must not be empty"
  "sequence taken|--sequence 6000||taken"
  "sequence after InstallFinalize|--sequence 7000||not between"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r name options row words <<<"$entry"
  cp base.msi refused.msi
  if [ "$row" = - ]; then
    printf 'Key\tComponent\r\ns72\ts72\r\nQZ_LinemendSet\tKey\r\n' > refused-set.idt
    head -n 3 "$tables/QZ_Linemend.idt" > refused-rule.idt
  else
    printf '%b\n' "$row" | rules refused
  fi
  # shellcheck disable=SC2086
  if "$kit" $options refused.msi "$dll" refused-set.idt refused-rule.idt > refused.txt 2>&1; then
    fail "$name: the kit accepted it"
  elif ! grep -q "$words" refused.txt; then
    fail "$name: the message does not say '$words': $(cat refused.txt)"
  fi
  cmp -s refused.msi base.msi || fail "$name: the package was changed"
done

# A list MSI SQL cannot write back is refused before anything is written. The quote goes in by
# IDT, which replaces the whole Property table: enough for the kit to read the list.
cp base.msi quote.msi
printf 'Property\tValue\r\ns72\tl0\r\nProperty\tProperty\r\nMsiHiddenProperties\tDB'"'"'PASS\r\n' > quote-property.idt
msibuild quote.msi -i quote-property.idt
[ "$(hidden quote.msi)" = "DB'PASS" ] || fail "could not put a quote into MsiHiddenProperties for the check"
cp quote.msi quote-before.msi
if "$kit" quote.msi "$dll" > quote.txt 2>&1; then fail "the kit accepted a single quote in MsiHiddenProperties"; fi
grep -q "single quote" quote.txt || fail "a quote in MsiHiddenProperties: unexpected message: $(cat quote.txt)"
cmp -s quote.msi quote-before.msi || fail "a quote in MsiHiddenProperties changed the package"

cp good.msi again.msi
if "$kit" again.msi "$dll" > again.txt 2>&1; then fail "the kit added Linemender twice"; fi
grep -q "already holds" again.txt || fail "adding twice: unexpected message: $(cat again.txt)"
cmp -s again.msi good.msi || fail "adding twice changed the package"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "kit: writes the actions, the DLL, the sequence, the messages, the action text, the hidden properties and the rules; refuses ${#refusals[@]} malformed inputs, a quote in MsiHiddenProperties and a second addition, leaving the package unchanged"
rm -rf "$work"
