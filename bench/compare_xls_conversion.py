#!/usr/bin/env python3
"""Compares the legacy .xls conversion with LibreOffice's, cell by cell.

    bench/compare_xls_conversion.py [BUILD_DIR] [--xls FILE] [--keep DIR]

Converts FILE (by default the generator's 50,000-row, 18-column retail .xls,
bench_import_parsers --generate) with bench_xls_convert --convert and with
`soffice --headless --convert-to xlsx` (Debian's libreoffice-calc-nogui), reads
both results with openpyxl (python3-openpyxl) and compares every sheet's name
and every cell: its kind (text, number, date), its value (numbers to the 15
significant digits a spreadsheet keeps) and, for numbers that are no dates,
its number format. Dates are compared by value: the converter
writes its own date formats. Prints the count of cells compared and each
difference (the first 20); exits 1 when any differs.
"""
import datetime
import os
import subprocess
import sys
import tempfile

PY = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def load(path):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None or c.value == "":
                    continue
                cells[(c.row, c.column)] = (c.value, c.number_format, c.is_date)
        sheets.append((ws.title, cells))
    wb.close()
    return sheets


def plain_format(code):
    """A number format without what only spells it: escapes and quotes, case."""
    return code.replace("\\", "").replace('"', "").lower()


def same_number(a, b):
    """Equal to the 15 significant digits a spreadsheet keeps: a sum such as
    3460258.140000001 is written that way by one converter and as 3460258.14
    by LibreOffice."""
    return a == b or "%.15g" % a == "%.15g" % b


def kind(value, is_date):
    if is_date or isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return "date"
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return "number"
    return type(value).__name__


def compare(ours, theirs):
    diffs = []
    compared = 0
    if [n for n, _ in ours] != [n for n, _ in theirs]:
        diffs.append("sheet names: %s / %s" % ([n for n, _ in ours], [n for n, _ in theirs]))
    for (name, a), (_, b) in zip(ours, theirs):
        for key in sorted(set(a) | set(b)):
            compared += 1
            if key not in a or key not in b:
                diffs.append("%s %s: only in %s" % (name, key, "ours" if key in a else "LibreOffice's"))
                continue
            (va, fa, da), (vb, fb, db) = a[key], b[key]
            ka, kb = kind(va, da), kind(vb, db)
            if ka != kb:
                diffs.append("%s %s: %s %r / %s %r" % (name, key, ka, va, kb, vb))
            elif ka == "number" and (not same_number(va, vb) or plain_format(fa) != plain_format(fb)):
                diffs.append("%s %s: %r [%s] / %r [%s]" % (name, key, va, fa, vb, fb))
            elif ka != "number" and va != vb:
                diffs.append("%s %s: %r / %r" % (name, key, va, vb))
    return compared, diffs


def main():
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        if os.path.realpath(sys.executable) != os.path.realpath(PY):
            # Debian's python3-openpyxl: run again under the system interpreter
            os.execv(PY, [PY] + sys.argv)
        raise
    args = sys.argv[1:]
    build, xls, keep = "build", None, None
    i = 0
    while i < len(args):
        if args[i] == "--xls":
            xls = args[i + 1]; i += 2
        elif args[i] == "--keep":
            keep = args[i + 1]; i += 2
        else:
            build = args[i]; i += 1
    work = keep or tempfile.mkdtemp(prefix="tesmor-xls-")
    os.makedirs(work, exist_ok=True)
    if not xls:
        xls = os.path.join(work, "till18_50000.xls")
        if not os.path.exists(xls):
            subprocess.run([os.path.join(build, "bench", "bench_import_parsers"), "--generate=" + work], check=True)
    ours = os.path.join(work, "ours.xlsx")
    subprocess.run([os.path.join(build, "bench", "bench_xls_convert"), "--convert=" + xls, "--out=" + ours],
                   check=True, capture_output=True)
    lo_dir = os.path.join(work, "libreoffice")
    os.makedirs(lo_dir, exist_ok=True)
    profile = "file://" + os.path.join(work, "lo-profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", lo_dir, xls], check=True, capture_output=True)
    theirs = os.path.join(lo_dir, os.path.splitext(os.path.basename(xls))[0] + ".xlsx")
    compared, diffs = compare(load(ours), load(theirs))
    print("cells compared: %d, differences: %d" % (compared, len(diffs)))
    for d in diffs[:20]:
        print("  " + d)
    sys.exit(1 if diffs else 0)


if __name__ == "__main__":
    main()
