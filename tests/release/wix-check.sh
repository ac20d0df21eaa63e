#!/usr/bin/env bash
# The WiX fragments against the msitools kit: every table file of kit/tables must say what both
# fragments (WiX v3 and v4) say, so that the two kits cannot drift apart. Compared: each custom
# table's columns in order with their types, nullability, localizability and key; the Binary rows;
# each custom action's type (worked out from its WiX attributes as WiX does), source and entry;
# the actions the kit names in MsiHiddenProperties; the immediate action's place in
# InstallExecuteSequence and its condition; the Error texts and the progress text. The
# example rows must fit the tables' columns and be the same in both syntaxes. A table file that
# this check does not know fails it: a new one needs its WiX counterpart and a comparison here.
#   wix-check.sh KIT_FOLDER
set -euo pipefail
export LC_ALL=C

kit=${1:?usage: wix-check.sh KIT_FOLDER}
tables=$kit/tables
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v xmlstarlet >/dev/null || { echo "FAIL: xmlstarlet is missing (make deps installs it)" >&2; exit 1; }

# Standard actions' numbers in InstallExecuteSequence, for actions placed relative to them.
declare -A standard_sequence=([InstallInitialize]=1500 [InstallFiles]=4000 [InstallFinalize]=6600)

# ---- the table files --------------------------------------------------------------------------

# idt_read FILE: idt_columns, idt_types, idt_table, idt_keys and idt_rows (tab-separated lines).
idt_read() {
  local line n=0
  idt_columns=() idt_types=() idt_table="" idt_keys=() idt_rows=()
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    n=$((n + 1))
    case $n in
      1) IFS=$'\t' read -r -a idt_columns <<<"$line" ;;
      2) IFS=$'\t' read -r -a idt_types <<<"$line" ;;
      3) IFS=$'\t' read -r idt_table rest <<<"$line"; IFS=$'\t' read -r -a idt_keys <<<"$rest" ;;
      *) [ -n "$line" ] && idt_rows+=("$line") ;;
    esac
  done < "$1"
}

# ---- the fragments ----------------------------------------------------------------------------

# sel FILE XPATH-TEMPLATE...: xmlstarlet's sel with the WiX namespace of FILE bound to w.
sel() { local file=$1; shift; xmlstarlet sel -N "w=$ns" -T -t "$@" "$file"; }

# The IDT type of a WiX Column: s/l strings (l when localizable), i integers, v binary; capital
# when nullable; the width after it.
wix_column_type() {
  local type=$1 width=$2 nullable=$3 localizable=$4 letter
  case $type in
    string) letter=s; [ "$localizable" = yes ] && letter=l ;;
    int) letter=i ;;
    binary) letter=v; width=0 ;;
    *) printf '?%s' "$type"; return ;;
  esac
  [ -n "$width" ] || width='?'
  [ "$nullable" = yes ] && letter=${letter^^}
  printf '%s%s' "$letter" "$width"
}

check_custom_table() {
  local table=$1 count expected actual keys i
  count=$(sel "$fragment" -v "count(//w:Fragment/w:CustomTable[@Id='$table'][w:Column])")
  [ "$count" = 1 ] || { fail "$label: $table is defined $count times, once expected"; return; }
  expected=$(for i in "${!idt_columns[@]}"; do printf '%s %s\n' "${idt_columns[$i]}" "${idt_types[$i]}"; done)
  actual=$(sel "$fragment" -m "//w:CustomTable[@Id='$table']/w:Column" \
             -v @Id -o '|' -v @Type -o '|' -v @Width -o '|' -v @Nullable -o '|' -v @Localizable -n |
           while IFS='|' read -r id type width nullable localizable; do
             [ -n "$id" ] && printf '%s %s\n' "$id" "$(wix_column_type "$type" "$width" "$nullable" "$localizable")"
           done)
  [ "$actual" = "$expected" ] ||
    fail "$label: the columns of $table differ from $tables/$table.idt: $(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"
  keys=$(sel "$fragment" -m "//w:CustomTable[@Id='$table']/w:Column[@PrimaryKey='yes']" -v @Id -o ' ')
  # The database flags key columns, so a key reads in column order whatever order the file names it in.
  local ordered=() column key
  for column in "${idt_columns[@]}"; do
    for key in "${idt_keys[@]}"; do [ "$key" = "$column" ] && ordered+=("$column"); done
  done
  [ "${keys% }" = "${ordered[*]}" ] || fail "$label: the key of $table is '${keys% }', $tables/$table.idt says '${ordered[*]}'"
}

