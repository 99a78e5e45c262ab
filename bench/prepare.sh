# shellcheck shell=bash
# Sourced by the benchmark scripts, from the checkout's root: builds with the benchmarks (in
# the build type build/ is configured with; a new build/ gets the project's default), prints
# that type and the machine's load, and sets $work to the folder given as the script's first
# argument, else to a new temporary folder that is removed when the script ends. When the
# script ends, the load after it and whether other processes made the run noisy are printed.
# (bench/report.sh builds once for all of its scripts and sets BENCH_BUILT.)
[ -n "${BENCH_BUILT:-}" ] || bash scripts/build.sh -DVESKAR_BENCH=ON > /dev/null
bench_name=$(basename "$0" .sh)
bench_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' build/CMakeCache.txt)
bench_cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "$bench_name: build type ${bench_type:-RelWithDebInfo}, $bench_cpu, $(nproc) cores," \
  "Linux $(uname -r)"
work="${1:-}"
bench_temp=""
if [ -z "$work" ]; then
  work=$(mktemp -d)
  bench_temp="$work"
fi
python3 bench/timing.py before "$bench_name"
python3 bench/timing.py watch $$ "$bench_name" &
bench_watcher=$!
bench_end() {
  if kill -TERM "$bench_watcher" 2> /dev/null; then wait "$bench_watcher" || true; fi
  [ -z "$bench_temp" ] || rm -rf "$bench_temp"
}
trap bench_end EXIT
