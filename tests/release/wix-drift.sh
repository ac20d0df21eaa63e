#!/usr/bin/env bash
# The drift test of the two kits: wix-check.sh passes on the kit as it is, and fails, naming the
# difference, on copies where one side drifted (a table of one-line edits, each applied alone).
#   wix-drift.sh KIT_FOLDER WORK_FOLDER
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
kit=${1:?usage: wix-drift.sh KIT WORK}
work=${2:?}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$here/wix-check.sh" "$kit" || fail "the kit as it is does not pass"

# name | file (under the kit) | sed edit | words the failure must say
drifts=(
  "string width|wix/Linemender.wix3.wxs|s/Id=\"FileName\" Type=\"string\" Width=\"255\"/Id=\"FileName\" Type=\"string\" Width=\"254\"/|columns of QZ_LinemendSet"
  "nullability|wix/Linemender.wix4.wxs|s/Id=\"Order\" Type=\"int\" Width=\"4\" PrimaryKey=\"yes\" Nullable=\"yes\"/Id=\"Order\" Type=\"int\" Width=\"4\" PrimaryKey=\"yes\"/|columns of QZ_Linemend"
  "localizable|wix/Linemender.wix3.wxs|s/Nullable=\"yes\" Localizable=\"yes\"/Nullable=\"yes\"/|columns of QZ_Linemend"
  "column order|tables/QZ_LinemendSet.idt|1s/FileName\tExcludedFileName/ExcludedFileName\tFileName/|columns of QZ_LinemendSet"
  "key|tables/QZ_Linemend.idt|3s/\tOrder//|key of QZ_Linemend"
  "IDT nullability|tables/QZ_LinemendSet.idt|2s/s72\ts72\tS255/s72\ts72\ts255/|columns of QZ_LinemendSet"
  "execution|wix/Linemender.wix4.wxs|s/DllEntry=\"OnLinemenderRollback\"/DllEntry=\"OnLinemenderRollback\" Execute=\"commit\"/;s/Execute=\"rollback\" //|custom actions differ"
  "impersonation|wix/Linemender.wix3.wxs|0,/Impersonate=\"no\" /s///|custom actions differ"
  "entry point|wix/Linemender.wix4.wxs|s/DllEntry=\"OnLinemenderCommit\"/DllEntry=\"OnLinemenderComit\"/|custom actions differ"
  "unknown attribute|wix/Linemender.wix3.wxs|s/Execute=\"immediate\"/Execute=\"immediate\" Script=\"vbscript\"/|unexpected attributes"
  "IDT type|tables/CustomAction.idt|s/^QZ_LinemenderInstall\t1\t/QZ_LinemenderInstall\t65\t/|custom actions differ"
  "hide target|wix/Linemender.wix3.wxs|0,/HideTarget=\"yes\" /s///|custom actions differ"
  "hidden properties|wix/Linemender.wix4.wxs|s/Value=\"QZ_LinemenderConfig;QZ_LinemenderRollback;QZ_LinemenderCommit\"/Value=\"QZ_LinemenderConfig;QZ_LinemenderCommit\"/|MsiHiddenProperties is"
  "IDT hide target|tables/CustomAction.idt|s/^QZ_LinemenderCommit\t11777/QZ_LinemenderCommit\t3585/|custom actions differ"
  "sequence|wix/Linemender.wix4.wxs|s/After=\"InstallFiles\"/After=\"InstallInitialize\"/|InstallExecuteSequence gives"
  "condition|wix/Linemender.wix3.wxs|s#After=\"InstallFiles\"/>#After=\"InstallFiles\">NOT Installed</Custom>#|InstallExecuteSequence gives"
  "IDT sequence|tables/InstallExecuteSequence.idt|s/\t4001/\t4002/|InstallExecuteSequence gives"
  "error text|wix/Linemender.wix4.wxs|s/so it was not updated.\"\\/>/so it was not changed.\"\\/>/|Error texts differ"
  "progress text|wix/Linemender.wix4.wxs|s/Template=\"File: \[1\]\"/Template=\"[1]\"/|progress texts differ"
  "IDT progress text|tables/ActionText.idt|s/Updating configuration files/Updating files/|progress texts differ"
  "binary|wix/Linemender.wix3.wxs|s/<Binary Id=\"QZ_Linemender\"/<Binary Id=\"Linemender\"/|Binary rows"
  "example column|wix/LinemenderRules.example.wix4.wxs|s/Column=\"FileEncoding\"/Column=\"Encoding\"/|has no column Encoding"
  "example null column|wix/LinemenderRules.example.wix3.wxs|0,/<Data Column=\"Component\">/{/<Data Column=\"Component\">/d}|lacks Component"
  "example number|wix/LinemenderRules.example.wix3.wxs|s/<Data Column=\"Options\">13</<Data Column=\"Options\">0x0D</|not a number"
  "examples differ|wix/LinemenderRules.example.wix4.wxs|s/Value=\"web.config\"/Value=\"app.config\"/|examples hold different rows"
)
for entry in "${drifts[@]}"; do
  IFS='|' read -r name file edit words <<<"$entry"
  copy=$work/$(tr ' ' '_' <<<"$name")
  rm -rf "$copy"
  mkdir -p "$work"
  cp -r "$kit" "$copy"
  sed -i "$edit" "$copy/$file"
  if cmp -s "$kit/$file" "$copy/$file"; then fail "$name: the edit changed nothing in $file"; continue; fi
  if "$here/wix-check.sh" "$copy" > "$copy.txt" 2>&1; then
    fail "$name: the check passed a kit whose $file drifted"
  elif ! grep -q -- "$words" "$copy.txt"; then
    fail "$name: the failure does not say '$words':"
    sed 's/^/  /' "$copy.txt" >&2
  fi
done

# A table file without a WiX counterpart fails the check.
copy=$work/new_table
rm -rf "$copy"
cp -r "$kit" "$copy"
printf 'Property\tValue\r\ns72\tl0\r\nProperty\tProperty\r\nMsiHiddenProperties\tQZ_LinemenderConfig\r\n' > "$copy/tables/Property.idt"
if "$here/wix-check.sh" "$copy" > "$copy.txt" 2>&1 || ! grep -q "no WiX counterpart" "$copy.txt"; then
  fail "a new table file without a WiX counterpart was not reported"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "wix drift: the kit passes; ${#drifts[@]} drifted copies and a table without counterpart fail, each naming its difference"
rm -rf "$work"
