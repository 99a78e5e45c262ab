"""Builds the scan benchmark's data and measures the scan against its limits and peers.

build WORK [--files N] [--small N]: a tree of N files (3,000 by default; a third start with
"MZ", sizes log-uniform from 1 KB, hidden and nested folders) in WORK/tree, a program folder
WORK/program whose store holds 1,000,000 keys and names (ten of them match files of the
tree), a store of 5,000,000 in WORK/store5m, a 2,000-level folder tree in WORK/deep, small
trees for the system-call count and, with --small, a tree of N small files in WORK/small.

measure WORK [--rounds R]: interleaved rounds, medians and spread. The whole veskarscan run
and its session (the scan without the store load) with --jobs 1 and --jobs N, each against
md5sum and the one-core MD5 limit (the same bytes through OpenSSL EVP with 256 KiB reads),
warm and cold (each file's pages evicted with posix_fadvise DONTNEED before every command);
the store opened the first time after a list changed and warm; a one-file scan end to end
against md5sum of that file; the memory of deep walks; system calls per file; the small-file
tree against md5sum; clamscan and hashdeep, where installed, over the same MZ files.
Set OLD_SCAN to another veskarscan to compare with it, in the same interleaved rounds, on the
tree and on the small-file tree.
"""
import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import interleaved, median, record, spread, timed  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
TOOL = os.path.join(BUILD, "src/tools/veskar-data")
SCAN = os.path.join(BUILD, "src/scanner/cli/veskarscan")
BENCH = os.path.join(BUILD, "bench/scan_bench")
POSITIONS = [1, 3, 5, 8, 11, 14, 17, 20, 23, 26, 29, 31]
JOBS = os.cpu_count() or 1
# The scan examines files up to this size in a walk; peers get the same cap.
SIZE_CAP = 20_000_000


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


def built(work, name, wanted):
    """Whether WORK holds the data `wanted` stands for already (as its stamp says); if not,
    the stamp is removed until the data is built anew."""
    path = os.path.join(work, name)
    if os.path.exists(path) and open(path).read() == wanted:
        print("the data for %s is in %s already" % (wanted.strip(), work))
        return True
    if os.path.exists(path):
        os.remove(path)
    return False


def stamp(work, name, wanted):
    os.sync()
    with open(os.path.join(work, name), "w") as out:
        out.write(wanted)


def build(work, files, small):
    if not built(work, "built.txt", "files %d\n" % files):
        build_tree(work, files)
    if small and not built(work, "built-small.txt", "small %d\n" % small):
        build_small(work, small)


def build_tree(work, files):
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

    stamp(work, "built.txt", "files %d\n" % files)
    print("built %d files (%d MZ, %.0f MB MZ), stores of 1,000,000 and 5,000,000 signatures "
          "in %s" % (files, len(mz_files), sum(s for _, _, s in mz_files) / 1e6, work))


