#!/usr/bin/env bash
# The whole job under Wine, measured side by side in one run: the real DLL in a real installation
# that edits N .ini files of 16 KB in a C:\ folder (port=80 becomes port=8080), against the same
# package without Linemender and against the same package whose installer's own IniFile table
# makes that edit (and no Linemender), all installed by the same `wine msiexec`, by default over
# ten folders. Each copy of the tree is synced before its installation is timed, the packages take
# turns in a rotated order, and the ratio is paired within each repetition. Printed: medians of the
# installation times, the time Linemender adds and the time IniFile adds (each over the bare
# package), per file, and the median of the paired ratios; the edited files must equal IniFile's.
# In one folder of 100, 1,000 and 5,000 files (--one-folder SIZES, "" for none), what Linemender
# adds per edited file, what Wine takes to create one new name there (a probe that does only
# that, as each backup is a new name beside its file), and the rest. With --big MB[,MB...], one file of each
# size is edited by the DLL, and the peak memory of the largest process of the installation is
# printed against the same installation on a 16 KB file; --big-rule regex makes that edit with a
# regular expression (timeout=(\d+) -> timeout=6$1, one match in 16 KB) instead, and
# --big-rule regex-dense with one on almost every line (key(\d+)= -> k$1=).
#
#   bench/wine-bench.sh [--runs N] [--files N] [--folders N] [--big MB[,MB...]] [--build DIR]
#                       [--rule-runs N] [--before DLL] [--rules-only] [--big-rule literal|regex|regex-dense]
#                       [--one-folder N,N...] [--one-folder-runs N] [--no-rules] [--no-calls]
#
# Many rules: the immediate action alone, timed between two test actions placed right before and
# right after it, in packages of 200 rules in 20 sets, 200 rules in 200 sets and 2,000 rules in
# 200 sets (literal rules, the sets sharing one folder and component), against the same package
# with one rule in one set; printed: the medians of what the rules add. With --before DLL, an
# older DLL's packages are timed in the same runs, interleaved, and the ratios printed. With
# --rules-only, only this part runs; with --no-rules, it does not run.
#
# Then, unless --no-calls, what each Windows call of one edited file costs under Wine: a probe
# (bench/wine/CallProbe.cpp) makes the DLL's calls for an edited file and its commit on as many
# files in as many folders, each call timed by itself, and prints microseconds per call and per file.
#
# With --before DLL the job is also installed by a package built with that DLL, taking its turn in
# the same rotation, and printed beside the current one: what each adds, its paired ratio to
# IniFile, and the paired ratio of the two (now/before).
#
# With --folders N (10 unless told) the files are spread over N folders below the C:\ folder (the
# set searches its subfolders, IniFile names each folder), so no folder holds them all.
#
# Needs the windows build (the DLL and the suite's helpers) and the host build (the peak-memory
# helper); `make bench-wine` builds both first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

runs=9
files=1000
folders=10
one_folder=100,1000,5000
one_folder_runs=3
big_mb=""
big_rule=literal
build=$root/build
unedited_mark='timeout=30'  # what the big file holds until its rule has run
rule_runs=5
before_dll=""
rules_only=0
no_rules=0
no_calls=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --folders) folders=$2; shift 2 ;;
    --one-folder) one_folder=$2; shift 2 ;;
    --one-folder-runs) one_folder_runs=$2; shift 2 ;;
    --big) big_mb=$2; shift 2 ;;
    --big-rule) big_rule=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --rule-runs) rule_runs=$2; shift 2 ;;
    --rules-only) rules_only=1; shift ;;
    --no-rules) no_rules=1; shift ;;
    --no-calls) no_calls=1; shift ;;
    --before) before_dll=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    *) grep -m1 '^#   bench/' "$0" | sed 's/^#   /usage: /' >&2; exit 2 ;;
  esac
done

