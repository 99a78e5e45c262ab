"""Builds the scan benchmark's data and measures the scan against its limits and peers.

build WORK [--files N] [--small N]: a tree of N files (3,000 by default; a third start with
"MZ", sizes log-uniform from 1 KB, hidden and nested folders) in WORK/tree, a program folder
WORK/program whose store holds 1,000,000 keys and names (ten of them match files of the
tree), a store of 5,000,000 in WORK/store5m, a 2,000-level folder tree in WORK/deep, small
trees for the system-call count and, with --small, a tree of N small files in WORK/small.

measure WORK [--rounds R]: interleaved rounds, medians. The whole veskarscan run and its
session (the scan without the store load) with --jobs 1 and --jobs N, each against md5sum
and the one-core MD5 limit (the same bytes through OpenSSL EVP with 256 KiB reads), warm and
cold (each file's pages evicted with posix_fadvise DONTNEED before every command); the store
load; the memory of deep walks; system calls per file; clamscan and hashdeep where installed.
Set OLD_SCAN to another veskarscan to compare with it, in the same interleaved rounds, on the
tree and on the small-file tree.
"""
import argparse
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
TOOL = os.path.join(BUILD, "src/tools/veskar-data")
SCAN = os.path.join(BUILD, "src/scanner/cli/veskarscan")
BENCH = os.path.join(BUILD, "bench/scan_bench")
POSITIONS = [1, 3, 5, 8, 11, 14, 17, 20, 23, 26, 29, 31]
JOBS = os.cpu_count() or 1


def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def program_folder(path, drive_root):
    shutil.rmtree(path, ignore_errors=True)
    run([TOOL, "init", path], stdout=subprocess.DEVNULL)
    with open(os.path.join(path, "product.ini"), "ab") as ini:
        ini.write(("\r\n[drives]\r\nC=%s\r\nC.type=fixed\r\n" % drive_root).encode())


def write_store(work, program, keys, count):
    """Writes `count` keys (the given ones last) and as many names into the program folder."""
    rng = random.Random(count)
    keys = ["%012X" % rng.getrandbits(48) for _ in range(count - len(keys))] + keys
    names = "".join("Trojan.Win32.Bench%d\n" % i for i in range(count))
    encoded = run([TOOL, "encode", "threat-name"], input=names, capture_output=True,
                  text=True).stdout
    for text, target in (("\n".join(keys) + "\n", "data/lib71.dat"), (encoded, "data/lib72.dat")):
        plain = os.path.join(work, "list.txt")
        with open(plain, "w") as out:
            out.write(text)
        run([TOOL, "zip-list", "--program-folder", program, plain, os.path.join(program, target)])
        os.remove(plain)


def make_files(root, count, max_size, rng, mz_every=3, folders_count=60):
    folders = [root]
    for i in range(folders_count):
        parent = rng.choice(folders)
        folders.append(os.path.join(parent, (".hidden%d" if i % 7 == 0 else "dir%d") % i))
    for f in folders:
        os.makedirs(f, exist_ok=True)
    mz_files = []
    for i in range(count):
        size = int(1024 * ((max_size / 1024) ** rng.random()))
        mz = i % mz_every == 0
        body = (b"MZ" if mz else b"PK") + os.urandom(size - 2)
        path = os.path.join(rng.choice(folders), "f%d%s" % (i, ".exe" if mz else ".dat"))
        with open(path, "wb") as out:
            out.write(body)
        if mz:
            mz_files.append((path, hashlib.md5(body).hexdigest().upper(), size))
    return mz_files