check_binary() {
  local expected actual
  expected=$(printf '%s\n' "${idt_rows[@]}" | cut -f1 | sort)
  actual=$(sel "$fragment" -m "//w:Fragment/w:Binary" -v @Id -n | sed '/^$/d' | sort)
  [ "$actual" = "$expected" ] || fail "$label: Binary rows '$actual', the kit has '$expected'"
  [ -n "$(sel "$fragment" -m "//w:Binary" -v @SourceFile)" ] || fail "$label: the Binary has no SourceFile"
}

# The CustomAction table's Type of one WiX CustomAction, from the attributes WiX reads for it:
# a DLL in the Binary table (1), when it runs (Execute), in the system's context (Impersonate="no",
# only for script actions), the hide-target bit and how its result is taken (Return). Any other
# attribute fails, since its bits would be missing here.
wix_action_line() {
  local id=$1 source entry execute impersonate hide return others type=1
  IFS='|' read -r source entry execute impersonate hide return others <<<"$2"
  [ -z "$others" ] || { echo "$id: unexpected attributes: $others"; return; }
  case $execute in
    ''|immediate) ;;
    deferred) type=$((type + 0x400)) ;;
    rollback) type=$((type + 0x500)) ;;
    commit) type=$((type + 0x600)) ;;
    firstSequence) type=$((type + 0x100)) ;;
    oncePerProcess) type=$((type + 0x200)) ;;
    secondSequence) type=$((type + 0x300)) ;;
    *) echo "$id: Execute='$execute' is not a WiX value"; return ;;
  esac
  if [ "$impersonate" = no ]; then
    (( type & 0x400 )) || { echo "$id: Impersonate='no' on an action that is not deferred"; return; }
    type=$((type + 0x800))
  fi
  [ "$hide" = yes ] && type=$((type + 0x2000))
  case $return in
    ''|check) ;;
    ignore) type=$((type + 0x40)) ;;
    asyncWait) type=$((type + 0x80)) ;;
    asyncNoWait) type=$((type + 0xC0)) ;;
    *) echo "$id: Return='$return' is not a WiX value"; return ;;
  esac
  printf '%s\t%s\t%s\t%s\n' "$id" "$type" "$source" "$entry"
}

check_actions() {
  local binary_attribute=$1 expected actual line id type expected_type
  expected=$(printf '%s\n' "${idt_rows[@]}" | sort)
  actual=$(sel "$fragment" -m "//w:Fragment/w:CustomAction" -v @Id -o '#' -v "@$binary_attribute" -o '|' \
             -v @DllEntry -o '|' -v @Execute -o '|' -v @Impersonate -o '|' -v @HideTarget -o '|' -v @Return -o '|' \
             -m "@*[not(contains('|Id|$binary_attribute|DllEntry|Execute|Impersonate|HideTarget|Return|', concat('|', local-name(), '|')))]" \
             -v 'local-name()' -o ' ' -b -n |
           while IFS='#' read -r id attributes; do
             [ -n "$id" ] && wix_action_line "$id" "$attributes"
           done | sort)
  [ "$actual" = "$expected" ] || {
    fail "$label: the custom actions differ from $tables/CustomAction.idt:"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^/  /' >&2 || true
  }

  # The msitools kit appends every action with the hide-target bit to MsiHiddenProperties, in the
  # order of the table file; the fragment's property lists the same names.
  local hidden="" listed
  for line in "${idt_rows[@]}"; do
    IFS=$'\t' read -r id type _ <<<"$line"
    (( type & 0x2000 )) && hidden+="${hidden:+;}$id"
  done
  listed=$(sel "$fragment" -m "//w:Fragment/w:Property[@Id='MsiHiddenProperties']" -v @Value -n | sed '/^$/d')
  [ "$listed" = "$hidden" ] ||
    fail "$label: MsiHiddenProperties is '$listed', the kit appends '$hidden' (the actions with the hide-target bit)"
}

