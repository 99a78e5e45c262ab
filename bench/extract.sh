#!/usr/bin/env bash
# Extraction benchmark: the updater's unpacking against `7z x` + `sync` of the same archives,
# a package of about 50 MB and one of 10,000 small members (bench/extract.py).
# Usage: bash bench/extract.sh [WORK_FOLDER] [--rounds R]
#   (default: a new temporary folder, removed after; 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=""
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then folder="$1"; shift; fi
source bench/prepare.sh "$folder"
python3 bench/extract.py "$work" "$@"
