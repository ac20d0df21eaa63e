#!/usr/bin/env bash
# Adds Linemender to an existing Windows Installer package: the DLL as a Binary row, its four
# custom actions, the immediate action's place in InstallExecuteSequence, the Error rows of its
# messages, the ActionText row of its configuration action, the names of its deferred actions in
# MsiHiddenProperties, the tables QZ_LinemendSet and QZ_Linemend, and the package's own update
# sets and rules.
#
#   add-linemender.sh [--sequence N] [--codepage N] PACKAGE.msi Linemender.dll [RULES.idt ...]
#
# RULES.idt are text archive (IDT) files of QZ_LinemendSet and QZ_Linemend: the three header lines
# of kit/tables/<table>.idt, then one row per line, fields separated by tabs. Inside a field the
# control characters 0x10, 0x11 and 0x19 stand for tab, carriage return and line feed; an empty
# field is null. The package is changed only when every step succeeded.
#
# msibuild's IDT import cannot load a table with two primary-key columns, nor a table the package
# already holds (every package made by wixl holds Binary, CustomAction and Error), so everything
# goes in by SQL: names backquoted (Order is a keyword), strings in single quotes, which is why a
# value cannot hold a single quote.
set -euo pipefail
export LC_ALL=C

kit_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tables_dir=$kit_dir/tables
binary_name=QZ_Linemender

die() { echo "add-linemender: $*" >&2; exit 1; }

usage() {
  sed -n 's/^#   \(add-linemender.sh .*\)/usage: \1/p' "${BASH_SOURCE[0]}" >&2
  exit 2
}

sequence=""
codepage=65001
while [ $# -gt 0 ]; do
  case $1 in
    --sequence) [ $# -ge 2 ] || usage; sequence=$2; shift 2 ;;
    --codepage) [ $# -ge 2 ] || usage; codepage=$2; shift 2 ;;
    -h|--help) usage ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
package=$1
dll=$2
shift 2
rule_files=("$@")

for tool in msibuild msiinfo; do
  command -v "$tool" >/dev/null || die "$tool is missing (Debian package msitools)"
done
[ -f "$package" ] || die "no package $package"
[ -f "$dll" ] || die "no DLL $dll"
[[ $sequence =~ ^[0-9]*$ ]] || die "--sequence takes a number"
[[ $codepage =~ ^[0-9]+$ ]] || die "--codepage takes a number"

# ---- text archive files ----------------------------------------------------------------------

# Splits $1 at every tab into the array `fields`, keeping empty fields (read -a would merge them).
split_tabs() {
  local rest=$1
  fields=()
  while [[ $rest == *$'\t'* ]]; do
    fields+=("${rest%%$'\t'*}")
    rest=${rest#*$'\t'}
  done
  fields+=("$rest")
}

# Reads an IDT file into idt_columns, idt_types, idt_table, idt_keys and idt_rows (raw lines).
read_idt() {
  local file=$1 line n=0
  idt_columns=() idt_types=() idt_table="" idt_keys=() idt_rows=()
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    n=$((n + 1))
    case $n in
      1) split_tabs "$line"; idt_columns=("${fields[@]}") ;;
      2) split_tabs "$line"; idt_types=("${fields[@]}") ;;
      3) split_tabs "$line"; idt_table=${fields[0]}; idt_keys=("${fields[@]:1}") ;;
      *) [ -n "$line" ] && idt_rows+=("$line") ;;
    esac
  done < "$file"
  [ "$n" -ge 3 ] || die "$file: not a table file (three header lines expected)"
  [ ${#idt_columns[@]} -eq ${#idt_types[@]} ] || die "$file: as many types as columns expected"
}

# The header of an IDT file, for comparing a package's rule file with the kit's schema.
idt_header() { printf '%s|' "${idt_columns[*]}" "${idt_types[*]}" "$idt_table" "${idt_keys[*]}"; }

sql_column_type() {
  local type=$1 letter=${1:0:1} width=${1:1} sql
  case $letter in
    s|S) if [ "$width" = 0 ]; then sql="LONGCHAR"; else sql="CHAR($width)"; fi ;;
    l|L) if [ "$width" = 0 ]; then sql="LONGCHAR LOCALIZABLE"; else sql="CHAR($width) LOCALIZABLE"; fi ;;
    i|I) case $width in 2) sql=SHORT ;; 4) sql=LONG ;; *) die "unsupported column type $type" ;; esac ;;
    v|V) sql=OBJECT ;;
    *) die "unsupported column type $type" ;;
  esac
  [[ $letter == [a-z] ]] && sql="$sql NOT NULL"
  printf '%s' "$sql"
}

