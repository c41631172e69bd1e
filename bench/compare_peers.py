#!/usr/bin/env python3
"""Times the import readers beside the readers a user could pick instead.

    bench/compare_peers.py [BUILD_DIR] [--runs N] [--keep DIR]

Generates the files with the project's own generator (bench_import_parsers
--generate), times a fresh process of the project's reader on each
(bench_import_parsers --parse) and, when Python has pandas and openpyxl,
the same files through them; the 50,000-row legacy .xls goes through
bench_xls_convert. Wall time and peak memory come from /usr/bin/time -v;
medians of N runs (5 by default). Prints rows/s, peak MiB and the ratios.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

RUNS = 5
TIME = "/usr/bin/time"
# The peers come from Debian's packages (python3-pandas, python3-openpyxl):
# use the system interpreter even when another python3 comes first in PATH.
PY = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def timed(cmd):
    """Wall seconds, peak MiB and stdout of one fresh process."""
    p = subprocess.run([TIME, "-v"] + cmd, capture_output=True, text=True)
    if p.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(cmd), p.stderr[-2000:]))
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", p.stderr)
    h, m, s = wall.group(1), wall.group(2), wall.group(3)
    seconds = (int(h) * 3600 if h else 0) + int(m) * 60 + float(s)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr).group(1))
    return seconds, rss / 1024.0, p.stdout


def median_of(cmd, runs):
    results = [timed(cmd) for _ in range(runs)]
    secs = [r[0] for r in results]
    mibs = [r[1] for r in results]
    return statistics.median(secs), statistics.median(mibs), min(secs), max(secs), results[-1][2]


PANDAS_CSV = """
import sys, pandas as pd
path, enc = sys.argv[1], sys.argv[2]
df = pd.read_csv(path, sep=';', encoding=enc, decimal=',', thousands='.', low_memory=False)
print(len(df))
"""
PYTHON_CSV = """
import sys, csv
path, enc = sys.argv[1], sys.argv[2]
with open(path, newline='', encoding=enc) as f:
    n = sum(1 for _ in csv.reader(f, delimiter=';')) - 1
print(n)
"""
OPENPYXL = """
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
n = sum(1 for _ in wb.worksheets[0].iter_rows(values_only=True)) - 1
print(n)
"""
PANDAS_XLSX = """
import sys, pandas as pd
print(len(pd.read_excel(sys.argv[1], engine='openpyxl')))
"""


def has_module(name):
    return subprocess.run([PY, "-c", "import " + name], capture_output=True).returncode == 0


def main():
    args = sys.argv[1:]
    build = "build"
    keep = None
    runs = RUNS
    i = 0
    while i < len(args):
        if args[i] == "--runs":
            runs = int(args[i + 1]); i += 2
        elif args[i] == "--keep":
            keep = args[i + 1]; i += 2
        else:
            build = args[i]; i += 1
    parsers = os.path.join(build, "bench", "bench_import_parsers")
    xls = os.path.join(build, "bench", "bench_xls_convert")
    work = keep or tempfile.mkdtemp(prefix="tesmor-peers-")
    os.makedirs(work, exist_ok=True)
    if not os.path.exists(os.path.join(work, "primke_100000.csv")):
        subprocess.run([parsers, "--generate=" + work], check=True)

    pandas = has_module("pandas")
    openpyxl = has_module("openpyxl")
    print("runs: %d (median; min–max of wall time in brackets)\n" % runs)
    print("%-28s %-16s %10s %12s %9s %18s" % ("file", "reader", "rows", "rows/s", "peak MiB", "wall s"))

    def row(label, reader, rows, med, mib, lo, hi):
        rate = rows / med if med > 0 else 0
        print("%-28s %-16s %10d %12.0f %9.1f %8.3f [%.3f–%.3f]" % (label, reader, rows, rate, mib, med, lo, hi))
        return rate

    csvs = [("till8_utf8_500000.csv", "utf-8"), ("till8_bom_500000.csv", "utf-8-sig"),
            ("till8_cp1250_500000.csv", "cp1250"), ("till18_utf8_500000.csv", "utf-8"),
            ("till18_bom_500000.csv", "utf-8-sig"), ("till18_cp1250_500000.csv", "cp1250")]
    for name, enc in csvs:
        path = os.path.join(work, name)
        med, mib, lo, hi, out = median_of([parsers, "--parse=" + path, "--parser=sales"], runs)
        rows = int(out.split()[0])
        ours = row(name, "tesmor", rows, med, mib, lo, hi)
        if pandas:
            pm, pmib, plo, phi, pout = median_of([PY, "-c", PANDAS_CSV, path, enc], runs)
            peer = row("", "pandas read_csv", int(pout.strip()), pm, pmib, plo, phi)
            print("%-28s %-16s ratio tesmor/pandas: %.2f×" % ("", "", ours / peer if peer else 0))
        if name == csvs[0][0]:  # Python's own csv module, for scale, on the first file only
            cm, cmib, clo, chi, cout = median_of([PY, "-c", PYTHON_CSV, path, enc], runs)
            row("", "python csv", int(cout.strip()), cm, cmib, clo, chi)

    for name, parser in [("vp_200000.csv", "wholesale"), ("primke_100000.csv", "primke")]:
        path = os.path.join(work, name)
        med, mib, lo, hi, out = median_of([parsers, "--parse=" + path, "--parser=" + parser], runs)
        row(name, "tesmor " + parser, int(out.split()[0]), med, mib, lo, hi)

    path = os.path.join(work, "promet_200000.xlsx")
    med, mib, lo, hi, out = median_of([parsers, "--parse=" + path, "--parser=sales"], runs)
    ours = row("promet_200000.xlsx", "tesmor", int(out.split()[0]), med, mib, lo, hi)
    if openpyxl:
        # the peers take minutes on this file: one run each
        om, omib, olo, ohi, oout = median_of([PY, "-c", OPENPYXL, path], 1)
        peer = row("", "openpyxl r/o", int(oout.strip()), om, omib, olo, ohi)
        print("%-28s %-16s ratio tesmor/openpyxl: %.1f×" % ("", "", ours / peer if peer else 0))
        if pandas:
            pm, pmib, plo, phi, pout = median_of([PY, "-c", PANDAS_XLSX, path], 1)
            row("", "pandas read_excel", int(pout.strip()), pm, pmib, plo, phi)

    if os.path.exists(xls):
        p = subprocess.run([xls, "--benchmark_repetitions=%d" % runs, "--benchmark_report_aggregates_only=true"],
                           capture_output=True, text=True)
        for line in p.stdout.splitlines():
            if "median" in line:
                print("%-28s %-16s %s" % ("xls→xlsx 50000 rows", "tesmor", line.strip()))


if __name__ == "__main__":
    main()
