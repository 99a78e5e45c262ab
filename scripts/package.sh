#!/usr/bin/env bash
# Builds the Debian packages veskar and veskar-tools with CPack from the built tree (run
# scripts/build.sh first; nothing is compiled again). The packages land in build/packages/.
# Usage: bash scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
cmake --build "$build" -j2 --target veskar_seed veskar_manuals veskar_changelogs
[ -z "$(command -v rsvg-convert)" ] || cmake --build "$build" -j2 --target veskar_icons
mkdir -p "$build/packages"
# CPack installs into its own staging folder and runs dpkg-shlibdeps on the programs.
(cd "$build" && cpack -G DEB -B "$build/packages" > "$build/packages/cpack.log" 2>&1) ||
  { cat "$build/packages/cpack.log"; exit 1; }
rm -rf "$build/packages/_CPack_Packages"
ls "$build"/packages/*.deb
