#!/usr/bin/env bash
# Installs the Debian 12 packages the kit needs, but only those that are missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev
  libfreetype-dev fonts-dejavu-core
  netpbm imagemagick
  # The Debian package and its test: cpack's dependency scan (dpkg-shlibdeps,
  # file) and the manual pages' check (groff).
  dpkg-dev file groff-base
  # What the demo CD's buttons start: Readme opens README.TXT with xdg-open.
  xdg-utils
  # The desktop menu: update-desktop-database, and desktop-file-validate for the tests.
  desktop-file-utils
  # qvcd build OUT.iso makes the CD's ISO image with xorriso.
  xorriso
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
