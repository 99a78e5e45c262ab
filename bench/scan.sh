#!/usr/bin/env bash
# Scan benchmark: builds a tree, stores of 1,000,000 and 5,000,000 signatures and the trees
# for the walk and system-call figures, then compares the scan with its limits and peers.
# Usage: bash bench/scan.sh [WORK_FOLDER] [--files 30000] [--small 300000] [--rounds R]
#   (default: a new temporary folder, removed after; 3,000 files, no small-file tree)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=""
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then folder="$1"; shift; fi
build_args=() measure_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --files|--small) build_args+=("$1" "$2"); shift 2 ;;
    --rounds) measure_args+=("$1" "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
source bench/prepare.sh "$folder"
python3 bench/scan.py build "$work" "${build_args[@]}"
python3 bench/scan.py measure "$work" "${measure_args[@]}"