def build(work, files, small):
    rng = random.Random(42)
    tree = os.path.join(work, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    # About 1 GB at 3,000 files; larger trees get smaller files (2.8 GB at 30,000).
    mz_files = make_files(tree, files, 3 << 20 if files <= 3000 else 600 << 10, rng,
                          folders_count=max(60, files // 50))
    program = os.path.join(work, "program")
    program_folder(program, tree)
    write_store(work, program, ["".join(d[p] for p in POSITIONS) for _, d, _ in mz_files[:10]],
                1_000_000)
    store5m = os.path.join(work, "store5m")
    program_folder(store5m, tree)
    write_store(work, store5m, [], 5_000_000)
    with open(os.path.join(work, "mz.list"), "w") as out:
        out.write("".join(p + "\n" for p, _, _ in mz_files))
    # Peers get the same signatures: full digests for those that match, random for the rest.
    with open(os.path.join(work, "bench.hdb"), "w") as hdb, \
            open(os.path.join(work, "known.txt"), "w") as known:
        known.write("%%%% HASHDEEP-1.0\n%%%% size,md5,filename\n")
        for i in range(1_000_000 - 10):
            digest = "%032x" % rng.getrandbits(128)
            hdb.write("%s:%d:Bench.%d\n" % (digest, 1000 + i, i))
            known.write("%d,%s,x%d\n" % (1000 + i, digest, i))
        for path, digest, size in mz_files[:10]:
            hdb.write("%s:%d:Bench.Signed\n" % (digest.lower(), size))
            known.write("%d,%s,%s\n" % (size, digest.lower(), path))

    # A 2,000-level tree, one small file and one MZ file a level, and a store-less program
    # folder for it; made relative to each level, as its paths outgrow PATH_MAX.
    deep = os.path.join(work, "deep")
    run(["rm", "-rf", deep])  # deeper than shutil.rmtree can recurse
    os.makedirs(deep)
    fd = os.open(deep, os.O_RDONLY)
    for i in range(2000):
        os.mkdir("level%04d" % i, dir_fd=fd)
        child = os.open("level%04d" % i, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = child
        for name, body in (("f.txt", b"text"), ("g.exe", b"MZ" + bytes(100))):
            out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(out, body)
            os.close(out)
    os.close(fd)
    program_folder(os.path.join(work, "deep-program"), deep)

    # Trees for the system-call count: 500 small files that are no MZ files, 500 that are.
    for name, head in (("calls-plain", b"PK"), ("calls-mz", b"MZ"), ("calls-empty", None)):
        folder = os.path.join(work, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for i in range(500 if head else 0):
            with open(os.path.join(folder, "f%d" % i), "wb") as out:
                out.write(head + bytes(998))
        program_folder(os.path.join(work, name + "-program"), folder)

    if small:
        folder = os.path.join(work, "small")
        shutil.rmtree(folder, ignore_errors=True)
        for i in range(small):
            sub = os.path.join(folder, "d%d" % (i // 1000))
            if i % 1000 == 0:
                os.makedirs(sub)
            with open(os.path.join(sub, "f%d" % i), "wb") as out:
                out.write((b"MZ" if i % 10 == 0 else b"PK") + os.urandom(98))
        program_folder(os.path.join(work, "small-program"), folder)
    os.sync()
    print("built %d files (%d MZ, %.0f MB MZ), stores of 1,000,000 and 5,000,000 signatures%s "
          "in %s" % (files, len(mz_files), sum(s for _, _, s in mz_files) / 1e6,
                     ", %d small files" % small if small else "", work))


def evict(folder):
    """Drops the cached pages of every file below `folder`."""
    for base, _, names in os.walk(folder):
        for name in names:
            try:
                fd = os.open(os.path.join(base, name), os.O_RDONLY | os.O_NONBLOCK)
            except OSError:
                continue
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)


def warm(folder):
    run(["find", folder, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL)


def timed(args, stdin=None):
    start = time.perf_counter()
    result = subprocess.run(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, result.stdout.decode(errors="replace")


def scan_args(program, jobs, scan=SCAN):
    args = [scan, "--program-folder", program, "--no-heuristic"]
    if jobs:
        args += ["--jobs", str(jobs)]
    return args + ["C:"]


def session_seconds(out):
    return float(out.split("Time: ")[1].split()[0])


def peak_rss_mb(args):
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", code] + args, capture_output=True,
                              text=True).stdout.strip()) / 1024


def median(values):
    return statistics.median(values)


def compare_with_limits(work, rounds, cold):
    """Interleaved rounds of the scan with one and N jobs, md5sum and the EVP loop."""
    tree = os.path.join(work, "tree")
    program = os.path.join(work, "program")
    mz_list = os.path.join(work, "mz.list")
    old = os.environ.get("OLD_SCAN")
    names = ["run1", "runN", "md5sum", "evp"] + (["oldrun1", "oldrunN"] if old else [])
    times = {k: [] for k in names + ["session1", "sessionN", "oldsession1", "oldsessionN"]}
    found = None
    for _ in range(rounds):
        for name in names:
            if cold:
                evict(tree)
            if "run" in name:
                jobs = 1 if name.endswith("1") else JOBS
                seconds, out = timed(scan_args(program, jobs, old if name.startswith("old")
                                               else SCAN))
                times[name].append(seconds)
                times[name.replace("run", "session")].append(session_seconds(out))
                found = out.count(" FOUND")
            elif name == "md5sum":
                with open(mz_list) as files:
                    times[name].append(timed(["xargs", "md5sum"], stdin=files)[0])
            else:
                out = timed([BENCH, "md5", mz_list])[1]
                times[name].append(float(out.split()[3]))
    m = {k: median(v) for k, v in times.items() if v}
    label = "cold" if cold else "warm"
    print("%s, median of %d interleaved rounds (%d detections):" % (label, rounds, found))
    for what, jobs in (("session", "1"), ("session", "N"), ("run", "1"), ("run", "N")):
        t = m[what + jobs]
        print("  %-7s --jobs %-2s %6.3f s: %.2fx md5sum's speed, %.2fx the one-core MD5 "
              "limit's time" % (what, JOBS if jobs == "N" else 1, t, m["md5sum"] / t,
                                t / m["evp"]))
    print("  md5sum %.3f s, EVP loop %.3f s; --jobs %d session is %.2fx faster than --jobs 1"
          % (m["md5sum"], m["evp"], JOBS, m["session1"] / m["sessionN"]))
    if old:
        for what, jobs in (("session", "1"), ("session", "N"), ("run", "1"), ("run", "N")):
            t, o = m[what + jobs], m["old" + what + jobs]
            print("  OLD_SCAN %-7s --jobs %-2s %6.3f s; this build's time is %+.1f%% of it"
                  % (what, JOBS if jobs == "N" else 1, o, (t / o - 1) * 100))


def store_load(work):
    for name in ("program", "store5m"):
        loads = [subprocess.run([BENCH, "load", os.path.join(work, name)], capture_output=True,
                                text=True).stdout.split() for _ in range(5)]
        seconds = median(float(f[5]) for f in loads)
        peak = median(int(f[7]) for f in loads) / 1024
        print("store load of %s keys and names: %.3f s, peak %.0f MB (process included)"
              % (loads[0][1], seconds, peak))
    empty = subprocess.run([BENCH, "load", os.path.join(work, "deep-program")],
                           capture_output=True, text=True).stdout.split()
    print("  (a process with an empty store peaks at %.0f MB)" % (int(empty[7]) / 1024))


def deep_walk(work):
    program = os.path.join(work, "deep-program")
    for jobs in (1, JOBS):
        print("2,000-level tree, --jobs %d: peak %.0f MB for the whole veskarscan process" % (
            jobs, peak_rss_mb(scan_args(program, jobs))))


def system_calls(work):
    if not shutil.which("strace"):
        print("system calls: strace not installed")
        return

    def calls(name, jobs):
        out = os.path.join(work, "strace.txt")
        run(["strace", "-f", "-c", "-o", out] +
            scan_args(os.path.join(work, name + "-program"), jobs), stdout=subprocess.DEVNULL)
        counts = {}
        for line in open(out):
            f = line.split()
            if len(f) >= 5 and f[3].isdigit() and f[-1] not in ("total", "futex"):
                counts[f[-1]] = int(f[3])
        return counts

    for jobs in (1, JOBS):
        empty = calls("calls-empty", jobs)
        for name, what in (("calls-plain", "a file that is no MZ file"), ("calls-mz", "an MZ file")):
            c = calls(name, jobs)
            per = {k: (v - empty.get(k, 0)) / 500 for k, v in c.items()}
            per = {k: v for k, v in per.items() if v >= 0.05}
            print("system calls for %s, --jobs %d: %.2f (%s)" % (
                what, jobs, sum(per.values()),
                ", ".join("%s %.2f" % kv for kv in sorted(per.items(), key=lambda kv: -kv[1]))))


def small_files(work):
    folder = os.path.join(work, "small")
    if not os.path.isdir(folder):
        return
    program = os.path.join(work, "small-program")
    warm(folder)
    scans = [("--jobs 1", scan_args(program, 1)), ("--jobs %d" % JOBS, scan_args(program, JOBS))]
    if os.environ.get("OLD_SCAN"):
        scans.append(("OLD_SCAN", scan_args(program, 0, os.environ["OLD_SCAN"])))
    times = {name: [] for name, _ in scans}
    for _ in range(3):
        for name, args in scans:
            times[name].append(timed(args)[0])
    count = sum(len(n) for _, _, n in os.walk(folder))
    print("%d small files, warm: %s" % (count, ", ".join(
        "%s %.2f s" % (name, median(t)) for name, t in times.items())))


def peers(work, rounds):
    tree = os.path.join(work, "tree")
    warm(tree)
    scan = median(timed(scan_args(os.path.join(work, "program"), JOBS))[0] for _ in range(rounds))
    for name, args in (("clamscan", ["clamscan", "--no-summary", "-r", "-d",
                                     os.path.join(work, "bench.hdb"), tree]),
                       ("hashdeep", ["hashdeep", "-c", "md5", "-r", "-m", "-k",
                                     os.path.join(work, "known.txt"), tree])):
        if shutil.which(name):
            peer = median(timed(args)[0] for _ in range(rounds))
            print("%s: %.3f s, %.2fx veskarscan's time" % (name, peer, peer / scan))
        else:
            print("%s: not installed" % name)


def measure(work, rounds):
    warm(os.path.join(work, "tree"))
    compare_with_limits(work, rounds, cold=False)
    compare_with_limits(work, max(3, rounds // 2), cold=True)
    store_load(work)
    deep_walk(work)
    system_calls(work)
    small_files(work)
    peers(work, 3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["build", "measure"])
    parser.add_argument("work")
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--small", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=5)
    a = parser.parse_args()
    if a.action == "build":
        build(a.work, a.files, a.small)
    else:
        measure(a.work, a.rounds)


if __name__ == "__main__":
    main()
