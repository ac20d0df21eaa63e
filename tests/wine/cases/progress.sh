# The progress bar and the action text while the configuration runs, as the installer's user
# interface receives them: the installation goes through qz_install_ui, an external UI handler of
# the suite that writes down every message and can answer Cancel.
#   messages: the immediate action adds 100000 ticks per scheduled set; the configuration action
#     names each file it examines in an action data message, which moves the bar by the file's
#     part of its set's share (an action info record says how far), then moves it by the rest of
#     the share; a set that finds nothing moves its whole share: exactly the ticks that were added. Installed with /qn, the files come out the
#     same and the log gains only the installer's own action data lines.
#   cancel: a Cancel answered to the second file's action data stops the configuration before
#     that file, and the installation ends with 1602 (66). Windows then rolls back; Wine 8 runs no
#     rollback after a user exit (the package's own app.ini stays too), so here the case checks
#     what the configuration leaves for the rollback: the journal record and backup of the one
#     file it edited, and nothing else touched.

: "${QZ_INSTALL_UI_EXE:?}"

readonly config_start='Action start [0-9:]*: QZ_LinemenderConfig\.$'
readonly config_end='Action ended [0-9:]*: QZ_LinemenderConfig\.'

# install_ui PACKAGE MESSAGES CANCEL_AT: the status in ui_status (modulo 256), the messages as
# UTF-8 lines "KIND<tab>TEXT" with the text's trailing blank dropped.
install_ui() {
  ui_status=0
  wine "$QZ_INSTALL_UI_EXE" "$(zpath "$1")" "$(zpath "$2.raw")" "$3" </dev/null >>"$case_dir/wine.txt" 2>&1 ||
    ui_status=$?
  sed '1s/^\xEF\xBB\xBF//; s/\r$//; s/ *$//' "$2.raw" > "$2"
}

# The messages the configuration action sent while the script ran it (its second start: the
# first is the immediate action scheduling it).
config_messages() {
  awk -F'\t' -v start="$config_start" -v end="$config_end" '
    $2 ~ start { starts++; if (starts == 2) { inside = 1; next } }
    inside && $2 ~ end { inside = 0 }
    inside && ($1 == "0A000000" || $1 == "09000000") { print }' "$1"
}

# The immediate action's progress messages: between its start and end.
install_messages() {
  awk -F'\t' '
    $2 ~ /Action start [0-9:]*: QZ_LinemenderInstall\.$/ { inside = 1; next }
    inside && $2 ~ /Action ended [0-9:]*: QZ_LinemenderInstall\./ { inside = 0 }
    inside && $1 == "0A000000" { print $2 }' "$1"
}

# Three .ini files to edit and a set that finds nothing, in a package of its own.
progress_package() {
  new_package "$1" $'port=80\r\n'
  package_property CONFDIR "$(wpath conf)\\"
  local f
  for f in a b c; do put "conf/$f.ini" $'port=80\r\n'; done
  set_row Conf MainComp '*.ini' '' CONFDIR 1
  rule_row Conf 'port=\d+' 'port=81' 9 1 ''
  set_row None MainComp '*.none' '' CONFDIR 1
  rule_row None 'port=\d+' 'port=81' 9 1 ''
  build_package
}

expect_lines() {
  local expected=$case_dir/expected.lines
  printf '%s\n' "${@:3}" > "$expected"
  printf '%s\n' "$2" | cmp -s - "$expected" && return
  fail "$1 differ from what was expected"
  diff "$expected" <(printf '%s\n' "$2") | sed 's/^/  /' >&2 || true
}