# The number WiX gives a Custom element: its Sequence, or one after (before) the standard action
# it is placed after (before), when that number is free in the standard sequence.
check_sequence() {
  local condition_xpath=$1 expected actual
  expected=$(printf '%s\n' "${idt_rows[@]}" | sort)
  actual=$(sel "$fragment" -m "//w:Fragment/w:InstallExecuteSequence/w:Custom" \
             -v @Action -o '|' -v @Sequence -o '|' -v @After -o '|' -v @Before -o '|' -v "normalize-space($condition_xpath)" -n |
           while IFS='|' read -r action sequence after before condition; do
             [ -n "$action" ] || continue
             if [ -z "$sequence" ] && [ -n "$after" ]; then
               sequence=$(( ${standard_sequence[$after]:-0} + 1 ))
               [ -n "${standard_sequence[$after]-}" ] || sequence="after-unknown-$after"
             elif [ -z "$sequence" ] && [ -n "$before" ]; then
               sequence=$(( ${standard_sequence[$before]:-0} - 1 ))
               [ -n "${standard_sequence[$before]-}" ] || sequence="before-unknown-$before"
             fi
             printf '%s\t%s\t%s\n' "$action" "$condition" "$sequence"
           done | sort)
  [ "$actual" = "$expected" ] ||
    fail "$label: InstallExecuteSequence gives '$(tr '\t\n' ' ;' <<<"$actual")', $tables/InstallExecuteSequence.idt '$(tr '\t\n' ' ;' <<<"$expected")'"
  local seq
  for seq in $(printf '%s\n' "${idt_rows[@]}" | cut -f3); do
    [ "$seq" -gt "${standard_sequence[InstallFiles]}" ] && [ "$seq" -lt "${standard_sequence[InstallFinalize]}" ] ||
      fail "$tables/InstallExecuteSequence.idt: $seq is not between InstallFiles and InstallFinalize"
  done
}

check_errors() {
  local message_xpath=$1 expected actual
  expected=$(printf '%s\n' "${idt_rows[@]}" | sort)
  actual=$(sel "$fragment" -m "//w:Fragment/w:UI/w:Error" -v @Id -o $'\t' -v "$message_xpath" -n | sed '/^$/d' | sort)
  [ "$actual" = "$expected" ] || {
    fail "$label: the Error texts differ from $tables/Error.idt:"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^/  /' >&2 || true
  }
}

check_action_texts() {
  local message_xpath=$1 expected actual
  expected=$(printf '%s\n' "${idt_rows[@]}" | sort)
  actual=$(sel "$fragment" -m "//w:Fragment/w:UI/w:ProgressText" -v @Action -o $'\t' -v "$message_xpath" \
             -o $'\t' -v @Template -n | sed '/^$/d' | sort)
  [ "$actual" = "$expected" ] || {
    fail "$label: the progress texts differ from $tables/ActionText.idt:"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^/  /' >&2 || true
  }
}

