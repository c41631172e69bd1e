#!/usr/bin/env python3
"""Times the import readers beside the readers a user could pick instead.

    bench/compare_peers.py [BUILD_DIR] [--runs N] [--keep DIR] [--cores LIST] [--only csv,xlsx,inline,xls]

Generates the files with the project's own generator (bench_import_parsers
--generate), times a fresh process of the project's reader on each
(bench_import_parsers --parse) and, when Python has pandas and openpyxl,
the same files through them; the 50,000-row legacy .xls goes through
bench_xls_convert. Wall time and peak memory come from /usr/bin/time -v;
medians of N runs (5 by default). Prints rows/s, peak MiB and the ratios.

"inline": the retail, wholesale and goods-receipt workbooks written as
streaming exporters write them, once with shared texts and once with inline
texts and character references, read in the same rounds (each round runs
every reader once, so a change of the machine's load touches all alike); the
records of both must have the same digest. "xls": the generator's 50,000-row,
18-column retail .xls converted in fresh processes by bench_xls_convert
--convert and, when installed, by LibreOffice (`soffice --headless
--convert-to xlsx`, Debian's libreoffice-calc-nogui) in the same rounds; the
start-up of each is measured on a tiny .xls in the same rounds and printed
beside its conversion (the ratio sets LibreOffice's conversion without its
start-up against our whole fresh process). --cores 0,1 pins every
process to those cores (taskset). The machine's load average is printed
beside each figure.
"""
import os
import re
import shutil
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


PIN = []  # taskset prefix when --cores is given


def median_of(cmd, runs):
    return rounds([cmd], runs)[0]


def rounds(cmds, runs):
    """Runs every command once per round, `runs` rounds; for each command the
    median wall seconds and peak MiB, the fastest and slowest run, the last
    stdout and the load average over its runs."""
    results = [[] for _ in cmds]
    loads = []
    for _ in range(runs):
        loads.append(os.getloadavg()[0])
        for i, cmd in enumerate(cmds):
            results[i].append(timed(PIN + cmd))
    out = []
    for res in results:
        secs = [r[0] for r in res]
        mibs = [r[1] for r in res]
        out.append((statistics.median(secs), statistics.median(mibs), min(secs), max(secs), res[-1][2],
                    statistics.mean(loads)))
    return out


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
    only = {"csv", "xlsx", "inline", "xls"}
    i = 0
    while i < len(args):
        if args[i] == "--runs":
            runs = int(args[i + 1]); i += 2
        elif args[i] == "--keep":
            keep = args[i + 1]; i += 2
        elif args[i] == "--cores":
            PIN[:] = ["taskset", "-c", args[i + 1]]; i += 2
        elif args[i] == "--only":
            only = set(args[i + 1].split(",")); i += 2
        else:
            build = args[i]; i += 1
    parsers = os.path.join(build, "bench", "bench_import_parsers")
    xls = os.path.join(build, "bench", "bench_xls_convert")
    work = keep or tempfile.mkdtemp(prefix="tesmor-peers-")
    os.makedirs(work, exist_ok=True)
    if not os.path.exists(os.path.join(work, "till18_50000.xls")):
        subprocess.run([parsers, "--generate=" + work], check=True)

    pandas = has_module("pandas")
    openpyxl = has_module("openpyxl")
    print("runs: %d (median; min–max of wall time in brackets); cores: %s; load average now %.1f on %d cores\n"
          % (runs, PIN[2] if PIN else "all", os.getloadavg()[0], os.cpu_count()))
    print("%-28s %-16s %10s %12s %9s %18s" % ("file", "reader", "rows", "rows/s", "peak MiB", "wall s"))

    def row(label, reader, rows, med, mib, lo, hi):
        rate = rows / med if med > 0 else 0
        print("%-28s %-16s %10d %12.0f %9.1f %8.3f [%.3f–%.3f]" % (label, reader, rows, rate, mib, med, lo, hi))
        return rate

    if "csv" in only:
        compare_csv(work, parsers, runs, pandas, row)
    if "xlsx" in only:
        compare_xlsx(work, parsers, runs, pandas, openpyxl, row)
    if "inline" in only:
        compare_inline(work, parsers, runs, openpyxl, row)
    if "xls" in only:
        compare_xls(work, xls, runs, row)


def compare_csv(work, parsers, runs, pandas, row):
    csvs = [("till8_utf8_500000.csv", "utf-8"), ("till8_bom_500000.csv", "utf-8-sig"),
            ("till8_cp1250_500000.csv", "cp1250"), ("till18_utf8_500000.csv", "utf-8"),
            ("till18_bom_500000.csv", "utf-8-sig"), ("till18_cp1250_500000.csv", "cp1250")]
    for name, enc in csvs:
        path = os.path.join(work, name)
        med, mib, lo, hi, out, _ = median_of([parsers, "--parse=" + path, "--parser=sales"], runs)
        rows = int(out.split()[0])
        ours = row(name, "tesmor", rows, med, mib, lo, hi)
        if pandas:
            pm, pmib, plo, phi, pout, _ = median_of([PY, "-c", PANDAS_CSV, path, enc], runs)
            peer = row("", "pandas read_csv", int(pout.strip()), pm, pmib, plo, phi)
            print("%-28s %-16s ratio tesmor/pandas: %.2f×" % ("", "", ours / peer if peer else 0))
        if name == csvs[0][0]:  # Python's own csv module, for scale, on the first file only
            cm, cmib, clo, chi, cout, _ = median_of([PY, "-c", PYTHON_CSV, path, enc], runs)
            row("", "python csv", int(cout.strip()), cm, cmib, clo, chi)

    for name, parser in [("vp_200000.csv", "wholesale"), ("primke_100000.csv", "primke")]:
        path = os.path.join(work, name)
        med, mib, lo, hi, out, _ = median_of([parsers, "--parse=" + path, "--parser=" + parser], runs)
        row(name, "tesmor " + parser, int(out.split()[0]), med, mib, lo, hi)



