"""Helpers the benchmarks share: timed commands, interleaved rounds with medians and spread,
the machine's load around a run, and result rows for bench/report.sh.

As a program: `timing.py before NAME` prints the load average before a run; `timing.py watch
ROOT_PID NAME` then counts the other processes' load while the run lasts (every thread running
or waiting for the disk, as the kernel's load average counts them, leaving out ROOT_PID and
everything it started) and, when stopped with SIGTERM, prints the load after and whether the
run was noisy: the others' load above 1.0 per core. The load average after a run holds the
run's own work, so it is printed but not judged.
"""
import json
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

NOISY_PER_CORE = 1.0


def cores():
    return os.cpu_count() or 1


def load_average():
    """The 1, 5 and 15 minute load averages."""
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def timed(args, stdin=None, input=None):
    """Runs a command; returns its wall time in seconds and its output."""
    start = time.perf_counter()
    result = subprocess.run(args, stdin=stdin, input=input, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, result.stdout.decode(errors="replace")


def interleaved(commands, rounds, before=None):
    """Runs each (name, measure) of `commands` in turn, `rounds` times over, so that a change
    in the machine's load falls on every command alike. A measure returns its seconds, or a
    dict of several named figures. `before(name)` runs untimed before each measure.
    Returns {name: [values]}."""
    values = {}
    for _ in range(rounds):
        for name, measure in commands:
            if before:
                before(name)
            got = measure()
            for key, value in (got.items() if isinstance(got, dict) else [(name, got)]):
                values.setdefault(key, []).append(value)
    return values


def median(values):
    return statistics.median(values)


def spread(values, unit="s", scale=1.0, digits=3):
    """'median (lowest to highest, N rounds)' of a list of figures."""
    f = "%%.%df" % digits
    return (f + " %s (" + f + " to " + f + ", %d rounds)") % (
        median(values) * scale, unit, min(values) * scale, max(values) * scale, len(values))


def record(table, row, column, text):
    """Adds one cell to the results file bench/report.sh collects (when it asked for one)."""
    path = os.environ.get("BENCH_RESULTS")
    if path:
        with open(path, "a") as out:
            out.write(json.dumps({"table": table, "row": row, "column": column,
                                  "text": text}) + "\n")


def _tasks():
    """(pid, parent pid, [thread states]) of every process."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            states = []
            for tid in os.listdir("/proc/%s/task" % name):
                with open("/proc/%s/task/%s/stat" % (name, tid)) as f:
                    states.append(f.read().rsplit(")", 1)[1].split()[0])
        except OSError:
            continue  # it ended meanwhile
        found.append((int(name), int(fields[1]), states))
    return found


def others_load(root):
    """Threads running or waiting for the disk, outside `root` and what it started."""
    tasks = _tasks()
    parent = {pid: ppid for pid, ppid, _ in tasks}

    def ours(pid):
        seen = 0
        while pid > 1 and seen < 1000:
            if pid == root:
                return True
            pid = parent.get(pid, 0)
            seen += 1
        return False

    return sum(sum(s in ("R", "D") for s in states) for pid, _, states in tasks
               if not ours(pid))


def _load_text(values):
    return "%.2f %.2f %.2f (1, 5, 15 minutes)" % tuple(values)


def before(name):
    values = load_average()
    print("load before: %s, %d cores" % (_load_text(values), cores()), flush=True)
    record("load", name, "before", "%.2f" % values[0])


def watch(root, name):
    n = cores()
    samples = []
    start = time.monotonic()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    while not stop.is_set():
        samples.append(others_load(root))
        stop.wait(1.0)
    seconds = time.monotonic() - start
    after = load_average()
    others = statistics.mean(samples)
    noisy = others / n > NOISY_PER_CORE
    verdict = "NOISY" if noisy else "quiet"
    print("load after: %s, %d cores; other processes' load during the %.0f s run %.2f "
          "(%.2f per core, sampled each second): %s (noisy above %.1f per core)"
          % (_load_text(after), n, seconds, others, others / n, verdict, NOISY_PER_CORE),
          flush=True)
    record("load", name, "after", "%.2f" % after[0])
    record("load", name, "other processes during the run", "%.2f per core" % (others / n))
    record("load", name, "verdict", "%s, %.0f s" % (verdict.lower(), seconds))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "before":
        before(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "watch":
        watch(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit("usage: timing.py before NAME | watch ROOT_PID NAME")
