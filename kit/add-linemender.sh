#!/usr/bin/env bash
# Adds Linemender to an existing Windows Installer package: the DLL as a Binary row, its four
# custom actions, the immediate action's place in InstallExecuteSequence, the Error rows of its
# messages, the ActionText row of its configuration action, the names of its deferred actions in
# MsiHiddenProperties, the tables QZ_LinemendSet and QZ_Linemend, and the package's own update
# sets and rules. With --update, on a package it changed before, it replaces the DLL and the rows
# of each of the two tables a rule file is given for, and leaves everything else as it is.
#
#   add-linemender.sh [--update] [--sequence N] [--codepage N] PACKAGE.msi Linemender.dll [RULES.idt ...]
#
# RULES.idt are text archive (IDT) files of QZ_LinemendSet and QZ_Linemend: three header lines
# (column names, column types, the table's name and its key columns) as in kit/tables/<table>.idt,
# the columns in any order (as `msiinfo export` writes them, key columns first), then one row per
# line, fields separated by tabs. Inside a field the control characters 0x10, 0x11 and 0x19 stand
# for tab, carriage return and line feed; an empty field is null. The package is changed only when
# every step succeeded.
#
# msibuild's IDT import cannot load a table with two primary-key columns, nor a table the package
# already holds (every package made by wixl holds Binary, CustomAction and Error), so everything
# goes in by SQL: names backquoted (Order is a keyword), strings in single quotes, which is why a
# value cannot hold a single quote. Its DELETE skips rows, so a table whose rows are replaced is
# dropped and made again.
set -euo pipefail
export LC_ALL=C

kit_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tables_dir=$kit_dir/tables
binary_name=QZ_Linemender
entry_points=(OnLinemenderInstall TestLinemendDataReader OnLinemenderConfig OnLinemenderRollback OnLinemenderCommit)
synopsis=$(sed -n 's/^#   \(add-linemender.sh .*\)/\1/p' "${BASH_SOURCE[0]}")

die() { echo "add-linemender: $*" >&2; exit 1; }
warn() { echo "add-linemender: warning: $*" >&2; }
usage() { echo "usage: $synopsis" >&2; exit 2; }

# "a, b and c"
listing() {
  local out="" i
  for ((i = 1; i <= $#; i++)); do
    if [ "$i" -gt 1 ]; then if [ "$i" -eq $# ]; then out+=" and "; else out+=", "; fi; fi
    out+=${!i}
  done
  printf '%s' "$out"
}

update=0
sequence=""
codepage=65001
while [ $# -gt 0 ]; do
  case $1 in
    --update) update=1; shift ;;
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
command -v python3 >/dev/null || die "python3 is missing; it reads the DLL's headers"
[[ $sequence =~ ^[0-9]*$ ]] || die "--sequence takes a number"
[[ $codepage =~ ^[0-9]+$ ]] || die "--codepage takes a number"
[ "$update" = 0 ] || [ -z "$sequence" ] || die "--sequence places the actions when they are added; --update keeps their place"

# ---- the arguments: each file what its place says ----------------------------------------------

# What a file is, from its first bytes: msi (a compound file, as every package is), pe (an MZ
# executable), idt (text whose second line is column types) or other.
file_kind() {
  case $(head -c 8 "$1" | od -An -tx1 | tr -d ' \n') in
    d0cf11e0a1b11ae1) echo msi ;;
    4d5a*) echo pe ;;
    *) if sed -n '2{s/\r$//;p;q}' "$1" | grep -Eq '^[sSlLiIvV][0-9]+(	[sSlLiIvV][0-9]+)*$'; then
         echo idt
       else
         echo other
       fi ;;
  esac
}

kind_text() {
  case $1 in
    msi) echo "a Windows Installer package" ;;
    pe) echo "a Windows binary" ;;
    idt) echo "a table file" ;;
  esac
}

# misplaced FILE KIND PLACE: a file of one kind given in the place of another.
misplaced() { die "$1 is $(kind_text "$2") where $3 (usage: $synopsis)"; }

[ -e "$package" ] || die "no package file $package"
[ -f "$package" ] || die "$package is not a file"
kind=$(file_kind "$package")
case $kind in
  msi) ;;
  other) die "$package is not a Windows Installer package" ;;
  *) misplaced "$package" "$kind" "the package belongs: the package comes first" ;;
