#!/usr/bin/env bash
# Installs what is needed, builds, lays out the demo program folder in demo/ (with its demo
# drive C: in demo/drive_c) and its update server (demo-update/, on 127.0.0.1 while this
# runs), scans the demo's Windows folder with veskarscan and, when a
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
# The demo's update server and web site on 127.0.0.1: newer signature data, signed with a key
# made now, and the pages of the console's web panels.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash scripts/demo-update.sh "$port"
bash scripts/demo-web.sh "$port"
python3 -m http.server "$port" --bind 127.0.0.1 --directory demo-update/server > /dev/null 2>&1 &
server=$!
trap 'kill $server 2> /dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2> /dev/null && break
  sleep 0.1
done
install -m 755 build/src/console/cli/veskarupdate demo/
status=0
./build/src/scanner/cli/veskarscan --program-folder demo --quick || status=$?
# veskarscan answers 1 when it found something, which the demo always does.
[ "$status" -le 1 ]
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "./demo/Veskar ZazeDaduroz"
else
  echo "No display: start the console with \"./demo/Veskar ZazeDaduroz\" (or the scanner"
  echo "window alone with ./demo/VeskarScanner a). The demo's update, from the command line:"
  ./demo/veskarupdate
  ./build/src/scanner/cli/veskarscan --program-folder demo --quick || true
fi
