#!/usr/bin/env bash
# Installs what is needed, builds, lays out the demo program folder in demo/ (with its demo
# drive C: in demo/drive_c) and scans the demo's Windows folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf demo
./build/src/tools/veskar-data demo demo
status=0
./build/src/scanner/cli/veskarscan --program-folder demo --quick || status=$?
# veskarscan answers 1 when it found something, which the demo always does.
[ "$status" -le 1 ]