check_messages() {
  case_init progress-messages
  progress_package progress-messages
  local log=$case_dir/quiet.log f
  msi_run /i "$pkg_msi" "$log"
  expect_status 0 "the quiet installation" "$log"
  expect_no_errors "$log"
  for f in a b c; do
    expect_bytes "conf/$f.ini" $'port=81\r\n'
    # The installer's own log line of each action data message (Wine shows it without the
    # ActionText template).
    grep -q "$(wpath "conf/$f.ini" | sed 's/\\/\\\\/g')" "$log.txt" ||
      fail "the quiet log does not name conf/$f.ini in an action data line"
  done
  expect_log_lacks "$log" "QZ_LinemenderConfig: "
  msi_run /x "$pkg_msi" "$case_dir/quiet-uninstall.log"
  expect_status 0 "the uninstall" "$case_dir/quiet-uninstall.log"

  for f in a b c; do put "conf/$f.ini" $'port=80\r\n'; done
  local messages=$case_dir/messages.txt
  install_ui "$pkg_msi" "$messages" 0
  [ "$ui_status" = 0 ] || fail "the installation through the UI handler ended with $ui_status"
  for f in a b c; do expect_bytes "conf/$f.ini" $'port=81\r\n'; done

  expect_lines "the immediate action's progress messages" "$(install_messages "$messages")" "1: 3 2: 200000"
  grep -qP '^08000000\tAction [0-9:]*: QZ_LinemenderConfig\. Updating configuration files$' "$messages" ||
    fail "no action start with the kit's description of QZ_LinemenderConfig"
  local sent
  sent=$(config_messages "$messages")
  # Kinds and ticks in order (the files in the order the search found them).
  expect_lines "the configuration's progress messages" "$(sed 's/\t1: [A-Z]:\\.*/\tFILE/' <<<"$sent")" \
    $'0A000000\t1: 1 2: 33333 3: 1' $'09000000\tFILE' $'09000000\tFILE' $'09000000\tFILE' \
    $'0A000000\t1: 2 2: 1 3: 0' $'0A000000\t1: 2 2: 100000 3: 0'
  expect_lines "the files named" "$(awk -F'\t' '$1 == "09000000" { sub(/^1: /, "", $2); print $2 }' <<<"$sent" | sort)" \
    "$(wpath conf/a.ini)" "$(wpath conf/b.ini)" "$(wpath conf/c.ini)"
  # An action info record (1: 1) sets the ticks each following action data message moves the bar.
  local moved
  moved=$(awk -F'\t' '
    $1 == "09000000" { sum += per }
    $1 == "0A000000" { split($2, f, " ");
                       if (f[2] == 1) per = (f[6] == 1 ? f[4] : 0); else if (f[2] == 2) sum += f[4] }
    END { print sum + 0 }' <<<"$sent")
  [ "$moved" = 200000 ] || fail "the configuration moved the bar by $moved ticks, 200000 were added"

  msi_run /x "$pkg_msi" "$case_dir/uninstall.log"
  expect_status 0 "the uninstall" "$case_dir/uninstall.log"
  expect_no_backups_except
  expect_journal_gone "after both installations"
}

check_cancel() {
  case_init progress-cancel
  progress_package progress-cancel
  local messages=$case_dir/messages.txt sent named f edited=() untouched=()
  install_ui "$pkg_msi" "$messages" 2
  [ "$ui_status" = 66 ] || fail "the cancelled installation ended with $ui_status, expected 1602 (66)"
  sent=$(config_messages "$messages")
  mapfile -t named < <(awk -F'\t' '$1 == "09000000" { sub(/^1: /, "", $2); print $2 }' <<<"$sent")
  [ ${#named[@]} = 2 ] || fail "the configuration named ${#named[@]} files, expected 2 (nothing after the cancel)"
  [ "$(tail -n 1 <<<"$sent" | cut -f1)" = 09000000 ] || fail "the configuration sent a message after the cancel"
  for f in a b c; do
    if [ "$(cat "$(upath "conf/$f.ini")")" = $'port=81\r' ]; then edited+=("$f"); else untouched+=("$f"); fi
  done
  if [ -e "$(installed_path app.ini)" ]; then
    echo "progress-cancel: Wine ran no rollback after the user exit; checking what the rollback would use"
    [ ${#edited[@]} = 1 ] && [ "${named[0]}" = "$(wpath "conf/${edited[0]}.ini")" ] ||
      fail "edited: ${edited[*]}; only the first file named (${named[0]}) should be"
    local record
    record=$(wine reg query "$journal_root" /s </dev/null 2>/dev/null | tr -d '\r' | awk '$2 == "REG_SZ"')
    expect_lines "the journal" "$(awk '{ print $1, $3 }' <<<"$record")" "${named[0]} ${named[0]}.back"
    expect_bytes "conf/${edited[0]}.ini.back" $'port=80\r\n'
    # Put the prefix back as a rollback would have left it, for the cases after this one.
    wine_quiet reg delete "$journal_root" /f
    rm -rf "$(dirname "$(installed_path app.ini)")"
  else
    [ ${#edited[@]} = 0 ] || fail "the rollback left ${edited[*]} edited"
    expect_no_backups_except
    expect_journal_gone "after the rollback"
  fi
  for f in "${untouched[@]}"; do expect_bytes "conf/$f.ini" $'port=80\r\n'; done
}

run_case() {
  case ${1:?messages or cancel} in
    messages) check_messages ;;
    cancel) check_cancel ;;
    *) die "unknown mode $1" ;;
  esac
}
