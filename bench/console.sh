#!/usr/bin/env bash
# Console benchmark: idle memory with all nine web panels loaded and the time to the main
# window's first paint, against the same console with the browser's defaults and a bare Qt
# window, started in the same rounds (see bench/console.py).
# Usage: bash bench/console.sh [WORK_FOLDER] [--rounds R] [--xvfb]
#   (default: a new temporary folder, removed after; 3 rounds; offscreen, or Xvfb with --xvfb)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=""
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then folder="$1"; shift; fi
source bench/prepare.sh "$folder"
# A runtime folder of its own: the consoles' instance sockets never meet the user's.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
python3 bench/console.py "$work" "$@"
