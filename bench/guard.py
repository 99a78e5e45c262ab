"""veskar-guard benchmark: the delay from a file's close to its verdict in guard.log for 1,000
new files (median and 99th percentile), and the guard's idle memory and CPU with a store of
1,000,000 signatures.

usage: guard.py WORK

The files are 1,000 distinct MZ files, each signed (their keys are among the 1,000,000), written
one after another into the watched Windows folder; the verdict is the moment its line appears
in guard.log (polled every 0.2 ms). Notifications go to the tests' notification service on a
private session bus.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan  # noqa: E402  (program_folder, write_store, run, TOOL)
from timing import record  # noqa: E402

GUARD = os.path.join(scan.BUILD, "src/guard/veskar-guard")
SERVER = os.path.join(scan.ROOT, "tests/fixtures/notification_server.py")
COUNT = 1000


def wait_for(path, text, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path) and text in open(path, encoding="utf-8").read():
            return
        time.sleep(0.01)
    raise SystemExit("timed out waiting for %r in %s" % (text, path))


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def main():
    work = sys.argv[1]
    drive = os.path.join(work, "drive")
    windows = os.path.join(drive, "windows")
    samples = os.path.join(work, "samples")
    os.makedirs(windows, exist_ok=True)
    os.makedirs(samples, exist_ok=True)
    program = os.path.join(work, "program")
    scan.program_folder(program, drive)
    paths = []
    for i in range(COUNT):
        path = os.path.join(samples, "f%04d.exe" % i)
        with open(path, "wb") as out:
            out.write(b"MZ guard bench sample %d " % i + os.urandom(2000))
        paths.append(path)
    keys = scan.run([scan.TOOL, "key"] + paths, capture_output=True, text=True).stdout.split()
    keys = [k for k in keys if len(k) == 12]
    assert len(keys) == COUNT, "veskar-data key gave %d keys" % len(keys)
    scan.write_store(work, program, keys, 1_000_000)

    bus_socket = os.path.join(work, "bus")
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus_socket)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address=unix:path=" + bus_socket])
    while not os.path.exists(bus_socket):
        time.sleep(0.01)
    ready = os.path.join(work, "ready")
    server = subprocess.Popen(["/usr/bin/python3", SERVER, os.path.join(work, "calls"), ready],
                              env=env)
    while not os.path.exists(ready):
        time.sleep(0.01)
    log = os.path.join(program, "guard.log")
    guard = subprocess.Popen([GUARD, "--program-folder", program], env=env,
                             stderr=subprocess.DEVNULL)
    try:
        wait_for(log, "\tstarted\t", timeout=120)
        time.sleep(2)
        idle_rss = rss_mb(guard.pid)
        cpu_before = cpu_seconds(guard.pid)
        time.sleep(10)
        idle_cpu = cpu_seconds(guard.pid) - cpu_before

        delays = []
        with open(log, encoding="utf-8") as reader:
            reader.seek(0, os.SEEK_END)
            for i, sample in enumerate(paths):
                data = open(sample, "rb").read()
                name = "C:\\windows\\f%04d.exe" % i
                with open(os.path.join(windows, "f%04d.exe" % i), "wb") as out:
                    out.write(data)
                closed = time.perf_counter()
                seen = ""
                while name not in seen:
                    line = reader.readline()
                    if line:
                        seen = line
                    else:
                        time.sleep(0.0002)
                    if time.perf_counter() - closed > 10:
                        raise SystemExit("no verdict for " + name)
                delays.append((time.perf_counter() - closed) * 1000)
        busy_rss = rss_mb(guard.pid)
    finally:
        guard.terminate()
        guard.wait()
        server.terminate()
        bus.terminate()
    delays.sort()
    median = delays[len(delays) // 2]
    p99 = delays[int(len(delays) * 0.99) - 1]
    print("close to verdict, %d files: median %.1f ms, 99th percentile %.1f ms (goal: median "
          "<= 50 ms)" % (len(delays), median, p99))
    print("idle with 1,000,000 signatures: %.1f MB resident (goal: <= 60 MB), %.2f s CPU in "
          "10 s; %.1f MB after the files" % (idle_rss, idle_cpu, busy_rss))
    record("guard", "`veskar-guard`, close to verdict for %s new files" % format(len(delays), ","),
           "",
           "median %.1f ms, 99th percentile %.1f ms" % (median, p99))
    record("guard", "`veskar-guard` idle with 1,000,000 signatures", "",
           "%.1f MB resident, %.2f s CPU in 10 s" % (idle_rss, idle_cpu))


if __name__ == "__main__":
    main()
