#!/usr/bin/env bash
# Installs what is needed, builds, lays out the demo program folder in demo/ (with its demo
# drive C: in demo/drive_c), scans the demo's Windows folder with veskarscan and, when a
# display is there, opens the console on the same demo: the program users start first, from
# which the scans start the scanner window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf demo
./build/src/tools/veskar-data demo demo
# The programs live in their program folder, as they do when installed.
install -m 755 build/src/scanner/ui/VeskarScanner build/src/submit/ui/VeskarSubmit \
  "build/src/console/ui/Veskar ZazeDaduroz" build/src/shellmenu/Veskarmenu.dll \
  build/src/shellmenu/veskar-rightclick demo/
status=0
./build/src/scanner/cli/veskarscan --program-folder demo --quick || status=$?
# veskarscan answers 1 when it found something, which the demo always does.
[ "$status" -le 1 ]
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "./demo/Veskar ZazeDaduroz"
else
  echo "No display: start the console with \"./demo/Veskar ZazeDaduroz\" (or the scanner"
  echo "window alone with ./demo/VeskarScanner a)"
fi
