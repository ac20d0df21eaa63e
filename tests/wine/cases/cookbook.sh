# One recipe of docs/cookbook.md, read from the cookbook itself (cookbook.awk): its WiX rows must
# be its rule files' rows (cookbook_wix.py), its sample files are put in a folder, its rule files
# go into a package through the kit, its Property rows into the package source, and every
# Directory key its sets name becomes a property holding that folder. The installation must leave each file byte for byte as the recipe's "after" text, a
# repair must leave it so again, and the uninstall must leave it so too, or, where the recipe says
# what the uninstall does, as that text. No error, backup or journal is left at any point.
readonly cookbook=$here/../../docs/cookbook.md

# The recipe's blocks in $recipe_dir: rule files with the cookbook's ␍ ␊ ␉ turned into the kit's
# control characters, sample texts with CR LF line ends under before/, after/ and uninstalled/.
extract_recipe() {
  local n=$1 kind k path table
  recipe_dir=$case_dir/recipe
  mkdir -p "$recipe_dir"
  awk -v recipe="$n" -v out="$recipe_dir" -f "$here/cookbook.awk" "$cookbook" ||
    die "the cookbook has no recipe $n"
  recipe_title=$(cat "$recipe_dir/title")
  absent_before=() wix4_block="" wix3_block=""
  while read -r kind k path; do
    case $kind in
      idt)
        table=$(sed -n '3p' "$recipe_dir/block.$k" | cut -f1)
        [ -n "$table" ] || die "recipe $n: block $k has no table name in its third line"
        sed 's/␍/\x11/g; s/␊/\x19/g; s/␉/\x10/g; s/$/\r/' "$recipe_dir/block.$k" > "$recipe_dir/block.$k.idt"
        # A second block of one table adds its rows under the first one's header lines.
        if [ -f "$recipe_dir/$table.idt" ]; then
          tail -n +4 "$recipe_dir/block.$k.idt" >> "$recipe_dir/$table.idt"
        else
          cp "$recipe_dir/block.$k.idt" "$recipe_dir/$table.idt"
        fi ;;
      before|after|uninstalled)
        mkdir -p "$(dirname "$recipe_dir/$kind/$path")"
        sed 's/$/\r/' "$recipe_dir/block.$k" > "$recipe_dir/$kind/$path" ;;
      absent) absent_before+=("$path") ;;
      wix4) wix4_block=$recipe_dir/block.$k ;;
      wix3) wix3_block=$recipe_dir/block.$k ;;
      *) die "recipe $n: unknown block kind $kind" ;;
    esac
  done < "$recipe_dir/manifest"
  for table in QZ_LinemendSet QZ_Linemend; do
    [ -f "$recipe_dir/$table.idt" ] || die "recipe $n has no $table block"
  done
  [ -d "$recipe_dir/after" ] || die "recipe $n shows no file after the installation"
  [ -n "$wix4_block" ] && [ -n "$wix3_block" ] || die "recipe $n lacks its WiX v4 or v3 rows"
}

# Rows of a rule file (header lines dropped), one line each, without carriage returns.
idt_rows() { [ -f "$1" ] && tail -n +4 "$1" | tr -d '\r' || true; }

