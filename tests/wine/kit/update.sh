#!/usr/bin/env bash
# With --update the kit replaces, in a package it changed before, the DLL and the rows of each of
# its two tables a rule file is given for, and leaves every other table, row and stream as it was;
# without a rule file for a table, that table keeps its rows. An update refused leaves the package
# as it was.
#   update.sh KIT DLL WORK_FOLDER
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Another build of the DLL, as far as the kit can tell: the same image with bytes after it.
cp "$dll" other.dll
printf 'another build' >> other.dll

# snapshot PACKAGE FOLDER: every table but the two of the rules, the summary and every stream but
# the DLL, as files to compare.
snapshot() {
  local t s
  rm -rf "$2"
  mkdir -p "$2"
  msiinfo suminfo "$1" > "$2/suminfo.txt"
  for t in $(msiinfo tables "$1"); do
    case $t in QZ_LinemendSet|QZ_Linemend|_SummaryInformation) continue ;; esac
    msiinfo export "$1" "$t" > "$2/table-$t.idt"
  done
  for s in $(msiinfo streams "$1"); do
    case $s in Binary.QZ_Linemender|SummaryInformation) continue ;; esac
    msiinfo extract "$1" "$s" > "$2/stream-$s"
  done
}
same_snapshot() { diff -r "$1" "$2" > "$work/snapshot-diff.txt" || { fail "$3:"; sed 's/^/  /' "$work/snapshot-diff.txt" >&2; }; }
carries() { msiinfo extract "$1" Binary.QZ_Linemender > carried.dll; cmp -s carried.dll "$2"; }

rules first <<EOF
Cfg	MainComp	*.ini		INSTALLDIR	1
Old	MainComp	old.ini		INSTALLDIR	1
rule:Cfg	port=80	port=81	0	1	
rule:Old	a	b	0	1	
EOF
rules second <<EOF
Cfg	MainComp	app.ini	*.bak	INSTALLDIR	5
rule:Cfg	port=80	port=8080	0	1	
rule:Cfg	name=x	name=y	257	2	
EOF
cp base.msi pkg.msi
"$kit" pkg.msi "$dll" first-set.idt first-rule.idt > first.txt 2>&1 || { cat first.txt >&2; fail "adding failed"; }
snapshot pkg.msi before

# Both tables and the DLL replaced.
"$kit" --update pkg.msi other.dll second-set.idt second-rule.idt > update.txt 2> update-err.txt ||
  { cat update-err.txt >&2; fail "--update failed"; }
[ ! -s update-err.txt ] || fail "--update said more than its one line: $(cat update-err.txt)"
grep -qx "add-linemender: pkg.msi: Linemender updated: the DLL replaced, 1 update sets, 2 rules" update.txt ||
  fail "--update reported: $(cat update.txt)"
carries pkg.msi other.dll || fail "--update did not replace the DLL"
[ "$(schema_rows pkg.msi QZ_LinemendSet "$set_columns")" = "Cfg	MainComp	app.ini	*.bak	INSTALLDIR	5" ] ||
  fail "the update sets after --update: $(schema_rows pkg.msi QZ_LinemendSet "$set_columns")"
[ "$(schema_rows pkg.msi QZ_Linemend "$rule_columns")" = "$(printf 'Cfg\tname=x\tname=y\t257\t2\t\nCfg\tport=80\tport=8080\t0\t1\t')" ] ||
  fail "the rules after --update: $(schema_rows pkg.msi QZ_Linemend "$rule_columns")"
snapshot pkg.msi after
same_snapshot before after "--update changed more than the DLL and the rules"

# The same update again: the same package.
cp pkg.msi once.msi
"$kit" --update pkg.msi other.dll second-set.idt second-rule.idt > again.txt 2>&1 || { cat again.txt >&2; fail "a second --update failed"; }
for t in QZ_LinemendSet QZ_Linemend; do
  [ "$(schema_rows pkg.msi "$t" "$rule_columns $set_columns")" = "$(schema_rows once.msi "$t" "$rule_columns $set_columns")" ] ||
    fail "a second --update changed $t"
done
snapshot pkg.msi again
same_snapshot before again "a second --update changed more than the DLL and the rules"

# Only the DLL: both tables keep their rows. Only the rules: the sets keep theirs.
"$kit" --update pkg.msi "$dll" > dll-only.txt 2>&1 || { cat dll-only.txt >&2; fail "--update of the DLL alone failed"; }
grep -q "the DLL replaced, update sets kept, rules kept" dll-only.txt || fail "--update of the DLL alone reported: $(cat dll-only.txt)"
carries pkg.msi "$dll" || fail "--update of the DLL alone did not replace it"
[ "$(schema_rows pkg.msi QZ_Linemend "$rule_columns")" = "$(schema_rows once.msi QZ_Linemend "$rule_columns")" ] ||
  fail "--update of the DLL alone changed the rules"
head -n 3 "$tables/QZ_Linemend.idt" > no-rule.idt
"$kit" --update pkg.msi "$dll" no-rule.idt > rules-only.txt 2>&1 || { cat rules-only.txt >&2; fail "--update of the rules alone failed"; }
[ -z "$(schema_rows pkg.msi QZ_Linemend "$rule_columns")" ] || fail "a rule file without rows left rules behind"
[ "$(schema_rows pkg.msi QZ_LinemendSet "$set_columns")" = "$(schema_rows once.msi QZ_LinemendSet "$set_columns")" ] ||
  fail "--update of the rules alone changed the update sets"
snapshot pkg.msi last
same_snapshot before last "--update of one table changed more than the DLL and the rules"

# Refused, each leaving the package as it was.
rules bad <<EOF
rule:Cfg	port=80	it's	0	1	
EOF
expect_refused "an update with a row SQL cannot carry" "single quote" pkg.msi --update pkg.msi other.dll bad-rule.idt
expect_refused "--update and --sequence" "--update keeps their place" pkg.msi --update --sequence 4500 pkg.msi other.dll
cp base.msi fresh.msi
expect_refused "--update of a package without Linemender" "holds no Linemender to update; without --update the kit adds it" \
  fresh.msi --update fresh.msi "$dll"

finish "--update replaces the DLL and the rows of the tables given, twice the same, and leaves every other" \
       "table, row and stream as it was; refuses 3 updates, leaving the package as it was"
