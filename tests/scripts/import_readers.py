#!/usr/bin/python3
"""Reads back every table and text file of an import with dbfread and checks
them against the download: one core record per "PT " record with keys
n1..nN, every other key among them and in download order, name numbers
running 1, 2, ... within a list, 224 categories, the text files' layout.

usage: import_readers.py DIR   (DIR holds data.txt and the import's files)
"""
import os
import sys

from dbfread import DBF, FieldParser


class RawNumbers(FieldParser):
    """Numeric fields as text, so that a too-wide value (asterisks) reads."""

    def parseN(self, field, data):
        text = data.strip(b" ")
        return int(text) if text.isdigit() else text.decode("latin-1")


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL - " + what)


def table(folder, name):
    return list(DBF(os.path.join(folder, name + ".dbf"), encoding="latin-1",
                    char_decode_errors="replace", parserclass=RawNumbers,
                    lowernames=True, ignore_missing_memofile=False))


def download_records(raw):
    """The number of records the import makes of the download's bytes: the
    first record starts at the first tag holding "PT", each later "PT " line
    starts one more, except a "PT " line that is the very last line."""
    text = raw.replace(b"\xff", b"").replace(b"\xfe", b"")
    lines = text.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    tags = [line[:3].ljust(3) for line in lines]
    first = next((i for i, tag in enumerate(tags) if b"PT" in tag), None)
    if first is None:
        return 0
    later = tags[first + 1:]
    if later and later[-1] == b"PT ":
        later.pop()
    return 1 + sum(1 for tag in later if tag == b"PT ")


def check_keys(name, rows, keys, number_field=None):
    order = [keys[r["nr"].rstrip()] if r["nr"].rstrip() in keys else None for r in rows]
    check(all(k is not None for k in order), name + ": every key is a core key")
    known = [k for k in order if k is not None]
    check(known == sorted(known), name + ": keys in download order")
    if number_field:
        previous_key, previous_number = None, 0
        ok = True
        for r in rows:
            number = r[number_field]
            if r["nr"] == previous_key and number == previous_number + 1:
                pass
            elif number != 1:
                ok = False
            previous_key, previous_number = r["nr"], number
        check(ok, name + ": " + number_field + " runs 1, 2, ... within each list")


def main(folder):
    raw = open(os.path.join(folder, "data.txt"), "rb").read()
    records = download_records(raw)
    core = table(folder, "core")
    check(len(core) == records, "core has %d records for %d in the download"
          % (len(core), records))
    keys = {r["nr"].rstrip(): i for i, r in enumerate(core)}
    check([r["nr"].rstrip() for r in core] == ["n%d" % (i + 1) for i in range(len(core))],
          "core keys are n1..nN")
    for r in core:
        for f in ("ti", "so", "se", "wc", "sc", "id", "fu", "fx", "de", "rp", "ab"):
            if "|||" in (r[f] or ""):
                check(False, "core %s of %s holds a break marker" % (f, r["nr"].rstrip()))
                break

    for name in ("au", "af", "em"):
        check_keys(name, table(folder, name), keys, "aunr")
    for name in ("de", "id"):
        check_keys(name, table(folder, name), keys, "aunr")
    wc = table(folder, "wc")
    check_keys("wc", wc, keys, "wcnr")
    cs = table(folder, "cs")
    check_keys("cs", cs, keys)
    check(all(r["cs"].strip() for r in cs), "cs holds no empty address")
    check_keys("csau", table(folder, "csau"), keys)
    cr = table(folder, "cr")
    check_keys("cr", cr, keys)
    check(all("|||" not in r["cr"] for r in cr), "cr holds no break marker")

    data = table(folder, "data")
    normalised = open(os.path.join(folder, "data2.txt"), "rb").read()
    lines = normalised.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    check(len(data) == len(lines), "data has one record per line of data2.txt")

    wc10 = table(folder, "wc10")
    check(len(wc10) == 224, "wc10 has 224 categories")
    counted = sum(r["number"] or 0 for r in wc10 if isinstance(r["number"], int))
    check(counted <= len(wc), "wc10 counts no more than the wc records")

    temp = open(os.path.join(folder, "temp.txt"), "rb").read()
    abstract = open(os.path.join(folder, "abstract.txt"), "rb").read()
    check(abstract == temp[2:], "abstract.txt is temp.txt without its first line end")
    with_abstract = sum(1 for r in core if (r["ab"] or "").rstrip()[:1] > " ")
    check(temp.count(b"\r\n") == with_abstract, "one abstract line per abstract")

    vec = open(os.path.join(folder, "wc10.vec"), "rb").read()
    check(vec.startswith(b"\r\n*Vertices 224") and vec.endswith(b"\r\n\x1a")
          and vec.count(b"\r\n") == 226, "wc10.vec layout")
    batch = open(os.path.join(folder, "batch.txt"), "rb").read()
    check(batch.count(b"\r\n") == len(core) and (not core or batch.endswith(b"|\x1a")),
          "batch.txt has one line per publication")
    print("%s: %d records, %d failures" % (folder, len(core), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