xml_escape() {
  local v=$1
  v=${v//&/&amp;}; v=${v//</&lt;}; v=${v//>/&gt;}; v=${v//\"/&quot;}
  printf '%s' "$v"
}

# The package: one component MainComp with a file of its own, the recipe's properties (its
# ProductVersion row as the package's version), and its sets' Directory keys aimed at files\.
build_recipe_package() {
  local name=cookbook-$1 version=1.0.0 properties="" key value keys
  pkg_name=$name
  pkg_dir=$case_dir/$name
  pkg_msi=$pkg_dir/$name.msi
  mkdir -p "$pkg_dir"
  printf 'installed by the cookbook case\r\n' > "$pkg_dir/readme.txt"
  while IFS=$'\t' read -r key value; do
    if [ "$key" = ProductVersion ]; then version=$value; continue; fi
    properties+="<Property Id=\"$key\" Value=\"$(xml_escape "$value")\"/>"$'\n'
  done < <(idt_rows "$recipe_dir/Property.idt")
  keys=$(idt_rows "$recipe_dir/QZ_LinemendSet.idt" | cut -f5 | sort -u)
  for key in $keys; do
    properties+="<Property Id=\"$key\" Value=\"$(xml_escape "$(wpath files)\\")\"/>"$'\n'
  done
  cat > "$pkg_dir/$name.wxs" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Linemender cookbook $1" Language="1033" Version="$version"
           Manufacturer="Norvane" UpgradeCode="$(new_guid)">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="PKGDIR" Name="Linemender cookbook $1">
          <Component Id="MainComp" Guid="$(new_guid)">
            <File Id="Readme" Name="readme.txt" Source="readme.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    $properties
    <Feature Id="Main" Level="1"><ComponentRef Id="MainComp"/></Feature>
  </Product>
</Wix>
EOF
  (cd "$pkg_dir" && wixl -a x86 -o "$pkg_msi" "$name.wxs") > "$pkg_dir/build.txt" 2>&1 ||
    { cat "$pkg_dir/build.txt" >&2; die "wixl failed for recipe $1"; }
  "$LINEMENDER_KIT" "$pkg_msi" "$LINEMENDER_DLL" "$recipe_dir/QZ_LinemendSet.idt" "$recipe_dir/QZ_Linemend.idt" \
    >> "$pkg_dir/build.txt" 2>&1 || { cat "$pkg_dir/build.txt" >&2; die "the kit refused recipe $1"; }
}

# Every file of the recipe's $1 folder (after or uninstalled) holds exactly its text; $2 says when.
expect_recipe_files() {
  local stage=$1 when=$2 f
  while IFS= read -r f; do
    expect_same_file "$(upath "files/$f")" "$recipe_dir/$stage/$f" "$f $when"
  done < <(cd "$recipe_dir/$stage" && find . -type f | sed 's|^\./||' | sort)
}

expect_clean_run() {
  expect_status 0 "$1" "$2"
  expect_no_errors "$2"
  expect_no_backups_except
  expect_journal_gone "$1"
}

# The configuration action ran with every set that applies (option bit $3: 1 on install, 2 on
# uninstall): its debug lines name each such row. An edit that is safe to run twice leaves the
# same bytes whether or not it ran, so the bytes alone cannot show that the repair ran it.
expect_sets_ran() {
  local when=$1 log=$2 bit=$3 key options
  while IFS=$'\t' read -r key _ _ _ _ options; do
    (( options & bit )) || continue
    expect_log_text "$log" "QZ_LinemenderConfig: $key | MainComp | "
  done < <(idt_rows "$recipe_dir/QZ_LinemendSet.idt")
  expect_log_line "$log" "QZ_LinemenderConfig: OnLinemenderConfig end."
}

run_case() {
  local n=$1 f
  case_init "cookbook-$n"
  extract_recipe "$n"
  echo "recipe $n: $recipe_title"
  # The WiX rows cannot be built into a package here (wixl has no CustomTable), so they are held
  # to the rule files the package is built from.
  python3 "$here/cookbook_wix.py" "$recipe_dir" "$wix4_block" "$wix3_block" >&2 ||
    fail "recipe $n: its WiX rows are not its rule files' rows"

  if [ -d "$recipe_dir/before" ]; then
    while IFS= read -r f; do
      mkdir -p "$(dirname "$(upath "files/$f")")"
      cp "$recipe_dir/before/$f" "$(upath "files/$f")"
    done < <(cd "$recipe_dir/before" && find . -type f | sed 's|^\./||')
  fi
  mkdir -p "$(upath files)"
  for f in "${absent_before[@]}"; do [ ! -e "$(upath "files/$f")" ] || die "recipe $n: $f exists before"; done
  build_recipe_package "$n"
  debug_log_on

  local log=$case_dir/install.log repair_log=$case_dir/repair.log remove_log=$case_dir/uninstall.log
  msi_run /i "$pkg_msi" "$log"
  expect_clean_run "the installation" "$log"
  expect_sets_ran "the installation" "$log" 1
  expect_recipe_files after "after the installation"

  msi_repair "$pkg_msi" "$repair_log"
  expect_clean_run "the repair" "$repair_log"
  expect_sets_ran "the repair" "$repair_log" 1
  expect_recipe_files after "after the repair"

  msi_run /x "$pkg_msi" "$remove_log"
  expect_clean_run "the uninstall" "$remove_log"
  if [ -d "$recipe_dir/uninstalled" ]; then
    expect_sets_ran "the uninstall" "$remove_log" 2
    expect_recipe_files uninstalled "after the uninstall"
  else
    expect_recipe_files after "after the uninstall"
  fi
}