# CREATE TABLE for the schema last read by read_idt.
create_table_sql() {
  local i sql="CREATE TABLE \`$idt_table\` ("
  for i in "${!idt_columns[@]}"; do
    [ "$i" -gt 0 ] && sql+=", "
    sql+="\`${idt_columns[$i]}\` $(sql_column_type "${idt_types[$i]}")"
  done
  sql+=" PRIMARY KEY "
  for i in "${!idt_keys[@]}"; do
    [ "$i" -gt 0 ] && sql+=", "
    sql+="\`${idt_keys[$i]}\`"
  done
  printf '%s)' "$sql"
}

# INSERT for one row (the array `fields`) of the table last read by read_idt. Null fields are left
# out of the statement, which is how MSI SQL writes a null; where says which row, for messages.
insert_sql() {
  local where=$1 i value type names="" values=""
  [ ${#fields[@]} -eq ${#idt_columns[@]} ] ||
    die "$where: ${#fields[@]} fields, ${#idt_columns[@]} expected"
  for i in "${!idt_columns[@]}"; do
    value=${fields[$i]}
    type=${idt_types[$i]}
    value=${value//$'\x10'/$'\t'}
    value=${value//$'\x11'/$'\r'}
    value=${value//$'\x19'/$'\n'}
    if [ -z "$value" ]; then
      [[ ${type:0:1} == [a-z] ]] && die "$where: ${idt_columns[$i]} must not be empty"
      [[ " ${idt_keys[*]} " == *" ${idt_columns[$i]} "* ]] &&
        die "$where: ${idt_columns[$i]} is part of the primary key and must not be empty"
      continue
    fi
    case ${type:0:1} in
      i|I)
        [[ $value =~ ^-?[0-9]+$ ]] || die "$where: ${idt_columns[$i]} is not a number: $value"
        local digits=${value#-} limit=2147483647
        digits=${digits#"${digits%%[!0]*}"}
        [ "${type:1}" = 2 ] && limit=32767
        [ ${#digits} -le 10 ] && [ $((10#${digits:-0})) -le "$limit" ] ||
          die "$where: ${idt_columns[$i]} is out of range: $value"
        value=${value%%[0-9]*}$((10#${digits:-0})) ;;
      *)
        [[ $value == *"'"* ]] &&
          die "$where: ${idt_columns[$i]} holds a single quote, which MSI SQL cannot carry" \
              "(define a property that holds it and write [THAT_PROPERTY] in a pattern)"
        value="'$value'" ;;
    esac
    names+="${names:+, }\`${idt_columns[$i]}\`"
    values+="${values:+, }$value"
  done
  printf 'INSERT INTO `%s` (%s) VALUES (%s)' "$idt_table" "$names" "$values"
}

# ---- the package as it is ---------------------------------------------------------------------

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$package" "$work/package.msi"
msi=$work/package.msi

mapfile -t present_tables < <(msiinfo tables "$msi")
has_table() { local t; for t in "${present_tables[@]}"; do [ "$t" = "$1" ] && return 0; done; return 1; }

# Rows of a table in the package, header lines dropped, as lines of tab-separated fields.
table_rows() { has_table "$1" && msiinfo export "$msi" "$1" | tail -n +4 | tr -d '\r' || true; }

for t in InstallExecuteSequence CustomAction Binary; do
  has_table "$t" || die "$package has no $t table"
done
if table_rows CustomAction | cut -f1 | grep -qx 'QZ_Linemender[A-Za-z]*'; then
  die "$package already holds Linemender's custom actions"
fi

queries=()

# ---- the package's update sets and rules -------------------------------------------------------

declare -A schema_header rule_count=([QZ_LinemendSet]=0 [QZ_Linemend]=0)
for t in QZ_LinemendSet QZ_Linemend; do
  read_idt "$tables_dir/$t.idt"
  schema_header[$t]=$(idt_header)
  has_table "$t" || queries+=("$(create_table_sql)")
done

needs_codepage=0
for file in "${rule_files[@]}"; do
  [ -f "$file" ] || die "no rule file $file"
  read_idt "$file"
  [ -n "$idt_table" ] && [ -n "${schema_header[$idt_table]+set}" ] ||
    die "$file: table $idt_table is not QZ_LinemendSet or QZ_Linemend"
  [ "$(idt_header)" = "${schema_header[$idt_table]}" ] ||
    die "$file: its header lines differ from $tables_dir/$idt_table.idt; copy them from there"
  row=0
  for line in "${idt_rows[@]}"; do
    row=$((row + 1))
    split_tabs "$line"
    queries+=("$(insert_sql "$file, row $row")")
    [[ $line == *[$'\x80'-$'\xff']* ]] && needs_codepage=1
  done
  rule_count[$idt_table]=$((rule_count[$idt_table] + row))
done

# Text beyond ASCII needs a database code page that holds it; a neutral database (code page 0)
# is given one first, since msibuild fails on such text otherwise.
if [ "$needs_codepage" = 1 ]; then
  current=$(msiinfo export "$msi" _ForceCodepage | sed -n '3p' | cut -f1 | tr -d '\r')
  if [ "${current:-0}" = 0 ]; then
    printf '\r\n\r\n%s\t_ForceCodepage\r\n' "$codepage" > "$work/_ForceCodepage.idt"
    msibuild "$msi" -i "$work/_ForceCodepage.idt" || die "could not set the code page $codepage"
  fi
fi

# ---- the DLL, its actions, their place and their messages --------------------------------------

read_idt "$tables_dir/Binary.idt"
queries+=("INSERT INTO \`Binary\` (\`Name\`) VALUES ('$binary_name')")

read_idt "$tables_dir/CustomAction.idt"
for line in "${idt_rows[@]}"; do
  split_tabs "$line"
  queries+=("$(insert_sql "$tables_dir/CustomAction.idt")")
done

# The deferred actions receive rule text formatted with the package's properties, secrets
# included. The installer keeps their CustomActionData out of the log for the hide-target bit
# (0x2000) of their Type, and the action-named properties it is set from only when
# MsiHiddenProperties lists them: so every action the kit hides is appended to that list, after
# what the package lists there.
hidden_actions=()
for line in "${idt_rows[@]}"; do
  split_tabs "$line"
  (( fields[1] & 0x2000 )) && hidden_actions+=("${fields[0]}")
done

# Whether the ;-separated list $2 names $1 (blanks around a name are no part of it).
lists_name() {
  local piece pieces
  IFS=';' read -ra pieces <<<"$2"
  for piece in "${pieces[@]}"; do
    piece=${piece#"${piece%%[![:blank:]]*}"}
    piece=${piece%"${piece##*[![:blank:]]}"}
    [ "$piece" = "$1" ] && return 0
  done
  return 1
}

has_table Property || die "$package has no Property table"
hidden_row=$(table_rows Property | awk -F'\t' '$1 == "MsiHiddenProperties"')
hidden_listed=${hidden_row#*$'\t'}
hidden_value=$hidden_listed
for action in "${hidden_actions[@]}"; do
  lists_name "$action" "$hidden_value" && continue
  [ -z "$hidden_value" ] || [[ $hidden_value == *';' ]] || hidden_value+=';'
  hidden_value+=$action
done
[[ $hidden_value == *"'"* ]] && die "MsiHiddenProperties holds a single quote, which MSI SQL cannot carry"
if [ -z "$hidden_row" ]; then
  queries+=("INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('MsiHiddenProperties', '$hidden_value')")
elif [ "$hidden_value" != "$hidden_listed" ]; then
  queries+=("UPDATE \`Property\` SET \`Value\` = '$hidden_value' WHERE \`Property\` = 'MsiHiddenProperties'")
fi

# After the files are in place (InstallFiles and the actions that place files after it) and
# before InstallFinalize; the deferred actions it schedules run at this point of the script. A
# package without files has no InstallFiles: its standard place, 4000, stands in for it.
declare -A used_sequence=()
install_files="" install_initialize="" install_finalize="" last_file_action=0
while IFS=$'\t' read -r action seq; do
  [[ $seq =~ ^-?[0-9]+$ ]] || continue
  used_sequence[$seq]=1
  case $action in
    InstallFiles) install_files=$seq ;;
    InstallInitialize) install_initialize=$seq ;;
    InstallFinalize) install_finalize=$seq ;;
  esac
  case $action in
    InstallFiles|PatchFiles|DuplicateFiles) [ "$seq" -gt "$last_file_action" ] && last_file_action=$seq ;;
  esac
done < <(table_rows InstallExecuteSequence | awk -F'\t' '{ print $1 "\t" $3 }')
[ -n "$install_initialize" ] && [ -n "$install_finalize" ] ||
  die "$package lacks InstallInitialize or InstallFinalize in InstallExecuteSequence"
if [ -z "$install_files" ]; then
  install_files=4000
  [ "$last_file_action" -gt "$install_files" ] || last_file_action=$install_files
  [ "$install_files" -gt "$install_initialize" ] && [ "$install_files" -lt "$install_finalize" ] ||
    die "$package has no InstallFiles, and 4000 is not between InstallInitialize and InstallFinalize"
fi
if [ -n "$sequence" ]; then
  [ "$sequence" -gt "$install_files" ] && [ "$sequence" -lt "$install_finalize" ] ||
    die "--sequence $sequence is not between InstallFiles ($install_files) and InstallFinalize ($install_finalize)"
  [ -z "${used_sequence[$sequence]+used}" ] || die "--sequence $sequence is taken"
else
  sequence=$((last_file_action + 1))
  while [ -n "${used_sequence[$sequence]+used}" ]; do sequence=$((sequence + 1)); done
  [ "$sequence" -lt "$install_finalize" ] || die "no free sequence number before InstallFinalize"
fi
queries+=("INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('QZ_LinemenderInstall', $sequence)")

# The package's own text for a number wins over the kit's.
if ! has_table Error; then
  read_idt "$tables_dir/Error.idt"
  queries+=("$(create_table_sql)")
fi
mapfile -t present_errors < <(table_rows Error | cut -f1)
read_idt "$tables_dir/Error.idt"
for line in "${idt_rows[@]}"; do
  split_tabs "$line"
  if printf '%s\n' "${present_errors[@]}" | grep -qx "${fields[0]}"; then
    echo "add-linemender: keeping the package's own text of error ${fields[0]}" >&2
    continue
  fi
  queries+=("$(insert_sql "$tables_dir/Error.idt")")
done

# The progress dialog's text while the configuration runs: its description, and the template its
# action data (the path of each file examined) is shown with. The package's own row wins.
if ! has_table ActionText; then
  read_idt "$tables_dir/ActionText.idt"
  queries+=("$(create_table_sql)")
fi
mapfile -t present_texts < <(table_rows ActionText | cut -f1)
read_idt "$tables_dir/ActionText.idt"
for line in "${idt_rows[@]}"; do
  split_tabs "$line"
  if printf '%s\n' "${present_texts[@]}" | grep -qx "${fields[0]}"; then
    echo "add-linemender: keeping the package's own action text of ${fields[0]}" >&2
    continue
  fi
  queries+=("$(insert_sql "$tables_dir/ActionText.idt")")
done

# ---- write, check, replace ---------------------------------------------------------------------

args=()
for q in "${queries[@]}"; do args+=(-q "$q"); done
msibuild "$msi" "${args[@]}" -a "Binary.$binary_name" "$dll" || die "msibuild failed on $package"

actions=$(table_rows CustomAction | awk -F'\t' '$1 ~ /^QZ_Linemender/ { print $1 "\t" $2 "\t" $3 "\t" $4 }' | sort)
expected=$(tail -n +4 "$tables_dir/CustomAction.idt" | tr -d '\r' | sort)
[ "$actions" = "$expected" ] || die "the custom actions did not arrive as written"
msiinfo streams "$msi" | grep -qx "Binary.$binary_name" || die "the DLL did not arrive in the package"
[ "$(table_rows Property | awk -F'\t' '$1 == "MsiHiddenProperties" { print $2 }')" = "$hidden_value" ] ||
  die "MsiHiddenProperties did not arrive as written"
# (The table may be new, which the list of tables read at the start does not know.)
msiinfo export "$msi" ActionText 2>/dev/null | tail -n +4 | cut -f1 | grep -qx QZ_LinemenderConfig ||
  die "the action text did not arrive"

mv "$msi" "$package"
echo "add-linemender: $package: Linemender added (QZ_LinemenderInstall at $sequence)," \
     "${rule_count[QZ_LinemendSet]} update sets, ${rule_count[QZ_Linemend]} rules"
