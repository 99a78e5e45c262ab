#!/usr/bin/env bash
# Fuzzes one reader for a while with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), starting from its corpus in tests/fuzz/corpus. New inputs go
# to build-fuzz/corpus/TARGET; a crash leaves its input in build-fuzz/.
# Usage: bash scripts/fuzz.sh TARGET SECONDS   (TARGET: DriveMap, Gb18030, HistoryLine,
#        KnownFiles, ListLine, ProcessMaps, Profile, QuarantineExpand, QuarantineIndex,
#        SevenZip, SnapshotDb, SplitFields, StoreImage, ThunarMenu, UpdateManifest, UpIni,
#        WineRegistry, ZipList)
# Every run is capped at 2 GB of memory and 256 MB for one allocation; the Wine registry
# reader, which must stay far below that whatever the file says, at 512 MB and 64 MB. The
# 7-Zip library reserves the dictionary an archive names (4 GB and more, touched only as data
# is unpacked, about 5 MB in a plain build; the sanitizer's bookkeeping of such reservations
# adds up), so SevenZip runs with 4 GB of memory and 8 GB for one allocation.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: fuzz.sh TARGET SECONDS}"
seconds="${2:?usage: fuzz.sh TARGET SECONDS}"
bash scripts/setup.sh
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  "${launcher[@]}" -DVESKAR_FUZZ=ON -DVESKAR_GUI=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=vptr -fno-sanitize-recover=undefined" \
  > build-fuzz.log 2>&1 || { cat build-fuzz.log; exit 1; }
cmake --build build-fuzz -j2 --target "fuzz_$target"
mkdir -p "build-fuzz/corpus/$target"
cd build-fuzz
# The targets' scratch files go to memory where it can be had: their synced writes then cost
# nothing, and the runs are many times faster.
[[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
limits=(-rss_limit_mb=2048 -malloc_limit_mb=256)
[[ "$target" == WineRegistry ]] && limits=(-rss_limit_mb=512 -malloc_limit_mb=64)
[[ "$target" == SevenZip ]] && limits=(-rss_limit_mb=4096 -malloc_limit_mb=8192)
ASAN_OPTIONS=detect_leaks=0 "./tests/fuzz/fuzz_$target" -max_total_time="$seconds" \
  -max_len=65536 "${limits[@]}" "corpus/$target" "../tests/fuzz/corpus/$target"
