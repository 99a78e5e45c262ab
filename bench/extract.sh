#!/usr/bin/env bash
# Extraction benchmark, the updater's unpacking (into a staging folder, synced once at the end)
# against `7z x` of the same archive followed by `sync`, best of three each:
#  1. a package of about 50 MB (80 MB in 40 files, half random, half text);
#  2. a package of 10,000 small members (100 to 4,000 bytes each).
# Usage: bash bench/extract.sh [WORK_FOLDER]   (default: a new temporary folder, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/prepare.sh "$@"
rm -rf "$work/src" "$work/package.7z"
mkdir -p "$work/src"
python3 - "$work/src" <<'PY'
import os, random, sys
rng = random.Random(7)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]
for i in range(40):
    size = 80 * 1000 * 1000 // 40
    with open(os.path.join(sys.argv[1], "f%02d.dat" % i), "wb") as out:
        if i % 2:
            out.write(os.urandom(size))
        else:
            text = bytearray()
            while len(text) < size:
                text += rng.choice(words) + b" "
            out.write(bytes(text[:size]))
PY
(cd "$work/src" && 7z a -bd -bso0 ../package.7z ./*)
best() {
  local best=999
  for _ in 1 2 3; do
    rm -rf "$work/out"
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(python3 -c "print(min($best, $end - $start))")
  done
  echo "$best"
}
sevenzip_then_sync() {
  7z x -bd -bso0 -y "-o$1" "$2"
  sync
}
ours=$(best ./build/bench/extract_bench "$work/package.7z" "$work/out")
theirs=$(best sevenzip_then_sync "$work/out" "$work/package.7z")
cmp -s "$work/src/f01.dat" "$work/out/f01.dat" || { echo "extracted data differs"; exit 1; }
python3 -c "print('package: %.0f MB; updater: %s s, 7z x + sync: %s s; the updater takes %.2fx the time (goal: at most 1.2x)' % ($(stat -c %s "$work/package.7z") / 1e6, '$ours', '$theirs', $ours / $theirs))"

rm -rf "$work/small" "$work/small.7z"
mkdir -p "$work/small"
python3 - "$work/small" <<'PY'
import os, random, sys
rng = random.Random(11)
for i in range(10000):
    with open(os.path.join(sys.argv[1], "m%05d.dat" % i), "wb") as out:
        out.write(bytes(rng.getrandbits(8) for _ in range(rng.randint(100, 4000))))
PY
(cd "$work/small" && 7z a -bd -bso0 ../small.7z ./*)
ours=$(best ./build/bench/extract_bench "$work/small.7z" "$work/out")
theirs=$(best sevenzip_then_sync "$work/out" "$work/small.7z")
[ "$(ls "$work/out" | wc -l)" -eq 10000 ] || { echo "not every member was unpacked"; exit 1; }
python3 -c "print('10,000 small members: updater: %s s, 7z x + sync: %s s; the updater takes %.2fx the time (goal: at most 1.5x)' % ('$ours', '$theirs', $ours / $theirs))"
