"""Extraction benchmark: the updater's unpacking (into a staging folder, synced once at the
end) against `7z x` of the same archive followed by `sync`, in interleaved rounds (medians and
spread, whole processes timed):
  1. a package of about 50 MB (80 MB in 40 files, half random, half text);
  2. a package of 10,000 small members (100 to 4,000 bytes each).

usage: extract.py WORK [--rounds R]
"""
import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import interleaved, median, record, spread, timed  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "bench", "extract_bench")


def make_large(folder):
    rng = random.Random(7)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(4000)]
    for i in range(40):
        size = 80 * 1000 * 1000 // 40
        with open(os.path.join(folder, "f%02d.dat" % i), "wb") as out:
            if i % 2:
                out.write(os.urandom(size))
            else:
                text = bytearray()
                while len(text) < size:
                    text += rng.choice(words) + b" "
                out.write(bytes(text[:size]))


def make_small(folder):
    rng = random.Random(11)
    for i in range(10000):
        with open(os.path.join(folder, "m%05d.dat" % i), "wb") as out:
            out.write(rng.randbytes(rng.randint(100, 4000)))


def package(work, name, make):
    """Makes the members in WORK/NAME and packs them into WORK/NAME.7z with the 7z program."""
    folder = os.path.join(work, name)
    archive = folder + ".7z"
    shutil.rmtree(folder, ignore_errors=True)
    if os.path.exists(archive):
        os.remove(archive)
    os.makedirs(folder)
    make(folder)
    members = sorted(os.listdir(folder))
    subprocess.run(["7z", "a", "-bd", "-bso0", archive] + members, cwd=folder, check=True)
    return folder, archive


def compare(work, folder, archive, rounds):
    out = os.path.join(work, "out")

    def clean(_):
        shutil.rmtree(out, ignore_errors=True)
        os.sync()  # the previous command's writes are not this one's

    def sevenzip():
        seconds = timed(["7z", "x", "-bd", "-bso0", "-y", "-o" + out, archive])[0]
        return seconds + timed(["sync"])[0]

    times = interleaved([("updater", lambda: timed([BENCH, archive, out])[0]),
                         ("7z", sevenzip)], rounds, before=clean)
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([BENCH, archive, out], stdout=subprocess.DEVNULL, check=True)
    same = filecmp.dircmp(folder, out)
    if same.left_only or same.right_only or same.diff_files:
        sys.exit("the updater's unpacking differs from the members")
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("--rounds", type=int, default=5)
    a = parser.parse_args()
    for name, make, what, goal in (
            ("large", make_large, "package of %.0f MB", 1.2),
            ("small", make_small, "package of 10,000 small members (%.1f MB)", 1.5)):
        folder, archive = package(a.work, name, make)
        times = compare(a.work, folder, archive, a.rounds)
        ratio = median(times["updater"]) / median(times["7z"])
        label = what % (os.path.getsize(archive) / 1e6)
        print("%s, %d interleaved rounds: updater %s, 7z x + sync %s; the updater takes %.2fx "
              "the time (goal: at most %.1fx)" % (label, a.rounds, spread(times["updater"]),
                                                 spread(times["7z"]), ratio, goal))
        record("extract", "%s: the updater's time against `7z x` + `sync`" % label, "",
               "%.2fx" % ratio)


if __name__ == "__main__":
    main()
