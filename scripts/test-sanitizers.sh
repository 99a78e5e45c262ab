#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitizers/ and runs every test there. CI runs it after the normal tests. Clang is
# used where it is installed: its UndefinedBehaviorSanitizer reports more than GCC's.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache: paths below the checkout count as relative, so every clone shares the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
bash scripts/setup.sh
compiler=()
command -v clang++ > /dev/null && compiler=(-DCMAKE_CXX_COMPILER=clang++)
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-sanitizers -DCMAKE_BUILD_TYPE=Debug "${compiler[@]}" "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  > build-sanitizers.log 2>&1 || { cat build-sanitizers.log; exit 1; }
cmake --build build-sanitizers -j2
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
# Leak reports are off: Qt and the system libraries keep some memory until exit on purpose.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd build-sanitizers
ctest --output-on-failure -j2 --timeout 600