bench_dir=$build/windows/bench-wine
export WINEPREFIX=$bench_dir/prefix WINE_SUITE_WORK=$bench_dir/work
export LINEMENDER_DLL=$build/windows/Linemender.dll
export LINEMENDER_KIT=$root/kit/add-linemender.sh
export QZ_TEST_ACTIONS_DLL=$build/windows/tests/wine/QZTestActions.dll
export QZ_DEBUG_ATOM_EXE=$build/windows/tests/wine/qz_debug_atom.exe
export QZ_HOLD_FILE_EXE=$build/windows/tests/wine/qz_hold_file.exe
export QZ_SHORT_PATH_EXE=$build/windows/tests/wine/qz_short_path.exe
NAME_PROBE_EXE=$build/windows/bench/wine/linemender_name_probe.exe
CALL_PROBE_EXE=$build/windows/bench/wine/linemender_call_probe.exe
peak_of_tree=$build/host/bench/linemender_peak_of_tree
source "$root/tests/wine/lib.sh"
for f in "$LINEMENDER_DLL" "$peak_of_tree" "$NAME_PROBE_EXE" "$CALL_PROBE_EXE"; do [ -f "$f" ] || die "$f is missing: run make bench-wine"; done

# ---- the prefix: private to the benchmark, its server kept alive across the installations -----

mkdir -p "$WINE_SUITE_WORK"
case_dir=$WINE_SUITE_WORK
# The DLL as it ships: stripped of the debug information the build keeps (scripts/make-dist.sh).
"${STRIP:-i686-w64-mingw32-strip}" --strip-all -o "$WINE_SUITE_WORK/Linemender.dll" "$LINEMENDER_DLL" ||
  die "could not strip $LINEMENDER_DLL"
LINEMENDER_DLL=$WINE_SUITE_WORK/Linemender.dll
if [ -n "$before_dll" ]; then
  "${STRIP:-i686-w64-mingw32-strip}" --strip-all -o "$WINE_SUITE_WORK/Linemender-before.dll" "$before_dll" ||
    die "could not strip $before_dll"
  before_dll=$WINE_SUITE_WORK/Linemender-before.dll
fi
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  wine_quiet wineboot -i || die "wineboot failed: $(tail -5 "$WINE_SUITE_WORK/wine.txt")"
fi
# A server left running (persistent ones never end by themselves) is ended; one from wineboot is
# waited for, since a running server cannot be made persistent.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1 || die "could not start a persistent wine server"
trap 'wineserver -k 2>/dev/null || true' EXIT

# ---- the tree -------------------------------------------------------------------------------

# N configuration files of about 16 KB, each with one [server] section holding port=80 once; the
# lines are those the installer's own .ini writer keeps as they are, so both edits give one result.
make_tree() {
  local dir=$1 count=$2 k
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$folders" -gt 1 ]; then for ((k = 0; k < folders; k++)); do mkdir -p "$dir/d$k"; done; fi
  awk -v dir="$dir" -v count="$count" -v folders="$folders" 'BEGIN {
    srand(20261224)
    split("Enabled Disabled Information Verbose C:\\Program_Files\\Tool\\bin dbserver.example.net", words, " ")
    for (f = 0; f < count; f++) {
      file = dir (folders > 1 ? "/d" (f % folders) : "") "/f" f ".ini"
      size = 0
      for (s = 0; size < 16384; s++) {
        line = sprintf("[section%d]\r\n", s); printf "%s", line > file; size += length(line)
        if (s == 20) {
          line = "host=localhost\r\nport=80\r\ntimeout=30\r\n"; printf "%s", line > file; size += length(line)
        }
        for (k = 0; k < 12; k++) {
          line = sprintf("key%d=%s %d\r\n", k, words[int(rand() * 6) + 1], int(rand() * 100000))
          printf "%s", line > file; size += length(line)
        }
      }
      close(file)
    }
  }'
}

# ---- the packages ---------------------------------------------------------------------------

