#!/usr/bin/env python3
"""The workflow of the command line, run on the real program (see workflow.sh)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

WOSDB, WOSGEN = (os.path.abspath(p) for p in sys.argv[1:3])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args, cwd, keys=b""):
    p = subprocess.run([WOSDB] + args, cwd=cwd, input=keys, capture_output=True, timeout=600)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def listing(folder):
    return sorted(os.listdir(folder))


def records(download):
    """Header lines and the records (lists of lines) of a generated download."""
    lines = download.decode("latin-1").replace("\r\n", "\n").split("\n")
    header, recs, current = [], [], None
    for line in lines:
        if line.startswith("PT "):
            current = [line]
        elif current is not None:
            current.append(line)
            if line == "ER":
                recs.append(current)
                current = None
        elif not recs and line and line != "EF":
            header.append(line)
    return header, recs


def as_download(header, recs, eol="\r\n", bom=False, blank=True):
    text = "".join(l + eol for l in header)
    for r in recs:
        text += "".join(l + eol for l in r) + (eol if blank else "")
    data = (text + "EF").encode("latin-1")
    return (b"\xef\xbb\xbf" + data) if bom else data


def masked(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if path.endswith(".dbf") and len(data) >= 4:
        data[1:4] = b"\0\0\0"
    if path.endswith("report.html"):
        # The page's inputs are the audit's, which name the merged files.
        start = data.find(b'<section id="inputs">')
        end = data.find(b"</section>", start)
        if start >= 0 and end >= 0:
            del data[start:end]
    return bytes(data)


def command_line(work):
    status, out, err = run(["--help"], work)
    check(status == 0 and out.startswith("Usage: wosdb [OPTION]... [FILE]...\n"), "--help")
    check("Exit status:" in out and "  4  another run" in out, "--help gives the exit statuses")
    status, out, _ = run(["--version"], work)
    check(status == 0 and re.fullmatch(r"wosdb \d+\.\d+\.\d+\n", out) is not None, "--version: " + out)
    for args, named in [(["--bogus"], "'--bogus'"), (["--top=x"], "'x'"), (["-C"], "'-C'"),
                        (["-C", "no-such-dir"], "'no-such-dir'"), (["--thesaurus=none.tsv"], "'none.tsv'"),
                        (["--skip-import", "a.txt"], "--skip-import")]:
        status, out, err = run(args, work)
        lines = err.splitlines()
        check(status == 2 and len(lines) == 2 and named in lines[0]
              and lines[1] == "Usage: wosdb [OPTION]... [FILE]...", "usage error %s: %r" % (args, err))
        check(listing(work) == [] and out == "", "usage error %s writes nothing" % args)


def exit_statuses(work):
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    status, _, err = run([], empty)
    check(status == 3, "no data.txt: status 3, got %d" % status)
    check("ended early: there is no data.txt" in err, "no data.txt: the audit's summary on stderr")
    check(listing(empty) == ["audit.txt"], "no data.txt: only the audit written: %s" % listing(empty))
    limit = os.path.join(work, "limit")
    os.mkdir(limit)
    subprocess.run([WOSGEN, "--records", "1500", "--seed", "3", "--institutions", "5000",
                    "--out", os.path.join(limit, "data.txt")], check=True)
    status, _, _ = run([], limit)
    check(status == 3, "the institution limit: status 3, got %d" % status)
    status, _, _ = run(["-C", "limit", "--skip-import"], work)
    check(status == 3, "-C limit --skip-import: status 3 again, got %d" % status)


def merge_against_hand_concatenation(work):
    src = os.path.join(work, "gen.txt")
    subprocess.run([WOSGEN, "--records", "400", "--seed", "31", "--out", src], check=True)
    header, recs = records(open(src, "rb").read())
    check(len(recs) == 400, "the generated download has 400 records")
    inputs = os.path.join(work, "in")
    os.mkdir(inputs)
    # Overlapping exports: 1-250 (CR LF) and 201-400 (LF, a byte-order mark,
    # no blank lines between records), 50 records in both.
    open(os.path.join(inputs, "savedrecs1.txt"), "wb").write(as_download(header, recs[:250]))
    open(os.path.join(inputs, "savedrecs2.txt"), "wb").write(
        as_download(header, recs[200:], eol="\n", bom=True, blank=False))
    merged = os.path.join(work, "merged")
    hand = os.path.join(work, "hand")
    os.mkdir(merged)
    os.mkdir(hand)
    open(os.path.join(hand, "data.txt"), "wb").write(as_download(header, recs))
    status, _, err = run(["-C", "merged", "in/savedrecs1.txt", "in/savedrecs2.txt"], work)
    check(status == 0, "merged run: status 0, got %d (%s)" % (status, err))
    audit = open(os.path.join(merged, "audit.txt"), "rb").read().decode("latin-1")
    check("  in/savedrecs2.txt: 200 records, 50 duplicates dropped," in audit, "audit of the second file")
    check("duplicate dropped: %s in in/savedrecs2.txt, first in in/savedrecs1.txt" %
          [l for l in recs[200] if l.startswith("UT ")][0][3:] in audit, "audit names the first duplicate")
    check("450 records read from 2 files, 50 duplicates dropped" in err, "merge summary: " + err)
    status, _, _ = run(["-C", "hand"], work)
    check(status == 0, "hand-concatenated run: status 0")
    check(listing(merged) == listing(hand), "same files: %s / %s" % (listing(merged), listing(hand)))
    for name in listing(hand):
        if name == "audit.txt":
            continue
        check(masked(os.path.join(merged, name)) == masked(os.path.join(hand, name)),
              "merged and hand-concatenated runs differ in " + name)

    # The same merge again: data.txt is equal, so the run goes on.
    status, _, _ = run(["-C", "merged", "--import", "in/savedrecs1.txt", "in/savedrecs2.txt"], work)
    check(status == 0, "a merge equal to data.txt: status 0, got %d" % status)
    # One file less: data.txt differs and stays, unless --force.
    before = open(os.path.join(merged, "data.txt"), "rb").read()
    names = listing(merged)
    status, _, err = run(["-C", "merged", "in/savedrecs1.txt"], work)
    check(status == 2 and "give --force" in err, "a differing data.txt is refused: %d %s" % (status, err))
    check(open(os.path.join(merged, "data.txt"), "rb").read() == before and listing(merged) == names,
          "a refused run writes nothing")
    status, _, _ = run(["-C", "merged", "--force", "in/savedrecs1.txt"], work)
    check(status == 0 and open(os.path.join(merged, "data.txt"), "rb").read() == as_download(header, recs[:250]),
          "--force replaces data.txt")
    # The folder's own data.txt is no input.
    status, _, err = run(["--force", "data.txt"], merged)
    check(status == 2 and "own data.txt" in err, "the folder's data.txt as FILE is refused: " + err)
    os.symlink(os.path.join("merged", "data.txt"), os.path.join(work, "link.txt"))
    status, _, err = run(["-C", "merged", "--force", "link.txt"], work)
    check(status == 2 and "own data.txt" in err, "a link to the folder's data.txt is refused: " + err)


def refused_inputs(work):
    folder = os.path.join(work, "refused")
    os.mkdir(folder)
    samples = {
        "tab.txt": b"PT\tAU\tTI\nJ\tSmith, J\tA title\n",
        "utf16.txt": "\ufeffPT\tAU\n".encode("utf-16-le"),
        "refs.ris": b"TY  - JOUR\nER  - \n",
        "refs.bib": b"@article{WOS:1,\n}\n",
        "empty.txt": b"",
    }
    for name, data in samples.items():
        open(os.path.join(folder, name), "wb").write(data)
    os.mkdir(os.path.join(folder, "sub"))
    os.mkfifo(os.path.join(folder, "fifo"))
    for name, looks in [("fifo", "not a plain file"), ("tab.txt", "tab-delimited"), ("utf16.txt", "UTF-16"), ("refs.ris", "RIS"),
                        ("refs.bib", "BibTeX"), ("empty.txt", "empty"), ("sub", "directory"),
                        ("missing.txt", "no such file")]:
        before = listing(folder)
        status, out, err = run([name], folder)
        check(status == 2 and looks in err and len(err.splitlines()) == 1,
              "%s refused as %s: %d %r" % (name, looks, status, err))
        check(listing(folder) == before and out == "", "%s: nothing written" % name)


def bounded_memory(work):
    """The merge streams: a download with a 50 MB line and one of 100000
    small records (40000 of them repeats) compared with an older data.txt,
    which the run then refuses, so that only the merge is measured (the
    import holds a record's fields whole). Not measured in a sanitizer
    build, whose shadow memory makes the peak meaningless."""
    if b"__asan_init" in open(WOSDB, "rb").read():
        return
    with open(os.path.join(work, "long.txt"), "wb") as f:
        f.write(b"FN Clarivate Analytics Web of Science\nVR 1.0\nPT J\nAB ")
        f.write(b"x" * (50 * 1024 * 1024))
        f.write(b"\nUT WOS:1\nER\n\nEF")
    with open(os.path.join(work, "many.txt"), "wb") as f:
        f.write(b"FN Clarivate Analytics Web of Science\nVR 1.0\n")
        for i in range(100000):
            f.write(b"PT J\nUT WOS:%012d\nER\n\n" % (i % 60000))
        f.write(b"EF")
    folder = os.path.join(work, "run")
    os.mkdir(folder)
    open(os.path.join(folder, "data.txt"), "wb").write(b"FN older\r\nEF")
    # A child of its own, so that the peak is this run's alone.
    measure = ("import resource, subprocess, sys\n"
               "p = subprocess.run(sys.argv[1:], capture_output=True, timeout=600)\n"
               "print(p.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
               "sys.stdout.write(p.stderr.decode('latin-1'))\n")
    out = subprocess.run([sys.executable, "-c", measure, WOSDB, "-C", "run", "long.txt", "many.txt"],
                         cwd=work, capture_output=True, timeout=600).stdout.decode("latin-1")
    status, peak = (int(x) for x in out.split("\n")[0].split())
    check(status == 2 and "give --force" in out, "the big merge compared and refused: " + out)
    check(peak < 64 * 1024, "peak memory of the big merge: %d KiB" % peak)


def main():
    work = tempfile.mkdtemp(prefix="workflow.")
    try:
        for step in (command_line, exit_statuses, merge_against_hand_concatenation, refused_inputs,
                     bounded_memory):
            folder = os.path.join(work, step.__name__)
            os.mkdir(folder)
            step(folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("workflow: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
