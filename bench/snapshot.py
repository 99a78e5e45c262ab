"""Measures the console's snapshot over the scan benchmark's tree (bench/scan.py build WORK):
creation reads every file, the check hashes only executables. Both are compared with md5sum
over all files of the tree, in interleaved rounds with a warm cache (medians and spread)."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import interleaved, median, record, spread, timed  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "bench", "snapshot_bench")


def main(work, rounds=5):
    tree = os.path.join(work, "tree")
    program = os.path.join(work, "program")
    files = [os.path.join(d, f) for d, _, names in os.walk(tree) for f in names]
    subprocess.run(["find", tree, "-type", "f", "-exec", "cat", "{}", "+"],
                   stdout=subprocess.DEVNULL, check=True)
    shown = {}

    def snapshot():
        out = subprocess.run([BENCH, program, "C:"], capture_output=True, text=True,
                             check=True).stdout.split()
        shown["count"], shown["listed"] = int(out[1]), int(out[7])
        return {"create": float(out[3]), "check": float(out[5])}

    times = interleaved([
        ("md5sum", lambda: timed(["xargs", "-0", "md5sum"], input="\0".join(files).encode())[0]),
        ("snapshot", snapshot)], rounds)
    m = {k: median(v) for k, v in times.items()}
    print("snapshot, warm, %d interleaved rounds:" % rounds)
    print("  md5sum over all %d files: %s" % (len(files), spread(times["md5sum"])))
    print("  creation over %d files: %s, %.2fx md5sum's speed (goal: at least 0.9x)"
          % (shown["count"], spread(times["create"]), m["md5sum"] / m["create"]))
    print("  check of the executables: %s, %.2fx md5sum's speed, %d listed (goal: faster "
          "than creation, none listed)" % (spread(times["check"]), m["md5sum"] / m["check"],
                                           shown["listed"]))
    record("snapshot", "snapshot creation over all %s files: speed against md5sum over them"
           % format(len(files), ","), "", "%.2fx" % (m["md5sum"] / m["create"]))
    record("snapshot", "check of the executables against it: speed against the same md5sum",
           "", "%.2fx" % (m["md5sum"] / m["check"]))


if __name__ == "__main__":
    main(sys.argv[1])