esac
[ -e "$dll" ] || die "no DLL file $dll"
[ -f "$dll" ] || die "$dll is not a file"
kind=$(file_kind "$dll")
case $kind in
  pe) ;;
  other) die "$dll is not a Windows DLL (usage: $synopsis)" ;;
  *) misplaced "$dll" "$kind" "Linemender.dll belongs: the DLL comes second" ;;
esac
for file in "${rule_files[@]}"; do
  [ -f "$file" ] || die "no rule file $file"
  kind=$(file_kind "$file")
  case $kind in
    msi|pe) misplaced "$file" "$kind" "a rule file belongs: rule files come after the DLL" ;;
  esac
done

# The DLL is Linemender's: a 32-bit (i386, PE32) DLL that exports the five entry points. Debug
# sections would go into the package with it, for nothing.
check_dll() {
  local facts missing=() entry debug_bytes
  facts=$(python3 "$kit_dir/read-pe.py" "$dll") || die "could not read $dll"
  grep -q '^machine ' <<<"$facts" || die "$dll is not a Windows DLL"
  grep -qx 'machine 014c' <<<"$facts" && grep -qx 'magic 010b' <<<"$facts" ||
    die "$dll is not a 32-bit (i386) Windows DLL; Linemender.dll is"
  grep -qx 'dll yes' <<<"$facts" || die "$dll is a Windows program, not a DLL"
  for entry in "${entry_points[@]}"; do
    grep -qx "export $entry" <<<"$facts" || missing+=("$entry")
  done
  [ ${#missing[@]} -eq 0 ] || die "$dll does not export $(listing "${missing[@]}"): it is not Linemender.dll"
  debug_bytes=$(awk '$1 == "debug" { n += $3 } END { print n + 0 }' <<<"$facts")
  [ "$debug_bytes" = 0 ] ||
    warn "$dll still carries $(awk -v n="$debug_bytes" 'BEGIN { printf "%.1f", n / 1048576 }') MB of" \
         "debug sections, which go into the package with it; the build's and the bundle's" \
         "Linemender.dll are stripped (i686-w64-mingw32-strip --strip-debug strips one)"
}
check_dll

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

# Reads an IDT file into idt_columns, idt_types, idt_table, idt_keys, idt_rows (raw lines) and
# idt_lines (the line number of each row).
read_idt() {
  local file=$1 line n=0
  idt_columns=() idt_types=() idt_table="" idt_keys=() idt_rows=() idt_lines=()
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    n=$((n + 1))
    case $n in
      1) split_tabs "$line"; idt_columns=("${fields[@]}") ;;
      2) split_tabs "$line"; idt_types=("${fields[@]}") ;;
      3) split_tabs "$line"; idt_table=${fields[0]}; idt_keys=("${fields[@]:1}") ;;
      *) [ -n "$line" ] && { idt_rows+=("$line"); idt_lines+=("$n"); } ;;
    esac
  done < "$file"
  [ "$n" -ge 3 ] || die "$file: not a table file (three header lines expected)"
}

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

