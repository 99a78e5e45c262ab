#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need. Safe to run
# again: when everything is present it changes nothing and asks no package server.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache clang clang-format
  libssl-dev zlib1g-dev libzip-dev libxxhash-dev libcurl4-openssl-dev libxml2-dev
  qt6-base-dev qt6-svg-dev qt6-webengine-dev qt6-translations-l10n libxkbcommon-dev
  fonts-wqy-microhei
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  p7zip-full unzip zip python3 python3-pyftpdlib
  xvfb xauth strace
  appstream librsvg2-bin man-db systemd
  dbus-daemon libglib2.0-bin python3-dbus python3-gi
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
