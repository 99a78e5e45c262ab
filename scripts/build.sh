#!/usr/bin/env bash
# Configures and builds everything into build/ (two parallel jobs). Extra arguments go to
# CMake's configure step (for example -DVESKAR_BENCH=ON). ccache keeps rebuilds short.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache: paths below the checkout count as relative, so every clone shares the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A configured build/ keeps the build type it has (a user may have chosen Release); a new one
# gets RelWithDebInfo, the type the packages are made from.
build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=.' build/CMakeCache.txt 2> /dev/null && build_type=()
cmake -S . -B build "${build_type[@]}" "${launcher[@]}" "$@" > build.log 2>&1 ||
  { cat build.log; exit 1; }
cmake --build build -j2
