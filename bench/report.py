"""Prints the README's Benchmarks figures as markdown from the rows the benchmark scripts
recorded in one run (bench/report.sh).

usage: report.py RESULTS_JSONL CONSOLE_OUTPUT SECONDS
"""
import json
import os
import platform
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLES = {
    "load": "Load (1-minute average)",
    "store": "Store of signatures (`scan_bench load`)",
}


def machine():
    model = "unknown CPU"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    build_type = "RelWithDebInfo"
    for line in open(os.path.join(ROOT, "build", "CMakeCache.txt")):
        if line.startswith("CMAKE_BUILD_TYPE:") and line.split("=", 1)[1].strip():
            build_type = line.split("=", 1)[1].strip()
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    return "%s, %d cores, Linux %s, build type %s, commit %s" % (
        model, os.cpu_count() or 1, platform.release(), build_type, commit)


def tables(rows):
    """{table: (columns, {row: {column: text}})} in the order the rows came."""
    found = {}
    for r in rows:
        columns, cells = found.setdefault(r["table"], ([], {}))
        if r["column"] not in columns:
            columns.append(r["column"])
        cells.setdefault(r["row"], {})[r["column"]] = r["text"]
    return found


def main(results, console, seconds):
    rows = [json.loads(line) for line in open(results)] if os.path.exists(results) else []
    found = tables(rows)
    titles = dict(TITLES)
    for row, cells in found.pop("titles", ([], {}))[1].items():
        titles[row] = cells[""]
    print("One run of `bash bench/report.sh` (%.1f minutes) on %s. A run is noisy when other "
          "processes' load during it was above 1.0 per core." % (seconds / 60, machine()))
    order = ["load"] + [t for t in found if t != "load"]
    for name in order:
        if name not in found:
            continue
        columns, cells = found[name]
        print()
        if columns == [""]:
            for row, texts in cells.items():
                print("- %s: %s" % (row, texts[""]))
            continue
        print("| %s | %s |" % (titles.get(name, ""), " | ".join(columns)))
        print("|---" * (len(columns) + 1) + "|")
        for row, texts in cells.items():
            if name == "load":
                row = "`bench/%s.sh`" % row
            print("| %s | %s |" % (row, " | ".join(texts.get(c, "") for c in columns)))
    if "small" not in found:
        print()
        print("- files of 100 bytes: left out of this run (`bash bench/report.sh --small 300000` "
              "adds them)")
    if os.path.exists(console) and os.path.getsize(console):
        print()
        print("`bench/console.sh`, as it printed its figures:")
        print()
        print("```")
        for line in open(console):
            if line.strip():
                print(line.rstrip())
        print("```")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]))
