"""Console benchmark: the idle memory of the console with all nine web panels loaded and the
time to its main window's first paint, each against a reference started in the same rounds.

usage: console.py WORK [--rounds R] [--xvfb]

WORK/demo is the demo program folder (veskar-data demo) with the console copied in, and
WORK/demo-update/server the demo's web site (scripts/demo-web.sh), served on 127.0.0.1 while
the benchmark runs. Each round starts, one after another:
- the console as users get it;
- the same console with VESKAR_BROWSER_DEFAULTS=1: the embedded browser's own process model
  and profile (a renderer per panel), the reference for memory;
- bench/ConsoleBench.cpp, a bare Qt window of the console's size, the reference for the time
  to first paint.
The console (with VESKAR_CONSOLE_TRACE=1) writes a line on stderr at its first paint and at
each panel's load; once all nine have loaded and it has been left idle for two seconds, the
Pss of /proc/PID/smaps_rollup is summed over the console and every process below it, and
so is its footprint: every page mapped by those processes counted once (their page frames from
/proc/PID/pagemap, which needs root), which other programs mapping the same libraries (a
browser, another test's console) can't lower as they lower Pss on a shared machine. Times
run from just before the program is started. Medians of the rounds (the load around the run,
and whether it was noisy, are printed by bench/prepare.sh). QTWEBENGINE_CHROMIUM_FLAGS of the
environment reaches both consoles (the console appends its own switches to it).
"""
import argparse
import array
import os
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
TOOL = os.path.join(BUILD, "src/tools/veskar-data")
CONSOLE = os.path.join(BUILD, "src/console/ui/Veskar ZazeDaduroz")
BARE = os.path.join(BUILD, "bench/console_bench")
PANELS = 9
SETTLE = 2.0
TIMEOUT = 120.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def lay_out(work, port):
    """The demo program folder with the console, and the demo's web site pointed at `port`."""
    for name in ("demo", "demo-update", "scripts"):
        shutil.rmtree(os.path.join(work, name), ignore_errors=True)
    subprocess.run([TOOL, "demo", os.path.join(work, "demo")], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy2(CONSOLE, os.path.join(work, "demo"))
    # demo-web.sh lays out the site beside the demo folder of its checkout: run a copy in WORK.
    os.makedirs(os.path.join(work, "scripts"))
    shutil.copy2(os.path.join(ROOT, "scripts/demo-web.sh"), os.path.join(work, "scripts"))
    subprocess.run(["bash", os.path.join(work, "scripts/demo-web.sh"), str(port)], check=True)
    return os.path.join(work, "demo", os.path.basename(CONSOLE))


def wait_for_port(port):
    end = time.time() + 30
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit("the demo site did not start")


def descendants(pid):
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                fields = open("/proc/%s/stat" % name).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            parents.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def pss_kb(pid):
    try:
        for line in open("/proc/%d/smaps_rollup" % pid):
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def resident_ranges(pid):
    """The address ranges of `pid`'s mappings that have pages in memory."""
    ranges, current = [], None
    for line in open("/proc/%d/smaps" % pid):
        head = line.split(None, 1)[0]
        if not head.endswith(":"):
            start, end = head.split("-")
            current = (int(start, 16), int(end, 16))
        elif head == "Rss:" and int(line.split()[1]) > 0:
            ranges.append(current)
    return ranges


def footprint_mb(pids):
    """MB of the pages mapped by `pids`, each counted once; None without the right to see page
    frames."""
    page = os.sysconf("SC_PAGE_SIZE")
    frames = set()
    try:
        for pid in pids:
            with open("/proc/%d/pagemap" % pid, "rb") as pagemap:
                for start, end in resident_ranges(pid):
                    pagemap.seek(start // page * 8)
                    entries = array.array("Q")
                    entries.frombytes(pagemap.read((end - start) // page * 8))
                    frames.update(e & ((1 << 55) - 1) for e in entries if e >> 63)
    except OSError:
        return None
    frames.discard(0)  # frame numbers read as 0 without the right to see them
    return len(frames) * page / 2**20 if frames else None


def start_display():
    """An Xvfb display of its own; its number and process."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return ":" + number.decode().strip(), xvfb


def run(program, env, panels):
    """Starts `program`, waits for its first paint and `panels` panel loads, then (for a console)
    reads its memory. Returns (seconds to first paint, MB of Pss or None, processes, MB of
    footprint or None)."""
    events = []
    done = threading.Event()

    def read(stream):
        for line in stream:
            words = line.split()
            if len(words) >= 3 and words[0] == "veskar-trace":
                events.append((words[1], int(words[-1]) / 1e6))
                painted = any(e[0] == "first-paint" for e in events)
                loaded = sum(e[0] == "panel-loaded" for e in events)
                if painted and loaded >= panels:
                    done.set()
        done.set()

    start = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, errors="replace")
    reader = threading.Thread(target=read, args=(process.stderr,), daemon=True)
    reader.start()
    helpers = []
    try:
        if not done.wait(TIMEOUT) or process.poll() is not None:
            raise SystemExit("%s: no first paint and %d panel loads within %d s (saw %s)"
                             % (program, panels, TIMEOUT, [e[0] for e in events]))
        paint = next(t for name, t in events if name == "first-paint") - start
        memory = footprint = None
        if panels:
            time.sleep(SETTLE)
            helpers = descendants(process.pid)
            memory = sum(pss_kb(pid) for pid in [process.pid] + helpers) / 1024
            footprint = footprint_mb([process.pid] + helpers)
        return paint, memory, 1 + len(helpers), footprint
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        for pid in helpers:  # the browser's processes, should one outlive the console
            try:
                os.kill(pid, 9)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--xvfb", action="store_true")
    args = parser.parse_args()

    port = free_port()
    console = lay_out(args.work, port)
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind",
                               "127.0.0.1", "--directory",
                               os.path.join(args.work, "demo-update/server")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xvfb = None
    try:
        wait_for_port(port)
        env = dict(os.environ, VESKAR_CONSOLE_TRACE="1")
        env.pop("VESKAR_BROWSER_DEFAULTS", None)
        if args.xvfb:
            env["DISPLAY"], xvfb = start_display()
            env["QT_QPA_PLATFORM"] = "xcb"
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"
        kinds = {
            "console": (console, dict(env), PANELS),
            "defaults": (console, dict(env, VESKAR_BROWSER_DEFAULTS="1"), PANELS),
            "bare": (BARE, dict(env), 0),
        }
        for kind, (program, kind_env, panels) in kinds.items():  # warm the page cache
            kind_env["VESKAR_INSTANCE_SLOT"] = "veskar-bench-%d" % os.getpid()
            run(program, kind_env, panels)
        results = {kind: [] for kind in kinds}
        for _ in range(args.rounds):
            for kind, (program, kind_env, panels) in kinds.items():
                results[kind].append(run(program, kind_env, panels))
    finally:
        server.terminate()
        server.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

    def median(kind, index):
        values = [r[index] for r in results[kind] if r[index] is not None]
        return statistics.median(values) if values else None

    memory, reference = median("console", 1), median("defaults", 1)
    paint, paint_defaults, paint_bare = (median(k, 0) for k in ("console", "defaults", "bare"))
    print("console benchmark: %s, %d rounds (medians), demo site, %d panels"
          % ("Xvfb" if args.xvfb else "offscreen", args.rounds, PANELS))
    print("idle memory with all panels loaded (Pss of the console and its browser processes):")
    print("  console                      %7.1f MB  %2d processes"
          % (memory, median("console", 2)))
    print("  browser defaults (reference) %7.1f MB  %2d processes"
          % (reference, median("defaults", 2)))
    print("  ratio                        %7.2fx   goal: <= 150 MB (%s)"
          % (memory / reference, "met" if memory <= 150 else "not met"))
    footprint, footprint_reference = median("console", 3), median("defaults", 3)
    if footprint and footprint_reference:
        print("footprint (every page of those processes once, whoever else maps it):")
        print("  console                      %7.1f MB" % footprint)
        print("  browser defaults (reference) %7.1f MB" % footprint_reference)
        print("  ratio                        %7.2fx   goal: <= 150 MB (%s)"
              % (footprint / footprint_reference, "met" if footprint <= 150 else "not met"))
    print("time to the main window's first paint:")
    print("  console                      %7.3f s" % paint)
    print("  bare Qt window (reference)   %7.3f s   ratio %.2fx" % (paint_bare, paint / paint_bare))
    print("  browser defaults             %7.3f s   ratio %.2fx"
          % (paint_defaults, paint / paint_defaults))
    print("  goal: <= 1.0 s (%s)" % ("met" if paint <= 1.0 else "not met"))


if __name__ == "__main__":
    main()
