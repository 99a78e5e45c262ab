# Sourced by the benchmark scripts, from the checkout's root: builds with the benchmarks and
# sets $work to the folder given as the script's first argument, else to a new temporary
# folder that is removed when the script ends.
bash scripts/build.sh -DVESKAR_BENCH=ON > /dev/null
work="${1:-}"
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