case_init bench
conf_c_dir="$(wpath conf)\\"
master=$case_dir/master
[ "$rules_only" = 1 ] || make_tree "$master" "$files"
# The tree's first file, the big file's text.
first_file() { if [ "$folders" -gt 1 ]; then printf '%s' "$master/d0/f0.ini"; else printf '%s' "$master/f0.ini"; fi; }

# The same package four times: bare, with Linemender's one rule, with a rule that matches nothing,
# with IniFile rows. ApplyOnInstall, and IncludeSubfolders when the files are spread.
set_options=$([ "$folders" -gt 1 ] && echo 5 || echo 1)
make_packages() {
  new_package bare $'[app]\r\nname=bench\r\n'
  package_property CONFDIR "$conf_c_dir"
  build_bare_package
  bare_msi=$pkg_msi

  new_package linemender $'[app]\r\nname=bench\r\n'
  package_property CONFDIR "$conf_c_dir"
  set_row Conf MainComp '*.ini' '' CONFDIR "$set_options"
  rule_row Conf 'port=80' 'port=8080' 2 1 ''
  build_package
  linemender_msi=$pkg_msi

  # The same package built with the older DLL, when one is given.
  if [ -n "$before_dll" ]; then
    new_package before $'[app]\r\nname=bench\r\n'
    package_property CONFDIR "$conf_c_dir"
    set_row Conf MainComp '*.ini' '' CONFDIR "$set_options"
    rule_row Conf 'port=80' 'port=8080' 2 1 ''
    local saved_dll=$LINEMENDER_DLL
    LINEMENDER_DLL=$before_dll
    build_package
    LINEMENDER_DLL=$saved_dll
    before_msi=$pkg_msi
  fi

  # The same set with a rule that matches nothing: what reading alone costs.
  new_package unmatched $'[app]\r\nname=bench\r\n'
  package_property CONFDIR "$conf_c_dir"
  set_row Conf MainComp '*.ini' '' CONFDIR "$set_options"
  rule_row Conf 'port=81' 'port=8181' 2 1 ''
  build_package
  unmatched_msi=$pkg_msi

  new_package inifile $'[app]\r\nname=bench\r\n'
  package_property CONFDIR "$conf_c_dir"
  local queries=() n k
  for ((k = 0; k < folders; k++)); do
    if [ "$folders" -gt 1 ]; then package_property "CONFDIR$k" "${conf_c_dir}d$k\\"; else package_property CONFDIR0 "$conf_c_dir"; fi
  done
  build_bare_package
  queries+=(-q "CREATE TABLE \`IniFile\` (\`IniFile\` CHAR(72) NOT NULL, \`FileName\` CHAR(255) NOT NULL, \`DirProperty\` CHAR(72), \`Section\` CHAR(96) NOT NULL, \`Key\` CHAR(128) NOT NULL, \`Value\` CHAR(255) NOT NULL, \`Action\` SHORT NOT NULL, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`IniFile\`)")
  for ((n = 0; n < files; n++)); do
    queries+=(-q "INSERT INTO \`IniFile\` (\`IniFile\`, \`FileName\`, \`DirProperty\`, \`Section\`, \`Key\`, \`Value\`, \`Action\`, \`Component_\`) VALUES ('Ini$n', 'f$n.ini', 'CONFDIR$((n % folders))', 'section20', 'port', '8080', 0, 'MainComp')")
  done
  queries+=(-q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteIniValues', 5100)")
  msibuild "$pkg_msi" "${queries[@]}" || die "could not add the IniFile rows"
  inifile_msi=$pkg_msi
}
[ "$rules_only" = 1 ] || make_packages

# ---- the runs -------------------------------------------------------------------------------

# Installs a package on a fresh copy of the tree and removes it again; the installation's time in
# ms is appended to the named array. The copy and the removal are not timed, and the copy is
# synced first, so that no installation pays for writing back the pages of the copy before it.
time_install() {
  local package=$1 into=$2 start end
  rm -rf "$(upath conf)"
  cp -r "$master" "$(upath conf)"
  sync
  # No log: its lines would be timed too, and they differ between the two ways of editing.
  start=$(date +%s%N)
  wine_quiet msiexec /i "$(zpath "$package")" /qn || die "the installation of $(basename "$package") failed"
  end=$(date +%s%N)
  eval "$into+=($(((end - start) / 1000000)))"
  # Linemender's backups are gone after the commit; what is left must be IniFile's result.
  local kind
  for kind in linemender inifile before; do
    [ "$kind" != before ] || [ -n "$before_dll" ] || continue
    if [ "$package" = "$(eval "printf '%s' \"\$${kind}_msi\"")" ]; then
      rm -rf "$case_dir/result-$kind" && cp -r "$(upath conf)" "$case_dir/result-$kind"
    fi
  done
  msi_run /x "$package" "$case_dir/remove.log"
  [ "$msi_status" = 0 ] || die "the removal of $(basename "$package") failed with $msi_status"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The last element of the named array.
last_of() { eval "printf '%s' \"\${$1[-1]}\""; }

run_jobs() {
  local bare=() linemender=() unmatched=() inifile=() before=() copy=() warmup=() ratios=() r k start end
  local before_ratios=() now_before=()
  local order=(bare unmatched linemender inifile)
  [ -z "$before_dll" ] || order+=(before)
  # The first installation in a prefix starts the services; it is not counted.
  time_install "$bare_msi" warmup
  for ((r = 0; r < runs; r++)); do
    # Each repetition starts one installation later in the order, so none always follows another.
    for ((k = 0; k < ${#order[@]}; k++)); do
      local kind=${order[$(((k + r) % ${#order[@]}))]}
      eval "time_install \"\$${kind}_msi\" $kind"
    done
    rm -rf "$case_dir/copy"
    start=$(date +%s%N)
    cp -r "$master" "$case_dir/copy"
    sync
    end=$(date +%s%N)
    copy+=($(((end - start) / 1000000)))
    # The ratio of this repetition's own installations.
    ratios+=($(awk -v b="$(last_of bare)" -v l="$(last_of linemender)" -v i="$(last_of inifile)" \
               'BEGIN { printf "%.3f", i - b < 1 ? 0 : (l - b) / (i - b) }'))
    if [ -n "$before_dll" ]; then
      before_ratios+=($(awk -v b="$(last_of bare)" -v o="$(last_of before)" -v i="$(last_of inifile)" \
                        'BEGIN { printf "%.3f", i - b < 1 ? 0 : (o - b) / (i - b) }'))
      now_before+=($(awk -v b="$(last_of bare)" -v o="$(last_of before)" -v l="$(last_of linemender)" \
                     'BEGIN { printf "%.3f", o - b < 1 ? 0 : (l - b) / (o - b) }'))
    fi
  done
  if ! diff -r "$case_dir/result-linemender" "$case_dir/result-inifile" >/dev/null; then
    die "Linemender's result differs from IniFile's: diff -r $case_dir/result-linemender $case_dir/result-inifile"
  fi
  if [ -n "$before_dll" ] && ! diff -r "$case_dir/result-before" "$case_dir/result-inifile" >/dev/null; then
    die "the older DLL's result differs from IniFile's: diff -r $case_dir/result-before $case_dir/result-inifile"
  fi
  local b l u i c q
  b=$(median "${bare[@]}") l=$(median "${linemender[@]}") i=$(median "${inifile[@]}") c=$(median "${copy[@]}")
  u=$(median "${unmatched[@]}") q=$(median "${ratios[@]}")
  echo "medians of $runs installations by wine msiexec, $files files of 16 KB in $folders C:\\ folder(s), port=80 -> port=8080"
  echo "(synced before each; the ${#order[@]} packages in rotated order; the ratio paired within each repetition)"
  awk -v b="$b" -v l="$l" -v u="$u" -v i="$i" -v c="$c" -v q="$q" -v n="$files" -v all="${ratios[*]}" 'BEGIN {
    ours = l - b; peer = i - b; floor = c < 1 ? 1 : c
    printf "bare package %d ms | with Linemender %d ms | with IniFile %d ms | cp -r of the tree %d ms\n", b, l, i, c
    printf "Linemender adds %d ms (%.3f ms/file, %.1f x cp -r) | IniFile adds %d ms (%.3f ms/file)\n",
           ours, ours / n, ours / floor, peer, peer / n
    printf "Linemender/IniFile, median of the paired ratios %.2f (each: %s)\n", q, all
    printf "a rule that matches nothing adds %d ms (%.3f ms/file)\n", u - b, (u - b) / n
  }'
  if [ -n "$before_dll" ]; then
    awk -v b="$b" -v o="$(median "${before[@]}")" -v n="$files" -v q="$(median "${before_ratios[@]}")" \
        -v all="${before_ratios[*]}" -v nb="$(median "${now_before[@]}")" -v nball="${now_before[*]}" 'BEGIN {
      printf "with the older DLL %d ms: it adds %d ms (%.3f ms/file)\n", o, o - b, (o - b) / n
      printf "older DLL/IniFile, median of the paired ratios %.2f (each: %s)\n", q, all
      printf "now/older DLL, what each adds, median of the paired ratios %.2f (each: %s)\n", nb, nball
    }'
  fi
}

# ---- one folder: the cost that is Wine's ------------------------------------------------------

# For a folder of N files: what Linemender adds per edited file (its package over the bare one,
# paired within each repetition), and what Wine takes to create one new name in that folder (the
# probe creates N names beside the N files, as the backups are made). Printed per size: both, and
# what Linemender adds beyond the new name.
run_one_folder() {
  local sizes=$1 size r saved_master=$master saved_folders=$folders saved_files=$files
  echo "one folder of N files, medians of $one_folder_runs repetitions (synced before each timing)"
  folders=1
  for size in ${sizes//,/ }; do
    files=$size master=$case_dir/master-one-$size
    make_tree "$master" "$size"
    local bare=() linemender=() added=() probe=() us
    for ((r = 0; r < one_folder_runs; r++)); do
      if ((r % 2 == 0)); then
        time_install "$bare_msi" bare; time_install "$linemender_msi" linemender
      else
        time_install "$linemender_msi" linemender; time_install "$bare_msi" bare
      fi
      added+=($(awk -v b="$(last_of bare)" -v l="$(last_of linemender)" -v n="$size" 'BEGIN { printf "%.3f", (l - b) / n }'))
      rm -rf "$(upath conf)"
      cp -r "$master" "$(upath conf)"
      sync
      us=$(wine "$NAME_PROBE_EXE" "$(wpath conf)" "$size" </dev/null 2>>"$case_dir/wine.txt") ||
        die "the name probe failed in a folder of $size files"
      probe+=($(awk -v us="$us" 'BEGIN { printf "%.3f", us / 1000 }'))
    done
    awk -v n="$size" -v a="$(median "${added[@]}")" -v p="$(median "${probe[@]}")" 'BEGIN {
      printf "%5d files in one folder: Linemender adds %.3f ms per edited file | Wine creating one new name there %.3f ms | Linemender beyond it %.3f ms\n",
             n, a, p, a - p
    }'
  done
  master=$saved_master folders=$saved_folders files=$saved_files
}

# One file of that many MB (the tree's text over and over, with a UTF-8 line at its start) in a
# folder of its own, and a rule that keeps the text's length (timeout=30 -> timeout=60, so the
# edit is made in place). Prints the peak of the largest process of the installation against the
# same installation on a 16 KB file (MB 0), which is the floor of Wine's own processes.
big_file_peak() {
  local megabytes=$1 dir=$(upath big) kib
  rm -rf "$dir"
  mkdir -p "$dir"
  {
    printf 'caf\xc3\xa9=1\r\n'
    local n
    for ((n = 0; n < 64; n++)); do cat "$(first_file)"; done > "$case_dir/chunk"
    for ((n = 0; n < megabytes; n++)); do cat "$case_dir/chunk"; done
    [ "$megabytes" -gt 0 ] || cat "$(first_file)"
  } > "$dir/big.ini"
  local log=$case_dir/big-$megabytes.log
  kib=$("$peak_of_tree" wine msiexec /i "$(zpath "$big_msi")" /qn /l*v "$(zpath "$log")" \
        </dev/null 2>>"$case_dir/wine.txt") || die "the installation editing the big file failed (log: $log)"
  local edited=yes
  grep -q "$unedited_mark" "$dir/big.ini" && edited=no
  wine_quiet msiexec /x "$(zpath "$big_msi")" /qn || die "the removal of the big file's package failed"
  echo "$kib $(stat -c %s "$dir/big.ini") $edited $log"
}

make_big_package() {
  new_package big $'[app]\r\nname=bench\r\n'
  package_property BIGDIR "$(wpath big)\\"
  set_row Big MainComp 'big.ini' '' BIGDIR 1
  # 259: UseRegex, MatchCase and ExpandReplacement.
  if [ "$big_rule" = regex ]; then
    rule_row Big 'timeout=(\d+)' 'timeout=6$1' 259 1 ''
  elif [ "$big_rule" = regex-dense ]; then
    rule_row Big 'key(\d+)=' 'k$1=' 259 1 ''
    unedited_mark='key0='
  else
    rule_row Big 'timeout=30' 'timeout=60' 2 1 ''
  fi
  build_package
  big_msi=$pkg_msi
}

# ---- many rules: the immediate action alone -------------------------------------------------

# make_rules_package NAME DLL SETS RULES: SETS sets over one empty folder, RULES literal rules spread
# over them, built with DLL, with a stamp action right before and right after the immediate action.
make_rules_package() {
  local name=$1 dll=$2 sets=$3 rules=$4 k sequence
  new_package "$name" $'[app]\r\nname=bench\r\n'
  package_property RULESDIR "$(wpath rules-empty)\\"
  package_property QZ_STAMP_FILE "$(wpath "stamps-$name.txt")"
  for ((k = 0; k < sets; k++)); do set_row "S$k" MainComp 'none.ini' '' RULESDIR 1; done
  for ((k = 0; k < rules; k++)); do rule_row "S$((k % sets))" "key$k=80" "key$k=8080" 2 "$((k + 1))" ''; done
  local saved_dll=$LINEMENDER_DLL
  LINEMENDER_DLL=$dll
  build_package
  LINEMENDER_DLL=$saved_dll
  sequence=$(msiinfo export "$pkg_msi" InstallExecuteSequence | tr -d '\r' |
             awk -F'\t' '$1 == "QZ_LinemenderInstall" { print $3 }')
  msibuild "$pkg_msi" \
    -q "INSERT INTO \`Binary\` (\`Name\`) VALUES ('QZ_TestActions')" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('QZ_StampBefore', 1, 'QZ_TestActions', 'StampTime')" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('QZ_StampAfter', 1, 'QZ_TestActions', 'StampTime')" \
    -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = $((sequence + 1)) WHERE \`Action\` = 'QZ_LinemenderInstall'" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('QZ_StampBefore', $sequence)" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('QZ_StampAfter', $((sequence + 2)))" \
    -a Binary.QZ_TestActions "$QZ_TEST_ACTIONS_DLL" || die "could not add the stamp actions to $name"
}

# Installs and removes the package; appends the immediate action's time in ms to the named array.
time_immediate() {
  local name=$1 into=$2 stamps
  stamps=$(upath "stamps-$name.txt")
  rm -f "$stamps"
  wine_quiet msiexec /i "$(zpath "$case_dir/$name/$name.msi")" /qn || die "the installation of $name failed"
  wine_quiet msiexec /x "$(zpath "$case_dir/$name/$name.msi")" /qn || die "the removal of $name failed"
  [ "$(wc -l < "$stamps")" -ge 2 ] || die "$name: the stamp actions did not both run"
  eval "$into+=($(awk 'NR == 1 { a = $1 } NR == 2 { printf "%.1f", ($1 - a) / 1000 }' "$stamps"))"
}


run_many_rules() {
  local shapes=("1 1" "20 200" "200 200" "200 2000") dlls=(now) shape sets rules dll r
  [ -z "$before_dll" ] || dlls+=(before)
  mkdir -p "$(upath rules-empty)"
  for dll in "${dlls[@]}"; do
    for shape in "${shapes[@]}"; do
      read -r sets rules <<< "$shape"
      make_rules_package "rules-$dll-$sets-$rules" "$([ "$dll" = now ] && echo "$LINEMENDER_DLL" || echo "$before_dll")" \
        "$sets" "$rules"
    done
  done
  declare -A medians=()
  for ((r = 0; r < rule_runs; r++)); do
    for shape in "${shapes[@]}"; do
      read -r sets rules <<< "$shape"
      for dll in "${dlls[@]}"; do time_immediate "rules-$dll-$sets-$rules" "t_${dll}_${sets}_${rules}"; done
    done
  done
  echo "the immediate action under wine msiexec, medians of $rule_runs installations; added = over one rule in one set"
  for dll in "${dlls[@]}"; do
    for shape in "${shapes[@]}"; do
      read -r sets rules <<< "$shape"
      eval "medians[${dll}_${sets}_${rules}]=\$(median \"\${t_${dll}_${sets}_${rules}[@]}\")"
    done
  done
  for shape in "${shapes[@]:1}"; do
    read -r sets rules <<< "$shape"
    awk -v n="${medians[now_${sets}_${rules}]}" -v n1="${medians[now_1_1]}" \
        -v b="${medians[before_${sets}_${rules}]:-}" -v b1="${medians[before_1_1]:-}" -v s="$sets" -v r="$rules" 'BEGIN {
      line = sprintf("%5d rules in %3d sets: the immediate action %7.0f ms, the rules add %7.0f ms", r, s, n, n - n1)
      if (b != "") line = line sprintf(" | before: %7.0f ms, adding %7.0f ms | added now/before %.2f", b, b - b1, (n - n1) / (b - b1))
      print line
    }'
  done
}

[ "$rules_only" = 1 ] || run_jobs
if [ "$rules_only" = 0 ] && [ "$no_calls" = 0 ]; then
  rm -rf "$(upath calls)"
  wine "$CALL_PROBE_EXE" "$(wpath calls)" "$files" "$folders" </dev/null 2>>"$case_dir/wine.txt" | tr -d '\r' ||
    die "the call probe failed: $(tail -3 "$case_dir/wine.txt")"
  rm -rf "$(upath calls)"
fi
[ "$rules_only" = 1 ] || [ -z "$one_folder" ] || run_one_folder "$one_folder"
[ "$no_rules" = 1 ] || run_many_rules
if [ "$rules_only" = 0 ] && [ -n "$big_mb" ]; then
  make_big_package
  read -r floor_kib _ edited log < <(big_file_peak 0)
  [ "$edited" = yes ] || die "the 16 KB file was not edited (log: $log)"
  for megabytes in ${big_mb//,/ }; do
    read -r peak_kib big_size edited log < <(big_file_peak "$megabytes")
    if [ "$edited" = yes ]; then
      awk -v p="$peak_kib" -v f="$floor_kib" -v s="$big_size" -v r="$big_rule" 'BEGIN {
        printf "one %.0f MB UTF-8 file edited by the 32-bit DLL with a " r " rule: peak %.0f MiB, %.0f MiB over the 16 KB floor = %.2f x the file\n",
               s / 1e6, p / 1024, (p - f) / 1024, (p - f) * 1024 / s
      }'
    else
      # The file is left as it was and reported; the installation itself succeeds.
      fail "one $((big_size / 1000000)) MB UTF-8 file could not be edited by the 32-bit DLL: $(tr -d '\0' < "$log" |
            grep -m1 -aE 'Error|error' | tr -d '\r')"
    fi
  done
fi
finish_case
