"""Reads the sample tables written by store_tests (ReaderTables.WriteSamples)
with two independent readers of the format and compares fields, records,
deletion flags and values with expected.json.

Usage: dbf_readers.py DIR   (exit 77 when a reader module is missing)
"""
import json
import os
import sys

try:
    import dbf
    import dbfread
except ImportError as e:  # pragma: no cover - depends on the machine
    print("skipped: %s" % e)
    sys.exit(77)

failures = []


def check(what, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (what, got, want))


def close(a, b):
    return abs(a - b) < 1e-9


def values_match(what, got, want, kinds):
    check(what + " value count", len(got), len(want))
    for i, (g, w, kind) in enumerate(zip(got, want, kinds)):
        label = "%s field %d" % (what, i + 1)
        if kind == "N":
            if not close(float(g), w):
                failures.append("%s: got %r, want %r" % (label, g, w))
        elif kind == "M":
            # dbfread gives None for an empty memo; python-dbf gives "".
            check(label, g or "", w)
        else:
            # Both readers may strip trailing blanks; the bytes before must match.
            check(label, g.rstrip(" "), w.rstrip(" "))


def read_dbfread(path, name, table):
    """dbfread: skips deleted records in iteration and lists them in
    .deleted; folds the high width byte of wide C fields into the length."""
    t = dbfread.DBF(path, load=True, encoding="latin-1")
    check(name + " dbfread fields",
          [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
          table["fields"])
    live = [r for r in table["records"] if not r["deleted"]]
    dead = [r for r in table["records"] if r["deleted"]]
    check(name + " dbfread live count", len(t.records), len(live))
    check(name + " dbfread deleted count", len(t.deleted), len(dead))
    kinds = [f[1] for f in table["fields"]]
    for k, (rec, want) in enumerate(zip(t.records, live)):
        values_match("%s dbfread live %d" % (name, k + 1), list(rec.values()), want["values"], kinds)
    for k, (rec, want) in enumerate(zip(t.deleted, dead)):
        values_match("%s dbfread deleted %d" % (name, k + 1), list(rec.values()), want["values"], kinds)


def read_dbf(path, name, table):
    """python-dbf: every record in file order with its deletion flag; field
    names in lower case; C widths from byte 16 only, so tables with C fields
    wider than 255 are refused with BadDataError."""
    wide = any(f[1] == "C" and f[2] > 255 for f in table["fields"])
    try:
        t = dbf.Table(path, codepage="cp1252")
        t.open(dbf.READ_ONLY)
    except dbf.BadDataError:
        check(name + " python-dbf refuses wide C fields", wide, True)
        return
    check(name + " python-dbf accepted although wide", wide, False)
    try:
        want_structure = []
        for f in table["fields"]:
            if f[1] == "N":
                want_structure.append("%s N(%d,%d)" % (f[0].lower(), f[2], f[3]))
            elif f[1] == "M":
                want_structure.append("%s M" % f[0].lower())
            else:
                want_structure.append("%s C(%d)" % (f[0].lower(), f[2]))
        check(name + " python-dbf structure", list(t.structure()), want_structure)
        check(name + " python-dbf count", len(t), len(table["records"]))
        kinds = [f[1] for f in table["fields"]]
        for k, (rec, want) in enumerate(zip(t, table["records"])):
            label = "%s python-dbf record %d" % (name, k + 1)
            check(label + " deleted", dbf.is_deleted(rec), want["deleted"])
            values_match(label, list(rec), want["values"], kinds)
    finally:
        t.close()


def main():
    directory = sys.argv[1]
    with open(os.path.join(directory, "expected.json")) as f:
        expected = json.load(f)
    for name in ("plain", "memo", "wide", "nofields"):
        if name not in expected:
            failures.append("no expected description of " + name)
            continue
        path = os.path.join(directory, name + ".dbf")
        read_dbfread(path, name, expected[name])
        read_dbf(path, name, expected[name])
    for line in failures:
        print("FAIL " + line)
    print("%d tables checked, %d failures" % (len(expected), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
