#!/usr/bin/env bash
# Configures and builds everything into build/ (two parallel jobs). Extra arguments go to
# CMake's configure step (for example -DVESKAR_BENCH=ON). ccache keeps rebuilds short.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache: paths below the checkout count as relative, so every clone shares the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" > build.log 2>&1 ||
  { cat build.log; exit 1; }
cmake --build build -j2
