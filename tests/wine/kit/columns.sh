#!/usr/bin/env bash
# Rule files in any column order the header names are taken, each field by its column's name:
# the rows `msiinfo export` writes (key columns first) and a hand-made order give the same tables
# as the kit's own order. A header that differs from the kit's table is refused in one line that
# names the header line (1, 2 or 3) and what was expected there, the package left as it was.
#   columns.sh KIT DLL WORK_FOLDER
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rules kit_order <<EOF
Cfg	MainComp	*.ini	*.bak	INSTALLDIR	5
Web	MainComp	web.config		INSTALLDIR	
rule:Cfg	port=80	port=[PORT]	0	1	
rule:Cfg	(name)=(\w+)	\$1=new	257	-2	2
rule:Web	debug="true"		0	1	
EOF
cp base.msi kit_order.msi
"$kit" kit_order.msi "$dll" kit_order-set.idt kit_order-rule.idt > kit_order.txt 2>&1 ||
  { cat kit_order.txt >&2; fail "the kit's own column order failed"; }
expected_sets=$(schema_rows kit_order.msi QZ_LinemendSet "$set_columns")
expected_rules=$(schema_rows kit_order.msi QZ_Linemend "$rule_columns")
[ "$(wc -l <<<"$expected_rules")" = 3 ] || fail "the rules of the kit's own order did not arrive: $expected_rules"

# The package's own rows exported, key columns first, then given to the kit for another package.
msiinfo export kit_order.msi QZ_LinemendSet > exported-set.idt
msiinfo export kit_order.msi QZ_Linemend > exported-rule.idt
[ "$(head -n 1 exported-rule.idt | tr -d '\r')" != "$(head -n 1 "$tables/QZ_Linemend.idt" | tr -d '\r')" ] ||
  fail "the export wrote the kit's column order, so this check shows nothing"
# Every column reversed, the rows with it.
reversed() { tr -d '\r' < "$1" | awk -F'\t' -v OFS='\t' 'NR == 3 { print; next } { line = $NF; for (i = NF - 1; i >= 1; i--) line = line OFS $i; print line }'; }
reversed kit_order-set.idt > reversed-set.idt
reversed kit_order-rule.idt > reversed-rule.idt
for order in exported reversed; do
  cp base.msi "$order.msi"
  "$kit" "$order.msi" "$dll" "$order-set.idt" "$order-rule.idt" > "$order.txt" 2>&1 ||
    { cat "$order.txt" >&2; fail "$order columns: the kit failed"; continue; }
  [ "$(schema_rows "$order.msi" QZ_LinemendSet "$set_columns")" = "$expected_sets" ] ||
    fail "$order columns: the update sets differ: $(schema_rows "$order.msi" QZ_LinemendSet "$set_columns")"
  [ "$(schema_rows "$order.msi" QZ_Linemend "$rule_columns")" = "$expected_rules" ] ||
    fail "$order columns: the rules differ: $(schema_rows "$order.msi" QZ_Linemend "$rule_columns")"
done

# name | sed edit of the rule file | words of the expected message
expected_columns="expected LinemendSet, FindPattern, ReplacePattern, Options, Order and FileEncoding, in any order"
headers=(
  "a column of another name|1s/FileEncoding/Encoding/|rule.idt: line 1 (the column names) names 'Encoding', which QZ_Linemend has not; $expected_columns"
  "a column missing|1s/\tFileEncoding//;2s/\tI2//|rule.idt: line 1 (the column names) lacks FileEncoding; $expected_columns"
  "a column twice|1s/FileEncoding/Options/|rule.idt: line 1 (the column names) names Options twice; $expected_columns"
  "a type of another column|2s/^s72\tL0/s72\tS0/|rule.idt: line 2 (the column types) gives FindPattern the type 'S0'; expected L0"
  "a type missing|2s/\tI2//|rule.idt: line 2 (the column types) holds 5 types for 6 columns"
  "another table|3s/^QZ_Linemend\t/QZ_Rules\t/|rule.idt: line 3 (the table and its key columns) names the table 'QZ_Rules'; expected QZ_LinemendSet or QZ_Linemend"
  "a key missing|3s/\tFindPattern//|rule.idt: line 3 (the table and its key columns) gives QZ_Linemend the key 'LinemendSet Order'; expected LinemendSet, Order and FindPattern"
  "the header cut short|2,\$d|rule.idt: not a table file (three header lines expected)"
  "a row with a field missing|4s/\t\r\$/\r/|rule.idt, line 4: 5 fields, 6 expected"
)
for entry in "${headers[@]}"; do
  IFS='|' read -r name edit words <<<"$entry"
  { head -n 3 "$tables/QZ_Linemend.idt"; printf 'Cfg\ta\tb\t0\t1\t\r\n'; } > rule.idt
  cp rule.idt unedited.idt
  sed -i "$edit" rule.idt
  if cmp -s rule.idt unedited.idt; then fail "$name: the edit changed nothing"; continue; fi
  cp base.msi refused.msi
  expect_refused "$name" "$words" refused.msi refused.msi "$dll" rule.idt
done


finish "takes rows in the export's column order and in any other the header names; refuses" \
       "${#headers[@]} headers that differ, naming the line and what it expects"
