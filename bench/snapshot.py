"""Measures the console's snapshot over the scan benchmark's tree (bench/scan.py build WORK):
creation reads every file, the check hashes only executables. Both are compared with md5sum
over all files of the tree in the same run, with a warm cache."""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "bench", "snapshot_bench")


def main(work):
    tree = os.path.join(work, "tree")
    program = os.path.join(work, "program")
    files = [os.path.join(d, f) for d, _, names in os.walk(tree) for f in names]
    subprocess.run(["find", tree, "-type", "f", "-exec", "cat", "{}", "+"],
                   stdout=subprocess.DEVNULL, check=True)
    start = time.perf_counter()
    subprocess.run(["xargs", "-0", "md5sum"], input="\0".join(files).encode(),
                   stdout=subprocess.DEVNULL, check=True)
    md5_s = time.perf_counter() - start
    out = subprocess.run([BENCH, program, "C:"], capture_output=True, text=True,
                         check=True).stdout.split()
    count, create_s, check_s, listed = int(out[1]), float(out[3]), float(out[5]), int(out[7])
    print("md5sum over all %d files: %.3f s" % (len(files), md5_s))
    print("snapshot creation over %d files: %.3f s, %.2fx md5sum's speed (goal: at least 0.9x)"
          % (count, create_s, md5_s / create_s))
    print("check of the executables: %.3f s, %.2fx md5sum's speed, %d listed (goal: faster "
          "than creation, none listed)" % (check_s, md5_s / check_s, listed))


if __name__ == "__main__":
    main(sys.argv[1])
