#!/usr/bin/env bash
# What an author gets wrong most often, each refused in one line on stderr that says what is
# wrong (no warning of a library, no usage page of msibuild), with a failure status and the
# package as it was: a package that is missing or is no package, arguments in the wrong places, a
# file that is missing, a rule key given twice, and a row the package's own table holds already.
#   errors.sh KIT DLL WORK_FOLDER
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name_of_dll=$(basename "$dll")
rules r <<EOF
Cfg	MainComp	*.ini		INSTALLDIR	1
rule:Cfg	port=80	port=8080	0	1	
EOF
rules other <<EOF
Cfg	MainComp	app.ini		INSTALLDIR	1
EOF
rules twice <<EOF
Cfg	MainComp	*.ini		INSTALLDIR	1
rule:Cfg	port=80	port=8080	0	1	
rule:Cfg	port=80	port=9090	0	1	
EOF
cp base.msi pkg.msi
mkdir -p folder.msi
printf 'not a package\r\n' > notes.msi
{ printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1'; head -c 504 /dev/zero; } > compound.msi
# A package whose own QZ_Linemend holds the rule already (made before, without the kit's actions).
cp base.msi own-table.msi
msibuild own-table.msi \
  -q 'CREATE TABLE `QZ_Linemend` (`LinemendSet` CHAR(72) NOT NULL, `FindPattern` LONGCHAR LOCALIZABLE, `ReplacePattern` LONGCHAR, `Options` LONG, `Order` LONG, `FileEncoding` SHORT PRIMARY KEY `LinemendSet`, `Order`, `FindPattern`)' \
  -q "INSERT INTO \`QZ_Linemend\` (\`LinemendSet\`, \`FindPattern\`, \`Order\`) VALUES ('Cfg', 'port=80', 1)"

usage="(usage: add-linemender.sh [--update] [--sequence N] [--codepage N] PACKAGE.msi Linemender.dll [RULES.idt ...])"
# name | the package to watch | arguments (separated by spaces) | words of the expected message
refusals=(
  "a missing package|nosuch.msi|nosuch.msi $dll r-set.idt|no package file nosuch.msi"
  "a folder for the package|folder.msi|folder.msi $dll|folder.msi is not a file"
  "a text file for the package|notes.msi|notes.msi $dll|notes.msi is not a Windows Installer package"
  "a compound file that is no package|compound.msi|compound.msi $dll|compound.msi is not a Windows Installer package (msiinfo cannot read it)"
  "the DLL first|pkg.msi|$dll pkg.msi r-set.idt r-rule.idt|$name_of_dll is a Windows binary where the package belongs: the package comes first $usage"
  "the rule files before the DLL|pkg.msi|pkg.msi r-set.idt r-rule.idt $dll|r-set.idt is a table file where Linemender.dll belongs: the DLL comes second $usage"
  "the package twice|pkg.msi|pkg.msi pkg.msi|pkg.msi is a Windows Installer package where Linemender.dll belongs"
  "the DLL among the rule files|pkg.msi|pkg.msi $dll r-set.idt $dll|$name_of_dll is a Windows binary where a rule file belongs: rule files come after the DLL"
  "a missing DLL|pkg.msi|pkg.msi nosuch.dll r-set.idt|no DLL file nosuch.dll"
  "a missing rule file|pkg.msi|pkg.msi $dll r-set.idt nosuch.idt|no rule file nosuch.idt"
  "one set in two files|pkg.msi|pkg.msi $dll r-set.idt r-rule.idt other-set.idt|other-set.idt, line 4: the same Key 'Cfg' as r-set.idt, line 4; QZ_LinemendSet holds one row per key"
  "a rule the package holds|own-table.msi|own-table.msi $dll r-set.idt r-rule.idt|r-rule.idt, line 4: the same LinemendSet 'Cfg', Order 1, FindPattern 'port=80' as a row own-table.msi holds in its own QZ_Linemend; QZ_Linemend holds one row per key"
  "one rule twice in a file|pkg.msi|pkg.msi $dll twice-set.idt twice-rule.idt|twice-rule.idt, line 5: the same LinemendSet 'Cfg', Order 1, FindPattern 'port=80' as twice-rule.idt, line 4; QZ_Linemend holds one row per key"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r name package arguments words <<<"$entry"
  read -ra argv <<<"$arguments"
  expect_refused "$name" "$words" "$package" "${argv[@]}"
done

finish "refuses ${#refusals[@]} mistakes in one line each, leaving the package as it was"
