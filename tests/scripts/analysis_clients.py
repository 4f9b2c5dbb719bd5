"""Checks what real readers make of the analysis exports in a run folder.

Usage: analysis_clients.py FOLDER (after a whole run of wosdb there).
"""
import math
import os
import re
import subprocess
import sys

import igraph

FOLDER = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def read(name):
    with open(os.path.join(FOLDER, name), "rb") as f:
        return f.read()


def names_and_matrix():
    """The institution names (words.txt) and the fractional matrix as the
    program wrote it, from matrix.txt."""
    names = [line[:80].rstrip().decode("latin-1")
             for line in read("words.txt").rstrip(b"\x1a").split(b"\r\n") if line]
    rows = [[float(v) for v in line.split(b",")]
            for line in read("matrix.txt").rstrip(b"\x1a").split(b"\r\n") if line]
    return names, rows


def parse_dl(data):
    """A strict reader of a full-matrix DL file with labels: every line of
    the layout in its place, N labels, N rows of N numbers."""
    lines = data.decode("latin-1").split("\r\n")
    check(lines[0] == "", "coocc.dat starts with CR LF")
    check(lines[1] == "DL", "DL keyword")
    m = re.fullmatch(r"N=(\d+)", lines[2])
    check(m is not None, "N= line")
    n = int(m.group(1))
    check(lines[3] == "FORMAT = FULLMATRIX DIAGONAL PRESENT", "format line")
    check(lines[4] == "LABELS:", "labels keyword")
    labels = lines[5:5 + n]
    check(lines[5 + n] == "DATA:", "data keyword after N labels")
    rows = []
    for line in lines[6 + n:6 + 2 * n]:
        check(line.endswith(" "), "matrix row ends with a blank")
        rows.append([float(v) for v in line.split()])
    check(all(len(r) == n for r in rows) and len(rows) == n, "N rows of N values")
    check(lines[6 + 2 * n:] == [""], "file ends with CR LF after the last row")
    return labels, rows


def check_dl(names, matrix):
    labels, rows = parse_dl(read("coocc.dat"))
    check(labels == [n[:50].rstrip() for n in names], "DL labels are the names")
    n = len(labels)
    for i in range(n):
        for j in range(n):
            expected = 0.0 if i == j else sum(r[i] * r[j] for r in matrix)
            check(abs(rows[i][j] - expected) < 1e-5, f"co-occurrence {i},{j}")
    print(f"coocc.dat: DL with {n} labels and a {n}x{n} matrix")


def check_pajek(names, matrix):
    path = os.path.join(FOLDER, "cosine.dat")
    try:
        igraph.Graph.Read_Pajek(path)
        check(False, "igraph refuses the leading CR LF of cosine.dat")
    except Exception as e:  # the reader wants *Vertices on the first line
        print("igraph refuses cosine.dat as written:", str(e).splitlines()[0])
    data = read("cosine.dat")
    check(data.startswith(b"\r\n"), "cosine.dat starts with CR LF")
    trimmed = os.path.join(FOLDER, "cosine_trimmed.net")
    with open(trimmed, "wb") as f:
        f.write(data[2:])
    g = igraph.Graph.Read_Pajek(trimmed)
    n = len(names)
    check(g.vcount() == n, "vertex count")
    check(g.is_directed(), "a *Matrix is read as directed")
    check(g.vs["id"] == [name[:50].rstrip() for name in names], "vertex labels")
    sums = [sum(r[j] for r in matrix) for j in range(n)]
    for v, s in zip(g.vs, sums):
        check(abs(v["xfact"] - math.log(s)) < 1e-6 and v["xfact"] == v["yfact"],
              f"x_fact and y_fact of {v['id']}")
    rows = [[float(x) for x in line.split()]
            for line in data.decode("latin-1").split("*Matrix ")[1].split("\r\n")[1:]]
    weights = {e.tuple: e["weight"] for e in g.es}
    for i in range(n):
        for j in range(n):
            if rows[i][j] != 0:
                check(weights.get((i, j)) == rows[i][j], f"arc {i}->{j} weight")
            else:
                check((i, j) not in weights, f"no arc {i}->{j}")
    check(max(max(r) for r in rows) <= 1.0, "every cosine at most 1")
    print(f"cosine.dat: {g.vcount()} vertices, {g.ecount()} arcs")


def check_pspp(names, matrix):
    n = len(names)
    syntax = os.path.join(FOLDER, "read.sps")
    with open(syntax, "w") as f:
        f.write(f"DATA LIST LIST (\",\") FILE='matrix.txt' / v1 TO v{n} (F8.3).\n"
                "INCLUDE FILE='labels.sps'.\n"
                "DISPLAY LABELS.\n"
                "DESCRIPTIVES /VARIABLES=v1 /STATISTICS=SUM.\n")
    out = subprocess.run(["pspp", "-O", "format=txt", "read.sps"], cwd=FOLDER,
                         capture_output=True, text=True, errors="replace").stdout
    check("Bad character" in out and "U+001A" in out,
          "pspp reports the closing byte 26 of labels.sps")
    for k, name in enumerate(names, 1):
        label = name[:50].rstrip()
        check(re.search(rf"\|v{k}\s*\|\s*{k}\|{re.escape(label)}\s*\|", out) is not None
              if label else True, f"label of v{k}")
    m = len(matrix)
    # The closing byte 26 of matrix.txt reads as one more case, all missing.
    n_v1 = re.search(r"\|[^|\n]*\|(\d+)\|\s*-?[\d.]+\|", out)
    check(n_v1 is not None and int(n_v1.group(1)) == m, "the records of matrix as cases of v1")
    valid = re.search(r"Valid N \(listwise\)\s*\|\s*(\d+)", out)
    check(valid is not None and int(valid.group(1)) == m + 1, "one case more than records")
    missing = re.search(r"Missing N \(listwise\)\s*\|\s*(\d+)", out)
    check(missing is not None and int(missing.group(1)) == 1,
          "the closing byte 26 of matrix.txt as one case of missing values")
    print(f"pspp: {m} cases and {n} labels read")


names, matrix = names_and_matrix()
check(len(names) > 1 and len(matrix) > 1, "a run with institutions")
check_dl(names, matrix)
check_pajek(names, matrix)
check_pspp(names, matrix)
print("analysis clients:", "FAILED" if failures else "all checks passed")
sys.exit(1 if failures else 0)
