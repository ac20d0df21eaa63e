#!/usr/bin/env bash
# The authoring kit without Wine: what it writes into a package (the four actions with their
# types, the DLL's bytes, the sequence, the messages, the action text, the hidden properties, rule
# values with tabs and line breaks), and what it refuses, each refusal leaving the package as it
# was.
#   writes.sh KIT DLL WORK_FOLDER
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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

# name | extra kit options | set and rule rows (\n between two) | words of the expected message
refusals=(
  "single quote||rule:Cfg	it's	x	0	1	|single quote"
  "set header||-|line 1 (the column names) lacks FileName"
  "empty Order||rule:Cfg	a	b	0		|primary key"
  "empty FindPattern||rule:Cfg		b	0	1	|primary key"
  "same set, Order and FindPattern twice||rule:Cfg	a	b	0	1	\nrule:Cfg	a	c	0	01	|refused-rule.idt, line 5: the same LinemendSet 'Cfg', Order 1, FindPattern 'a' as refused-rule.idt, line 4"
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
  expect_refused "$name" "$words" refused.msi $options refused.msi "$dll" refused-set.idt refused-rule.idt
done

# A list MSI SQL cannot write back is refused before anything is written. The quote goes in by
# IDT, which replaces the whole Property table: enough for the kit to read the list.
cp base.msi quote.msi
printf 'Property\tValue\r\ns72\tl0\r\nProperty\tProperty\r\nMsiHiddenProperties\tDB'"'"'PASS\r\n' > quote-property.idt
msibuild quote.msi -i quote-property.idt
[ "$(hidden quote.msi)" = "DB'PASS" ] || fail "could not put a quote into MsiHiddenProperties for the check"
expect_refused "a quote in MsiHiddenProperties" "single quote" quote.msi quote.msi "$dll"

# A second run without --update says how to replace what the first one wrote.
cp good.msi again.msi
expect_refused "adding twice" "already holds Linemender's custom actions; --update replaces" again.msi again.msi "$dll"

finish "writes the actions, the DLL, the sequence, the messages, the action text, the hidden" \
       "properties and the rules; refuses ${#refusals[@]} malformed inputs, a quote in MsiHiddenProperties" \
       "and a second addition, leaving the package unchanged"
