#!/usr/bin/env bash
# Takes the console's screenshot for the AppStream metainfo: lays out the demo program folder in
# a temporary folder, starts the console there on a virtual display (Xvfb) and saves the screen
# as PNG. Usage: bash scripts/screenshot.sh [OUT.png]   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/packaging/screenshot.png}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
./build/src/tools/veskar-data demo "$work/demo" > /dev/null
install -m 755 build/src/scanner/ui/VeskarScanner "build/src/console/ui/Veskar ZazeDaduroz" \
  "$work/demo/"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$(dirname "$out")"
# The window needs a few seconds to lay out its tabs and panels before the picture.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1/Veskar ZazeDaduroz" & console=$!
  sleep "${SCREENSHOT_WAIT:-10}"
  import -window root -trim +repage "$2"
  kill "$console"' _ "$work/demo" "$out"
echo "$out"