# The INSERT, into `sql`, of one row (the array `fields`, in the order of the columns last read
# by read_idt), and into `row_key` the row's key values as the table compares them. Null fields
# are left out of the statement, which is how MSI SQL writes a null; where says which row.
insert_sql() {
  local where=$1 i value type names="" values=""
  [ ${#fields[@]} -eq ${#idt_columns[@]} ] ||
    die "$where: ${#fields[@]} fields, ${#idt_columns[@]} expected"
  local -A key_value=()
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
        value=${value%%[0-9]*}$((10#${digits:-0}))
        [ "$value" = -0 ] && value=0 ;;
      *)
        [[ $value == *"'"* ]] &&
          die "$where: ${idt_columns[$i]} holds a single quote, which MSI SQL cannot carry" \
              "(define a property that holds it and write [THAT_PROPERTY] in a pattern)"
        value="'$value'" ;;
    esac
    key_value[${idt_columns[$i]}]=$value
    names+="${names:+, }\`${idt_columns[$i]}\`"
    values+="${values:+, }$value"
  done
  sql=$(printf 'INSERT INTO `%s` (%s) VALUES (%s)' "$idt_table" "$names" "$values")
  row_key=""
  for i in "${idt_keys[@]}"; do row_key+="${row_key:+, }$i ${key_value[$i]}"; done
}

# ---- the package as it is ---------------------------------------------------------------------

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$package" "$work/package.msi"
msi=$work/package.msi

msiinfo tables "$msi" > "$work/tables.txt" 2> "$work/msiinfo.txt" ||
  die "$package is not a Windows Installer package (msiinfo cannot read it)"
mapfile -t present_tables < "$work/tables.txt"
has_table() { local t; for t in "${present_tables[@]}"; do [ "$t" = "$1" ] && return 0; done; return 1; }

# Rows of a table in the package, header lines dropped, as lines of tab-separated fields.
table_rows() { has_table "$1" && msiinfo export "$msi" "$1" 2>> "$work/msiinfo.txt" | tail -n +4 | tr -d '\r' || true; }

for t in InstallExecuteSequence CustomAction Binary; do
  has_table "$t" || die "$package has no $t table"
done
holds_linemender=0
table_rows CustomAction | cut -f1 | grep -qx 'QZ_Linemender[A-Za-z]*' && holds_linemender=1
if [ "$update" = 0 ] && [ "$holds_linemender" = 1 ]; then
  die "$package already holds Linemender's custom actions; --update replaces its DLL and rules"
fi
if [ "$update" = 1 ]; then
  [ "$holds_linemender" = 1 ] || die "$package holds no Linemender to update; without --update the kit adds it"
  table_rows Binary | cut -f1 | grep -qx "$binary_name" ||
    die "$package holds Linemender's custom actions but no Binary row $binary_name"
fi

table_queries=()
rule_queries=()
queries=()

# ---- the package's update sets and rules -------------------------------------------------------

# check_header FILE: the header last read by read_idt into file_columns, file_types and file_keys
# against the kit's schema of that table (idt_*), by column name; fills column_at (name: field).
check_header() {
  local file=$1 i name expected
  expected="expected $(listing "${idt_columns[@]}"), in any order"
  column_at=()
  for i in "${!file_columns[@]}"; do
    name=${file_columns[$i]}
    [[ " ${idt_columns[*]} " == *" $name "* ]] ||
      die "$file: line 1 (the column names) names '$name', which $idt_table has not; $expected"
    [ -z "${column_at[$name]+set}" ] || die "$file: line 1 (the column names) names $name twice; $expected"
    column_at[$name]=$i
  done
  for name in "${idt_columns[@]}"; do
    [ -n "${column_at[$name]+set}" ] || die "$file: line 1 (the column names) lacks $name; $expected"
  done
  [ ${#file_types[@]} -eq ${#file_columns[@]} ] ||
    die "$file: line 2 (the column types) holds ${#file_types[@]} types for ${#file_columns[@]} columns"
  for i in "${!idt_columns[@]}"; do
    name=${idt_columns[$i]}
    [ "${file_types[${column_at[$name]}]}" = "${idt_types[$i]}" ] ||
      die "$file: line 2 (the column types) gives $name the type '${file_types[${column_at[$name]}]}'; expected ${idt_types[$i]}"
  done
  [ "$(printf '%s\n' "${file_keys[@]}" | sort)" = "$(printf '%s\n' "${idt_keys[@]}" | sort)" ] ||
    die "$file: line 3 (the table and its key columns) gives $idt_table the key '${file_keys[*]}';" \
        "expected $(listing "${idt_keys[@]}")"
}

# A key value for a one-line message: tabs and line breaks shown as escapes.
shown() { local v=$1; v=${v//$'\t'/\\t}; v=${v//$'\r'/\\r}; printf '%s' "${v//$'\n'/\\n}"; }

declare -A column_at=() first_row_of=() rule_count=([QZ_LinemendSet]=0 [QZ_Linemend]=0) given=()
needs_codepage=0

# Queues the INSERT of every row of a rule file, its fields taken by column name.
load_rule_file() {
  local file=$1 table i name line ordered where slot
  read_idt "$file"
  table=$idt_table
  file_columns=("${idt_columns[@]}") file_types=("${idt_types[@]}") file_keys=("${idt_keys[@]}")
  file_rows=("${idt_rows[@]}") file_lines=("${idt_lines[@]}")
  case $table in
    QZ_LinemendSet|QZ_Linemend) ;;
    *) die "$file: line 3 (the table and its key columns) names the table '$table';" \
           "expected QZ_LinemendSet or QZ_Linemend" ;;
  esac
  read_idt "$tables_dir/$table.idt"
  check_header "$file"
  for i in "${!file_rows[@]}"; do
    line=${file_rows[$i]}
    where="$file, line ${file_lines[$i]}"
    split_tabs "$line"
    [ ${#fields[@]} -eq ${#file_columns[@]} ] || die "$where: ${#fields[@]} fields, ${#file_columns[@]} expected"
    ordered=()
    for name in "${idt_columns[@]}"; do ordered+=("${fields[${column_at[$name]}]}"); done
    fields=("${ordered[@]}")
    insert_sql "$where"
    slot="$table $row_key"
    [ -z "${first_row_of[$slot]+set}" ] ||
      die "$where: the same $(shown "$row_key") as ${first_row_of[$slot]}; $table holds one row per key"
    first_row_of[$slot]=$where
    rule_queries+=("$sql")
    [[ $line == *[$'\x80'-$'\xff']* ]] && needs_codepage=1
  done
  rule_count[$table]=$((rule_count[$table] + ${#file_rows[@]}))
  given[$table]=1
}

# Seeds first_row_of with the keys of the rows the package's own TABLE holds (a table made before,
# without the kit), so that a rule row with one of their keys is refused by name: msibuild would
# only fail its INSERT.
seed_own_keys() {
  local table=$1 i name line own_columns own_rows
  local -A own_at=()
  msiinfo export "$msi" "$table" > "$work/own.idt" 2>> "$work/msiinfo.txt" || return 0
  read_idt "$work/own.idt"
  own_columns=("${idt_columns[@]}") own_rows=("${idt_rows[@]}")
  for i in "${!own_columns[@]}"; do own_at[${own_columns[$i]}]=$i; done
  read_idt "$tables_dir/$table.idt"
  for name in "${idt_columns[@]}"; do [ -n "${own_at[$name]+set}" ] || return 0; done
  for line in "${own_rows[@]}"; do
    split_tabs "$line"
    local ordered=()
    for name in "${idt_columns[@]}"; do ordered+=("${fields[${own_at[$name]}]}"); done
    fields=("${ordered[@]}")
    insert_sql "$package, its own $table"
    first_row_of["$table $row_key"]="a row $(basename "$package") holds in its own $table"
  done
}

if [ "$update" = 0 ]; then
  for t in QZ_LinemendSet QZ_Linemend; do if has_table "$t"; then seed_own_keys "$t"; fi; done
fi
for file in "${rule_files[@]}"; do load_rule_file "$file"; done

# Adding, each table is made unless the package has it; updating, a table a rule file is given for
# is made again, and one no file is given for keeps its rows.
for t in QZ_LinemendSet QZ_Linemend; do
  read_idt "$tables_dir/$t.idt"
  if [ "$update" = 1 ]; then
    [ -n "${given[$t]+set}" ] || continue
    has_table "$t" && table_queries+=("DROP TABLE \`$t\`")
    table_queries+=("$(create_table_sql)")
  elif ! has_table "$t"; then
    table_queries+=("$(create_table_sql)")
  fi
done

# Text beyond ASCII needs a database code page that holds it; a neutral database (code page 0)
# is given one first, since msibuild fails on such text otherwise.
if [ "$needs_codepage" = 1 ]; then
  current=$(msiinfo export "$msi" _ForceCodepage 2>> "$work/msiinfo.txt" | sed -n '3p' | cut -f1 | tr -d '\r')
  if [ "${current:-0}" = 0 ]; then
    printf '\r\n\r\n%s\t_ForceCodepage\r\n' "$codepage" > "$work/_ForceCodepage.idt"
    msibuild "$msi" -i "$work/_ForceCodepage.idt" > "$work/msibuild.txt" 2>&1 ||
      die "could not set the code page $codepage of $package"
  fi
fi

# ---- the DLL's row, its actions, their place and their messages (when adding) -------------------

queue_actions() {
  read_idt "$tables_dir/Binary.idt"
  queries+=("INSERT INTO \`Binary\` (\`Name\`) VALUES ('$binary_name')")
  read_idt "$tables_dir/CustomAction.idt"
  for line in "${idt_rows[@]}"; do
    split_tabs "$line"
    insert_sql "$tables_dir/CustomAction.idt"
    queries+=("$sql")
  done
}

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

# The deferred actions receive rule text formatted with the package's properties, secrets
# included. The installer keeps their CustomActionData out of the log for the hide-target bit
# (0x2000) of their Type, and the action-named properties it is set from only when
# MsiHiddenProperties lists them: so every action the kit hides is appended to that list, after
# what the package lists there.
queue_hidden_properties() {
  local hidden_actions=() hidden_row hidden_listed action
  read_idt "$tables_dir/CustomAction.idt"
  for line in "${idt_rows[@]}"; do
    split_tabs "$line"
    (( fields[1] & 0x2000 )) && hidden_actions+=("${fields[0]}")
  done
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
}

# After the files are in place (InstallFiles and the actions that place files after it) and
# before InstallFinalize; the deferred actions it schedules run at this point of the script. A
# package without files has no InstallFiles: its standard place, 4000, stands in for it.
queue_sequence() {
  local -A used_sequence=()
  local install_files="" install_initialize="" install_finalize="" last_file_action=0 action seq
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
}

# queue_kit_rows TABLE WHAT: the kit's rows of a table of texts; the package's own row for a key
# wins, and WHAT names such a row in the note that says so.
queue_kit_rows() {
  local table=$1 what=$2 present
  read_idt "$tables_dir/$table.idt"
  has_table "$table" || queries+=("$(create_table_sql)")
  present=$(table_rows "$table" | cut -f1)
  for line in "${idt_rows[@]}"; do
    split_tabs "$line"
    if grep -qxF -- "${fields[0]}" <<<"$present"; then
      echo "add-linemender: keeping the package's own $what ${fields[0]}" >&2
      continue
    fi
    insert_sql "$tables_dir/$table.idt"
    queries+=("$sql")
  done
}

if [ "$update" = 0 ]; then
  queue_actions
  queue_hidden_properties
  queue_sequence
  queue_kit_rows Error "text of error"
  # The progress dialog's text while the configuration runs: its description, and the template
  # its action data (the path of each file examined) is shown with.
  queue_kit_rows ActionText "action text of"
fi

# ---- write, check, replace ---------------------------------------------------------------------

args=()
for q in "${table_queries[@]}" "${rule_queries[@]}" "${queries[@]}"; do args+=(-q "$q"); done
if ! msibuild "$msi" "${args[@]}" -a "Binary.$binary_name" "$dll" > "$work/msibuild.txt" 2>&1; then
  reason=$(grep -v -e '^Usage:' -e '^Options:' -e '^  ' -e '^$' -e '^Existing tables' -e '^will be created' \
                   -e 'CRITICAL' "$work/msibuild.txt" | head -n 1 || true)
  die "msibuild could not write into $package (${reason:-no reason given}); the package is unchanged"
fi

# Rows of a table as written (it may be new, which the list of tables read at the start does not know).
written_rows() { msiinfo export "$msi" "$1" 2>> "$work/msiinfo.txt" | tail -n +4 | tr -d '\r' || true; }
msiinfo extract "$msi" "Binary.$binary_name" > "$work/carried.dll" 2>> "$work/msiinfo.txt" &&
  cmp -s "$work/carried.dll" "$dll" || die "the DLL did not arrive in the package"
if [ "$update" = 0 ]; then
  actions=$(written_rows CustomAction | awk -F'\t' '$1 ~ /^QZ_Linemender/ { print $1 "\t" $2 "\t" $3 "\t" $4 }' | sort)
  expected=$(tail -n +4 "$tables_dir/CustomAction.idt" | tr -d '\r' | sort)
  [ "$actions" = "$expected" ] || die "the custom actions did not arrive as written"
  [ "$(written_rows Property | awk -F'\t' '$1 == "MsiHiddenProperties" { print $2 }')" = "$hidden_value" ] ||
    die "MsiHiddenProperties did not arrive as written"
  written_rows ActionText | cut -f1 | grep -qx QZ_LinemenderConfig || die "the action text did not arrive"
fi

# Into place in one step: a copy beside the package, renamed over it.
staged=$(mktemp "$(dirname "$package")/.$(basename "$package").XXXXXX" 2>/dev/null) ||
  die "cannot write beside $package; the package is unchanged"
trap 'rm -rf "$work" "$staged"' EXIT
cp "$msi" "$staged"
chmod --reference="$package" "$staged" 2>/dev/null || true
mv -f "$staged" "$package"

if [ "$update" = 0 ]; then
  echo "add-linemender: $package: Linemender added (QZ_LinemenderInstall at $sequence)," \
       "${rule_count[QZ_LinemendSet]} update sets, ${rule_count[QZ_Linemend]} rules"
else
  replaced() { if [ -n "${given[$1]+set}" ]; then echo "${rule_count[$1]} $2"; else echo "$2 kept"; fi; }
  echo "add-linemender: $package: Linemender updated: the DLL replaced," \
       "$(replaced QZ_LinemendSet "update sets"), $(replaced QZ_Linemend rules)"
fi
