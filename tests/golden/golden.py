#!/usr/bin/env python3
"""Whole unattended runs with every output file's digest compared against
the committed list (digests.txt beside this script).

    golden.py WOSDB WOSGEN SAMPLES [--update]

Each case is a folder of its own: a generated download (every generator
option is used by some case), a real download from SAMPLES when that folder
is there, or a second run with the import skipped on a first run's tables.
A table's header date (bytes 1 to 3 of a .dbf file) is masked before the
digest; everything else is compared byte for byte, standard output and the
exit status included. --update rewrites the list from the runs: do it only
for a deliberate change of output bytes, in the same commit as that change.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, "digests.txt")

# name -> wosgen options
GENERATED = [
    ("gen_crlf", ["--records", "300", "--seed", "21"]),
    ("gen_lf_noise", ["--records", "200", "--seed", "22", "--lf", "--noise"]),
    ("gen_bom", ["--records", "150", "--seed", "23", "--bom"]),
    ("gen_institutions", ["--records", "400", "--seed", "24", "--institutions", "60"]),
    ("gen_bytes", ["--bytes", "300000", "--seed", "25", "--lf"]),
    ("gen_limit", ["--records", "2000", "--seed", "26", "--institutions", "1100"]),
]
SAMPLES = [
    "isi_export_2007_garfield_99rec_crlf.txt",
    "tr_wos_2010_2rec_crlf.txt",
    "tr_wos_2017_500rec_bom.txt",
    "clarivate_2026_8rec_trimmed.txt",
    "clarivate_2026_500rec_medicine_bom.txt",
]


def digest(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if path.endswith(".dbf") and len(data) >= 4:
        data[1:4] = b"\0\0\0"
    return hashlib.sha256(data).hexdigest(), len(data)


def run(wosdb, folder, keys=b""):
    done = subprocess.run([wosdb], cwd=folder, input=keys, capture_output=True,
                          timeout=600)
    return done.returncode, done.stdout


def collect(case, folder, status, stdout):
    rows = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            rows[(case, name)] = digest(path)
    rows[(case, "(stdout)")] = (hashlib.sha256(stdout).hexdigest(), len(stdout))
    rows[(case, "(status)")] = (str(status), 0)
    return rows


def main():
    wosdb, wosgen = (os.path.abspath(p) for p in sys.argv[1:3])
    samples = sys.argv[3]
    update = "--update" in sys.argv[4:]
    work = tempfile.mkdtemp(prefix="golden.")
    rows = {}
    skipped = set()
    try:
        for case, options in GENERATED:
            folder = os.path.join(work, case)
            os.mkdir(folder)
            subprocess.run([wosgen] + options + ["--out", os.path.join(folder, "data.txt")],
                           check=True, capture_output=True)
            status, out = run(wosdb, folder)
            rows.update(collect(case, folder, status, out))
            if case == "gen_crlf":
                again = os.path.join(work, "gen_crlf_skip")
                shutil.copytree(folder, again)
                status, out = run(wosdb, again, b"Y")
                rows.update(collect("gen_crlf_skip", again, status, out))
        for name in SAMPLES:
            case = "sample_" + name.split("_")[0] + "_" + name.split("_")[2]
            source = os.path.join(samples, name)
            if not os.path.isfile(source):
                skipped.add(case)
                continue
            folder = os.path.join(work, case)
            os.mkdir(folder)
            shutil.copyfile(source, os.path.join(folder, "data.txt"))
            status, out = run(wosdb, folder)
            rows.update(collect(case, folder, status, out))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if update:
        old = read_list()
        for key, value in old.items():  # keep the rows of cases not run here
            if key[0] in skipped:
                rows[key] = value
        with open(LIST, "w") as f:
            for (case, name), (sha, size) in sorted(rows.items()):
                f.write(f"{case} {name} {sha} {size}\n")
        print(f"golden: wrote {len(rows)} digests")
        return 0

    expected = {k: v for k, v in read_list().items() if k[0] not in skipped}
    failures = []
    for key in sorted(set(expected) | set(rows)):
        want, got = expected.get(key), rows.get(key)
        if want != got:
            failures.append(f"{key[0]}/{key[1]}: expected {want}, got {got}")
    for line in failures:
        print("FAIL -", line)
    if skipped:
        print("golden: samples absent, not compared:", ", ".join(sorted(skipped)))
    print(f"golden: {len(rows)} files compared, {len(failures)} differ")
    return 1 if failures else 0


def read_list():
    table = {}
    if os.path.exists(LIST):
        with open(LIST) as f:
            for line in f:
                case, name, sha, size = line.split()
                table[(case, name)] = (sha, int(size))
    return table


if __name__ == "__main__":
    sys.exit(main())