# The example's rows as "TABLE column=value ..." lines, for both syntaxes alike; each row must
# name only columns of its table, hold every column that may not be null, and numbers where the
# column is an integer.
example_rows() {
  local example=$1 table_element=$2 value_xpath=$3 t
  for t in QZ_LinemendSet QZ_Linemend; do
    [ "$(sel "$example" -v "count(//w:$table_element[@Id='$t']/w:Column)")" = 0 ] ||
      fail "$example: it defines columns of $t; rows only, the fragment holds the definition"
    sel "$example" -m "//w:$table_element[@Id='$t']/w:Row" -o "$t" \
      -m "w:Data" -o $'\t' -v @Column -o '=' -v "$value_xpath" -b -n
  done | sed '/^$/d'
}

check_example_rows() {
  local example=$1 line table field column value i found
  while IFS= read -r line; do
    IFS=$'\t' read -r -a fields <<<"$line"
    table=${fields[0]}
    idt_read "$tables/$table.idt"
    declare -A present=()
    for field in "${fields[@]:1}"; do
      column=${field%%=*} value=${field#*=}
      found=""
      for i in "${!idt_columns[@]}"; do [ "${idt_columns[$i]}" = "$column" ] && found=$i; done
      if [ -z "$found" ]; then fail "$example: $table has no column $column"; continue; fi
      present[$column]=1
      [[ ${idt_types[$found]} == [iI]* ]] && ! [[ $value =~ ^-?[0-9]+$ ]] &&
        fail "$example: $table.$column is an integer column, '$value' is not a number"
    done
    for i in "${!idt_columns[@]}"; do
      [[ ${idt_types[$i]} == [a-z]* ]] && [ -z "${present[${idt_columns[$i]}]-}" ] &&
        fail "$example: a row of $table lacks ${idt_columns[$i]}, which may not be null"
    done
    unset present
  done < <(example_rows "$example" "$2" "$3")
}

# ---- both fragments ---------------------------------------------------------------------------

declare -A example_dump=()
for wix in 3 4; do
  fragment=$kit/wix/Linemender.wix$wix.wxs
  example=$kit/wix/LinemenderRules.example.wix$wix.wxs
  label=$(basename "$fragment")
  if [ "$wix" = 3 ]; then
    ns=http://schemas.microsoft.com/wix/2006/wi binary_attribute=BinaryKey
    condition_xpath='text()' message_xpath='text()' row_table=CustomTable data_value='text()'
  else
    ns=http://wixtoolset.org/schemas/v4/wxs binary_attribute=BinaryRef
    condition_xpath=@Condition message_xpath=@Message row_table=CustomTableRef data_value=@Value
  fi
  for f in "$fragment" "$example"; do
    [ -f "$f" ] || { fail "no $f"; continue 2; }
    xmlstarlet val -q -w "$f" || { fail "$f is not well-formed XML"; continue 2; }
    [ "$(xmlstarlet sel -T -t -v 'namespace-uri(/*)' "$f")" = "$ns" ] || fail "$f is not in the namespace $ns"
  done

  checked=0
  for idt in "$tables"/*.idt; do
    idt_read "$idt"
    case $idt_table in
      QZ_LinemendSet|QZ_Linemend) check_custom_table "$idt_table" ;;
      Binary) check_binary ;;
      CustomAction) check_actions "$binary_attribute" ;;
      InstallExecuteSequence) check_sequence "$condition_xpath" ;;
      Error) check_errors "$message_xpath" ;;
      ActionText) check_action_texts "$message_xpath" ;;
      *) fail "$idt: no WiX counterpart is checked for table $idt_table; add it to both fragments and here" ;;
    esac
    checked=$((checked + 1))
  done
  [ "$checked" -ge 7 ] || fail "only $checked table files in $tables"

  check_example_rows "$example" "$row_table" "$data_value"
  example_dump[$wix]=$(example_rows "$example" "$row_table" "$data_value")
  [ -n "${example_dump[$wix]}" ] || fail "$example holds no rows"
done
[ "${example_dump[3]}" = "${example_dump[4]}" ] || {
  fail "the two examples hold different rows:"
  diff <(echo "${example_dump[3]}") <(echo "${example_dump[4]}") | sed 's/^/  /' >&2 || true
}

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "wix: both fragments declare the kit's tables, Binary, custom actions, sequence, Error and progress texts; the examples' $(wc -l <<<"${example_dump[3]}") rows fit the tables"
