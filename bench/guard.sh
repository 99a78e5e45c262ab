#!/usr/bin/env bash
# veskar-guard benchmark: close-to-verdict delay for 1,000 new files (median, 99th
# percentile) and idle memory and CPU with a 1,000,000-signature store.
# Usage: bash bench/guard.sh [WORK_FOLDER]   (default: a new temporary folder, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/prepare.sh "$@"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
python3 bench/guard.py "$work"
