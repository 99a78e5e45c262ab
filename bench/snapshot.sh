#!/usr/bin/env bash
# Snapshot benchmark: the scan benchmark's tree of 3,000 files (kept when WORK_FOLDER holds
# it already), then the console's snapshot creation and check against md5sum over the same
# files, in interleaved rounds.
# Usage: bash bench/snapshot.sh [WORK_FOLDER]   (default: a new temporary folder, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/prepare.sh "$@"
python3 bench/scan.py build "$work"
python3 bench/snapshot.py "$work"
