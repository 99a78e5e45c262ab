#!/usr/bin/env bash
# Installs what is needed, builds, and lays out a program folder in demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf demo
./build/src/tools/veskar-data init demo
