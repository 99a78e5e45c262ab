#!/usr/bin/env bash
# Runs the benchmarks once with their default sizes (scan, snapshot, extraction, guard, and
# bench/console.sh where it exists) and prints the README's Benchmarks figures as markdown on
# standard output: the machine, its load around each script, and each figure as a ratio to
# its reference measured in the same run. The scripts' own output goes to standard error.
# Usage: bash bench/report.sh [WORK_FOLDER] [--small 300000] [--files N]
#   (default: a new temporary folder, removed after; no small-file tree, as building its
#   300,000 files takes minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=""
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then folder="$1"; shift; fi
scan_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --files|--small) scan_args+=("$1" "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
work="${folder:-$(mktemp -d)}"
[ -n "$folder" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scan" "$work/extract" "$work/guard"
start=$(date +%s)
bash scripts/build.sh -DVESKAR_BENCH=ON > /dev/null
export BENCH_BUILT=1 BENCH_RESULTS="$work/results.jsonl"
rm -f "$BENCH_RESULTS" "$work/console.txt"
# A script that fails is named in the section; the others still run.
failed() {
  printf '{"table": "failed", "row": "%s", "column": "", "text": "failed"}\n' "$1" \
    >> "$BENCH_RESULTS"
}
bash bench/scan.sh "$work/scan" "${scan_args[@]}" >&2 || failed bench/scan.sh
bash bench/snapshot.sh "$work/scan" >&2 || failed bench/snapshot.sh
bash bench/extract.sh "$work/extract" >&2 || failed bench/extract.sh
XDG_RUNTIME_DIR="$(mktemp -d)" bash bench/guard.sh "$work/guard" >&2 || failed bench/guard.sh
if [ -f bench/console.sh ]; then
  { bash bench/console.sh || failed bench/console.sh; } | tee "$work/console.txt" >&2
fi
python3 bench/report.py "$BENCH_RESULTS" "$work/console.txt" $(($(date +%s) - start))
