"""Builds the scan benchmark's data and measures the scan against its peers.

build WORK: a tree of about 3,000 files (a third start with "MZ", sizes from 1 KB to 3 MB,
hidden and nested folders) in WORK/tree, a program folder in WORK/program whose store holds
1,000,000 keys and names (a few of them match files of the tree), and peer databases.
measure WORK: warm cache, then one run of each tool; prints figures and ratios.
"""
import hashlib
import os
import random
import resource
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
TOOL = os.path.join(BUILD, "src/tools/veskar-data")
SCAN = os.path.join(BUILD, "src/scanner/cli/veskarscan")
BENCH = os.path.join(BUILD, "bench/scan_bench")
FILES = 3000
KEYS = 1_000_000
POSITIONS = [1, 3, 5, 8, 11, 14, 17, 20, 23, 26, 29, 31]


def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def build(work):
    rng = random.Random(42)
    tree = os.path.join(work, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    folders = [tree]
    for i in range(60):
        parent = rng.choice(folders)
        name = (".hidden%d" if i % 7 == 0 else "dir%d") % i
        folders.append(os.path.join(parent, name))
    for f in folders:
        os.makedirs(f, exist_ok=True)
    mz_files = []
    for i in range(FILES):
        size = int(1024 * (3072 ** rng.random()))  # log-uniform, 1 KB to 3 MB
        mz = i % 3 == 0
        body = (b"MZ" if mz else b"PK") + os.urandom(size - 2)
        path = os.path.join(rng.choice(folders), "f%d%s" % (i, ".exe" if mz else ".dat"))
        with open(path, "wb") as out:
            out.write(body)
        if mz:
            mz_files.append((path, hashlib.md5(body).hexdigest().upper(), size))

    program = os.path.join(work, "program")
    shutil.rmtree(program, ignore_errors=True)
    run([TOOL, "init", program], stdout=subprocess.DEVNULL)
    with open(os.path.join(program, "product.ini"), "ab") as ini:
        ini.write(("\r\n[drives]\r\nC=%s\r\nC.type=fixed\r\n" % tree).encode())
    signed = mz_files[:10]
    keys = ["%012X" % rng.getrandbits(48) for _ in range(KEYS - len(signed))]
    keys += ["".join(d[p] for p in POSITIONS) for _, d, _ in signed]
    names = ["Trojan.Win32.Bench%d" % i for i in range(KEYS)]
    with open(os.path.join(work, "keys.txt"), "w") as out:
        out.write("\n".join(keys) + "\n")
    encoded = run([TOOL, "encode", "threat-name"], input="\n".join(names) + "\n",
                  capture_output=True, text=True).stdout
    with open(os.path.join(work, "names.txt"), "w") as out:
        out.write(encoded)
    for text, target in (("keys.txt", "data/lib71.dat"), ("names.txt", "data/lib72.dat")):
        run([TOOL, "zip-list", "--program-folder", program, os.path.join(work, text),
             os.path.join(program, target)])
    # Peers get the same signatures: full digests for those that match, random for the rest.
    with open(os.path.join(work, "bench.hdb"), "w") as hdb, \
            open(os.path.join(work, "known.txt"), "w") as known:
        known.write("%%%% HASHDEEP-1.0\n%%%% size,md5,filename\n")
        for i in range(KEYS - len(signed)):
            digest = "%032x" % rng.getrandbits(128)
            hdb.write("%s:%d:Bench.%d\n" % (digest, 1000 + i, i))
            known.write("%d,%s,x%d\n" % (1000 + i, digest, i))
        for path, digest, size in signed:
            hdb.write("%s:%d:Bench.Signed\n" % (digest.lower(), size))
            known.write("%d,%s,%s\n" % (size, digest.lower(), path))
    with open(os.path.join(work, "mz.list"), "w") as out:
        out.write("\n".join(p for p, _, _ in mz_files) + "\n")
    print("built %d files (%d MZ, %.0f MB MZ) and %d signatures in %s" % (
        FILES, len(mz_files), sum(s for _, _, s in mz_files) / 1e6, KEYS, work))


def timed(args, **kw):
    start = time.perf_counter()
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)
    return time.perf_counter() - start, result


def peak_rss_kb(args):
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", code] + args, capture_output=True,
                              text=True).stdout.strip())


def measure(work):
    tree = os.path.join(work, "tree")
    program = os.path.join(work, "program")
    mz = open(os.path.join(work, "mz.list")).read().split()
    mz_bytes = sum(os.path.getsize(p) for p in mz)
    run(["find", tree, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL)

    scan_s, scan = timed([SCAN, "--program-folder", program, "--no-heuristic", "C:"])
    out = scan.stdout.decode()
    found = out.count(" FOUND")
    session_s = float(out.split("Time: ")[1].split()[0])  # the session alone, without loading
    md5_s, _ = timed(["xargs", "md5sum"], input="\n".join(mz).encode())
    walk = subprocess.run([BENCH, "walk", program, "C:"], capture_output=True, text=True).stdout
    walk_s = float(walk.split()[3])
    find_s, _ = timed(["find", tree])
    load = subprocess.run([BENCH, "load", program], capture_output=True, text=True).stdout.split()
    peak = peak_rss_kb([SCAN, "--program-folder", program, "--no-heuristic", "C:"])

    print("scan session: %.3f s, %d detections, %.0f MB/s of MZ data, %.0f files/s" % (
        session_s, found, mz_bytes / session_s / 1e6, FILES / session_s))
    print("whole veskarscan run with the store load: %.3f s" % scan_s)
    print("md5sum over the MZ files: %.3f s; the scan session runs at %.2fx md5sum's speed, "
          "the whole run at %.2fx" % (md5_s, md5_s / session_s, md5_s / scan_s))
    print("walk: %.3f s, find: %.3f s; walk is %.2fx find's time" % (walk_s, find_s, walk_s / find_s))
    print("store load of %s keys and names: %s s" % (load[1], load[5]))
    print("peak memory of the scan: %.0f MB" % (peak / 1024))
    for name, args in (("clamscan", ["clamscan", "--no-summary", "-r", "-d",
                                     os.path.join(work, "bench.hdb"), tree]),
                       ("hashdeep", ["hashdeep", "-c", "md5", "-r", "-m", "-k",
                                     os.path.join(work, "known.txt"), tree])):
        if shutil.which(name):
            peer_s, _ = timed(args)
            print("%s: %.3f s (%.2fx the scan's time)" % (name, peer_s, peer_s / scan_s))
        else:
            print("%s: not installed" % name)


if __name__ == "__main__":
    {"build": build, "measure": measure}[sys.argv[1]](sys.argv[2])