def compare_xlsx(work, parsers, runs, pandas, openpyxl, row):
    path = os.path.join(work, "promet_200000.xlsx")
    med, mib, lo, hi, out, _ = median_of([parsers, "--parse=" + path, "--parser=sales"], runs)
    ours = row("promet_200000.xlsx", "tesmor", int(out.split()[0]), med, mib, lo, hi)
    if openpyxl:
        # the peers take minutes on this file: one run each
        om, omib, olo, ohi, oout, _ = median_of([PY, "-c", OPENPYXL, path], 1)
        peer = row("", "openpyxl r/o", int(oout.strip()), om, omib, olo, ohi)
        print("%-28s %-16s ratio tesmor/openpyxl: %.1f×" % ("", "", ours / peer if peer else 0))
        if pandas:
            pm, pmib, plo, phi, pout, _ = median_of([PY, "-c", PANDAS_XLSX, path], 1)
            row("", "pandas read_excel", int(pout.strip()), pm, pmib, plo, phi)



def compare_inline(work, parsers, runs, openpyxl, row):
    print()
    for name, parser, rows in [("till18", "sales", 200000), ("vp", "wholesale", 200000), ("primke", "primke", 100000)]:
        shared = os.path.join(work, "%s_shared_%d.xlsx" % (name, rows))
        inline = os.path.join(work, "%s_inline_%d.xlsx" % (name, rows))
        digests = [subprocess.run(PIN + [parsers, "--parse=" + f, "--parser=" + parser, "--digest"],
                                  capture_output=True, text=True, check=True).stdout.split()[0]
                   for f in (shared, inline)]
        res = rounds([[parsers, "--parse=" + shared, "--parser=" + parser],
                      [parsers, "--parse=" + inline, "--parser=" + parser]], runs)
        rates = []
        for f, (med, mib, lo, hi, out, load) in zip((shared, inline), res):
            rates.append(row(os.path.basename(f), "tesmor " + parser, int(out.split()[0]), med, mib, lo, hi))
        print("%-28s %-16s inline/shared: %.2f; records equal: %s; load %.1f"
              % ("", "", rates[1] / rates[0] if rates[0] else 0, "yes" if digests[0] == digests[1] else "NO",
                 res[0][5]))
        if openpyxl and name == "till18":
            # minutes on this file: one run
            om, omib, olo, ohi, oout, oload = median_of([PY, "-c", OPENPYXL, inline], 1)
            peer = row("", "openpyxl r/o", int(oout.strip()), om, omib, olo, ohi)
            print("%-28s %-16s ratio tesmor/openpyxl: %.1f×; load %.1f" % ("", "", rates[1] / peer if peer else 0,
                                                                           oload))


def compare_xls(work, xls, runs, row):
    print()
    if not os.path.exists(xls):
        return
    p = subprocess.run(PIN + [xls, "--benchmark_repetitions=%d" % runs, "--benchmark_report_aggregates_only=true"],
                       capture_output=True, text=True)
    for line in p.stdout.splitlines():
        if "median" in line:
            print("%-28s %-16s %s" % ("xls→xlsx 50000 rows", "in-process", line.strip()))
    big = os.path.join(work, "till18_50000.xls")
    here = os.path.dirname(os.path.abspath(__file__))
    tiny = os.path.join(here, "..", "fuzz", "seeds", "seed_prodaja.xls")
    ours = [xls, "--convert=" + big, "--out=" + os.path.join(work, "till18_50000_ours.xlsx")]
    # Our own start-up, measured the same way as LibreOffice's: a tiny .xls.
    ours_tiny = [xls, "--convert=" + tiny, "--out=" + os.path.join(work, "tiny_ours.xlsx")]
    cmds = [ours, ours_tiny]
    soffice = shutil.which("soffice")
    if soffice:
        lo_dir = os.path.join(work, "libreoffice")
        lo = [soffice, "-env:UserInstallation=file://" + os.path.join(work, "lo-profile"), "--headless",
              "--convert-to", "xlsx", "--outdir", lo_dir]
        timed(PIN + lo + [tiny])  # the first start writes its profile: not counted
        cmds += [lo + [big], lo + [tiny]]
    res = rounds(cmds, runs)
    med, mib, lo_s, hi, out, load = res[0]
    rows = int(out.split()[0])
    ours_rate = row("till18_50000.xls", "tesmor fresh", rows, med, mib, lo_s, hi)
    om, omib, olo, ohi, _, _ = res[1]
    row("", "tesmor tiny", 0, om, omib, olo, ohi)
    print("%-28s %-16s tesmor start-up %.2f s, conversion %.2f s (%.0f rows/s); load %.1f"
          % ("", "", om, med - om, rows / (med - om) if med > om else 0, load))
    if not soffice:
        print("%-28s %-16s LibreOffice (soffice) not installed: no peer in these rounds" % ("", ""))
    if soffice:
        bm, bmib, blo, bhi, _, _ = res[2]
        tm, tmib, tlo, thi, _, _ = res[3]
        row("", "LibreOffice", rows, bm, bmib, blo, bhi)
        row("", "LibreOffice tiny", 0, tm, tmib, tlo, thi)
        conversion = bm - tm
        print("%-28s %-16s LibreOffice start-up %.2f s, conversion %.2f s (%.0f rows/s); ratio tesmor/LibreOffice "
              "conversion: %.2f×" % ("", "", tm, conversion, rows / conversion if conversion > 0 else 0,
                                     conversion / med if med > 0 else 0))


if __name__ == "__main__":
    main()
