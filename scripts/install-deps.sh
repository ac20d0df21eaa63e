#!/usr/bin/env bash
# Installs the system packages both builds, the Wine suite and the fuzz targets need. Idempotent
# and non-interactive: it does nothing when every package is already there.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libboost1.81-dev
          libcli11-dev libdtl-dev nlohmann-json3-dev
          g++-mingw-w64-i686 wine wine64 wine32:i386 msitools wixl python3
          zip unzip openssl osslsigncode xmlstarlet clang libclang-rt-14-dev nodejs patch)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo -n); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
