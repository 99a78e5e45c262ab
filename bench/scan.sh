#!/usr/bin/env bash
# Scan benchmark: builds a tree and a store of 1,000,000 signatures, then compares the scan
# with md5sum and find (and clamscan and hashdeep where installed) in one run.
# Usage: bash bench/scan.sh [WORK_FOLDER]   (default: a new temporary folder, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/prepare.sh "$@"
python3 bench/scan.py build "$work"
python3 bench/scan.py measure "$work"