def build_small(work, small):
    folder = os.path.join(work, "small")
    shutil.rmtree(folder, ignore_errors=True)
    for i in range(small):
        sub = os.path.join(folder, "d%d" % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(sub)
        with open(os.path.join(sub, "f%d" % i), "wb") as out:
            out.write((b"MZ" if i % 10 == 0 else b"PK") + os.urandom(98))
    program_folder(os.path.join(work, "small-program"), folder)
    stamp(work, "built-small.txt", "small %d\n" % small)
    print("built %s small files in %s" % (format(small, ","), folder))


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


def mz_files_of(work):
    """The MZ files of the tree (the list the peers and md5sum get) and their bytes."""
    with open(os.path.join(work, "mz.list")) as f:
        paths = f.read().split("\n")[:-1]
    return paths, sum(os.path.getsize(p) for p in paths)


def md5sum_of_list(path):
    with open(path) as files:
        return timed(["xargs", "-d", "\n", "md5sum"], stdin=files)[0]


def compare_with_limits(work, rounds, cold):
    """Interleaved rounds of the scan with one and N jobs, md5sum and the EVP loop."""
    tree = os.path.join(work, "tree")
    program = os.path.join(work, "program")
    mz_list = os.path.join(work, "mz.list")
    old = os.environ.get("OLD_SCAN")
    found = []

    def scan(jobs, binary, prefix):
        def measure():
            seconds, out = timed(scan_args(program, jobs, binary))
            found.append(out.count(" FOUND"))
            suffix = "1" if jobs == 1 else "N"
            return {prefix + "run" + suffix: seconds,
                    prefix + "session" + suffix: session_seconds(out)}
        return measure

    def evp():
        return float(timed([BENCH, "md5", mz_list])[1].split()[3])

    commands = [("run1", scan(1, SCAN, "")), ("runN", scan(JOBS, SCAN, "")),
                ("md5sum", lambda: md5sum_of_list(mz_list)), ("evp", evp)]
    if old:
        commands += [("oldrun1", scan(1, old, "old")), ("oldrunN", scan(JOBS, old, "old"))]
    times = interleaved(commands, rounds, before=(lambda _: evict(tree)) if cold else None)
    m = {k: median(v) for k, v in times.items()}
    label = "cold" if cold else "warm"
    paths, size = mz_files_of(work)
    files = sum(len(n) for _, _, n in os.walk(tree))
    title = "%s files, %s of them MZ files (%.0f MB)" % (
        format(files, ","), format(len(paths), ","), size / 1e6)
    record("titles", "scan", "", title)
    print("%s, %s, median of %d interleaved rounds (%d detections):"
          % (title, label, rounds, found[0]))
    print("  md5sum over the MZ files %s; EVP loop %s" % (spread(times["md5sum"]),
                                                        spread(times["evp"])))
    for what, jobs in (("session", "1"), ("session", "N"), ("run", "1"), ("run", "N")):
        t = m[what + jobs]
        print("  %-7s --jobs %-2s %s: %.2fx md5sum's speed, %.2fx the one-core MD5 limit's "
              "time" % (what, JOBS if jobs == "N" else 1, spread(times[what + jobs]),
                        m["md5sum"] / t, t / m["evp"]))
    print("  --jobs %d session is %.2fx faster than --jobs 1" % (JOBS, m["session1"] /
                                                                 m["sessionN"]))
    for jobs in ("N", "1"):
        record("scan", "scan session, `--jobs %d`: speed against md5sum"
               % (JOBS if jobs == "N" else 1), label, "%.2fx" % (m["md5sum"] / m["session" + jobs]))
    record("scan", "session time against the one-core MD5 limit, `--jobs %d` / `--jobs 1`" % JOBS,
           label, "%.2fx / %.2fx" % (m["sessionN"] / m["evp"], m["session1"] / m["evp"]))
    record("scan", "whole run with the 1,000,000-signature store, `--jobs %d` / `--jobs 1`: "
           "speed against md5sum" % JOBS, label,
           "%.2fx / %.2fx" % (m["md5sum"] / m["runN"], m["md5sum"] / m["run1"]))
    if old:
        for what, jobs in (("session", "1"), ("session", "N"), ("run", "1"), ("run", "N")):
            t, o = m[what + jobs], m["old" + what + jobs]
            print("  OLD_SCAN %-7s --jobs %-2s %s; this build's time is %+.1f%% of it"
                  % (what, JOBS if jobs == "N" else 1, spread(times["old" + what + jobs]),
                     (t / o - 1) * 100))


def load_store(folder, mode="load"):
    """scan_bench's figures for opening the store: (keys, seconds, peak KiB). Mode "load"
    goes through the cache as the programs do, "load-lists" reads the lists without it."""
    f = run([BENCH, mode, folder], capture_output=True, text=True).stdout.split()
    return int(f[1]), float(f[5]), int(f[7])


def store_open(work):
    """The store opened the first time after a list changed (lib71.dat's modification time
    moved, as an update does) and warm, in interleaved rounds with its reference: the lists
    read without the cache, as every start read them before there was one."""
    for name, rounds in (("program", 5), ("store5m", 3)):
        folder = os.path.join(work, name)
        lib = os.path.join(folder, "data", "lib71.dat")
        mtime = os.stat(lib).st_mtime_ns
        turn = [0]
        figures = {}

        def change(what):
            if what == "first":
                # Whole seconds apart, and never twice the same in a row.
                turn[0] = turn[0] % 2 + 1
                os.utime(lib, ns=(mtime, mtime + turn[0] * 1_000_000_000))

        def opened(what):
            def measure():
                keys, seconds, peak = load_store(folder, "load-lists" if what == "lists" else
                                                 "load")
                figures["keys"] = keys
                return {what: seconds, what + "peak": peak / 1024}
            return measure

        times = interleaved([("first", opened("first")), ("warm", opened("warm")),
                             ("lists", opened("lists"))], rounds, before=change)
        count = format(figures["keys"], ",")
        print("store of %s keys and names: first open after a list changed %s, warm %s, "
              "lists read without the cache %s; peak %.0f MB first, %.0f MB warm, %.0f MB "
              "without the cache (process included)"
              % (count, spread(times["first"]), spread(times["warm"]), spread(times["lists"]),
                 median(times["firstpeak"]), median(times["warmpeak"]),
                 median(times["listspeak"])))
        row = "%s signatures" % count
        record("store", row, "first open after a list changed",
               "%.0f ms" % (median(times["first"]) * 1000))
        record("store", row, "warm open", "%.0f ms" % (median(times["warm"]) * 1000))
        lists = median(times["lists"])
        record("store", row, "lists read without the cache (reference)", "%.0f ms" % (lists * 1000))
        record("store", row, "warm / reference", "%.3fx" % (median(times["warm"]) / lists))
        record("store", row, "first / reference", "%.2fx" % (median(times["first"]) / lists))
        record("store", row, "peak memory, warm (process)",
               "%.0f MB" % median(times["warmpeak"]))
    empty = load_store(os.path.join(work, "deep-program"))
    print("  (a process with an empty store peaks at %.0f MB)" % (empty[2] / 1024))


def one_file(work, rounds):
    """One signed MZ file scanned end to end with the 1,000,000-signature store, against
    md5sum of that file: the least any program that answers for the file must do (start,
    read, hash). The start of veskarscan --help is printed beside them."""
    target = mz_files_of(work)[0][0]
    program = os.path.join(work, "program")
    scan = [SCAN, "--program-folder", program, "--no-heuristic", target]
    found = []

    def scan_one():
        seconds, out = timed(scan)
        found.append(" FOUND" in out)
        return seconds

    load_store(program)  # the first open after the lists were written is not this figure
    times = interleaved([("scan", scan_one), ("md5sum", lambda: timed(["md5sum", target])[0]),
                         ("start", lambda: timed([SCAN, "--help"])[0])], rounds)
    m = {k: median(v) for k, v in times.items()}
    print("one MZ file of %.0f KB, 1,000,000 signatures, end to end: veskarscan %s (%s); "
          "md5sum of the file %s; veskarscan --help %s; the scan takes %.1fx md5sum's time"
          % (os.path.getsize(target) / 1e3, spread(times["scan"], "ms", 1000, 1),
             "found" if all(found) else "NOT FOUND", spread(times["md5sum"], "ms", 1000, 1),
             spread(times["start"], "ms", 1000, 1), m["scan"] / m["md5sum"]))
    record("one", "one-file `veskarscan --no-heuristic`, 1,000,000 signatures, end to end", "",
           "%.1f ms, %.1fx the time of `md5sum` of the file (%.1f ms; `veskarscan --help` "
           "%.1f ms)" % (m["scan"] * 1000, m["scan"] / m["md5sum"], m["md5sum"] * 1000,
                         m["start"] * 1000))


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
    listing = os.path.join(work, "small.list")
    with open(listing, "w") as out:
        for base, _, names in os.walk(folder):
            out.write("".join(os.path.join(base, n) + "\n" for n in names))
    count = sum(1 for _ in open(listing))
    warm(folder)
    commands = [("--jobs 1", lambda: timed(scan_args(program, 1))[0]),
                ("--jobs %d" % JOBS, lambda: timed(scan_args(program, JOBS))[0]),
                ("md5sum", lambda: md5sum_of_list(listing))]
    if os.environ.get("OLD_SCAN"):
        old = scan_args(program, 0, os.environ["OLD_SCAN"])
        commands.append(("OLD_SCAN", lambda: timed(old)[0]))
    times = interleaved(commands, 3)
    m = {k: median(v) for k, v in times.items()}
    print("%s small files, warm, whole runs: %s" % (format(count, ","), "; ".join(
        "%s %s" % (name, spread(t)) for name, t in times.items())))
    for name in ("--jobs 1", "--jobs %d" % JOBS):
        print("  %s: %.2fx md5sum's speed (md5sum over all the files)"
              % (name, m["md5sum"] / m[name]))
    record("small", "%s files of 100 bytes, warm, `--jobs %d` / `--jobs 1`: speed against "
           "md5sum over all of them" % (format(count, ","), JOBS), "",
           "%.2fx / %.2fx" % (m["md5sum"] / m["--jobs %d" % JOBS], m["md5sum"] / m["--jobs 1"]))


def peers(work, rounds):
    """veskarscan walks the tree and hashes its MZ files; the peers get those MZ files as
    a list, the same 1,000,000 signatures (MD5 digests) and the same size cap."""
    tree = os.path.join(work, "tree")
    paths, size = mz_files_of(work)
    mz_list = os.path.join(work, "mz.list")
    work_text = "the same %s MZ files (%.0f MB) from a list file" % (format(len(paths), ","),
                                                                    size / 1e6)
    clamscan = ["clamscan", "--no-summary", "--infected", "-d", os.path.join(work, "bench.hdb"),
                "--file-list=" + mz_list, "--max-filesize=%d" % SIZE_CAP,
                "--max-scansize=%d" % SIZE_CAP, "--bytecode=no", "--heuristic-alerts=no",
                "--phishing-sigs=no", "--phishing-scan-urls=no"] + [
        "--scan-%s=no" % t for t in ("pe", "elf", "ole2", "pdf", "swf", "html", "xmldocs",
                                     "hwp3", "onenote", "archive", "image", "mail")]
    hashdeep = ["hashdeep", "-c", "md5", "-m", "-k", os.path.join(work, "known.txt"),
                "-i", str(SIZE_CAP), "-j", str(JOBS), "-f", mz_list]
    described = {
        "clamscan": "clamscan (one thread) over %s, type parsers, archives, bytecode and "
                    "heuristics off, files over %s bytes skipped" % (work_text,
                                                                    format(SIZE_CAP, ",")),
        "hashdeep": "hashdeep -j %d over %s, MD5 only, matched against the signatures, files "
                    "over %s bytes skipped" % (JOBS, work_text, format(SIZE_CAP, ",")),
    }
    found = {}

    def peer_run(name, args):
        def go():
            seconds, out = timed(args)
            found[name] = out.count(" FOUND") if name != "hashdeep" else len(out.splitlines())
            return seconds
        return go

    commands = [("veskarscan", peer_run("veskarscan", scan_args(os.path.join(work, "program"),
                                                               JOBS)))]
    for name, args in (("clamscan", clamscan), ("hashdeep", hashdeep)):
        if shutil.which(name):
            commands.append((name, peer_run(name, args)))
        else:
            print("%s: not installed, left out" % name)
            record("peers", name, "", "not installed")
    warm(tree)
    times = interleaved(commands, rounds)
    scan = median(times["veskarscan"])
    print("peers, warm, whole runs with 1,000,000 signatures each, %d interleaved rounds:"
          % rounds)
    print("  veskarscan --jobs %d walks the tree and hashes its %s MZ files: %s, %d found"
          % (JOBS, format(len(paths), ","), spread(times["veskarscan"]), found["veskarscan"]))
    for name in ("clamscan", "hashdeep"):
        if name in times:
            t = median(times[name])
            print("  %s: %s, %d found; %.2fx veskarscan's time"
                  % (described[name], spread(times[name]), found[name], t / scan))
            record("peers", described[name], "",
                   "%.1fx the time of `veskarscan --jobs %d`" % (t / scan, JOBS))


def measure(work, rounds):
    warm(os.path.join(work, "tree"))
    compare_with_limits(work, rounds, cold=False)
    compare_with_limits(work, max(3, rounds // 2), cold=True)
    store_open(work)
    one_file(work, 11)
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
