"""Reads the network files of a run folder with real readers and compares
everything they read with the CSV node and edge lists, which are checked
first against a recomputation from the tables cs1 and cs.

Usage: network_readers.py FOLDER R_SCRIPT
"""
import codecs
import decimal
import math
import os
import subprocess
import sys
from collections import defaultdict

import dbfread
import igraph
import networkx
import pandas

FOLDER, R_SCRIPT = sys.argv[1], sys.argv[2]
KINDS = ("institutions", "countries")
EMPTY = {"institutions": "(no institution)", "countries": "(no country)"}
failures = []


def latin1_fallback(error):
    """A byte that is not part of UTF-8 is read as Latin-1, as the files do."""
    return "".join(chr(b) for b in error.object[error.start:error.end]), error.end


codecs.register_error("latin1_fallback", latin1_fallback)


def as_written(raw):
    """A name of the tables as the files carry it: UTF-8, Latin-1 bytes
    converted, control characters as blanks."""
    text = raw.decode("utf-8", "latin1_fallback")
    return "".join(" " if ord(c) < 0x20 or ord(c) == 0x7F else c for c in text)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", os.path.basename(FOLDER), what)


def path(name):
    return os.path.join(FOLDER, name)


def stored(v):
    """A value as a numeric field of 3 decimals keeps it: the first 16
    significant digits of its exact expansion, rounded up at 3 decimals when
    the next digit is 5 or more, or is a 4 followed only by 9s up to the
    16th digit."""
    exact = decimal.Decimal(v)
    if exact <= 0:
        return 0.0
    sig = exact.quantize(decimal.Decimal(1).scaleb(exact.adjusted() - 15),
                         rounding=decimal.ROUND_DOWN)
    kept = sig.quantize(decimal.Decimal("0.001"), rounding=decimal.ROUND_DOWN)
    count = 12 - exact.adjusted()  # the kept digits after the third decimal
    digits = str(int((sig - kept).scaleb(3 + count))).zfill(count) if count > 0 else ""
    up = bool(digits) and (digits[0] >= "5" or (digits[0] == "4" and len(digits) > 1
                                                and set(digits[1:]) == {"9"}))
    return float(kept + (decimal.Decimal("0.001") if up else 0))


def recompute():
    """Both networks from cs1 (institution names) and cs (countries),
    independently of the program: {kind: (nodes, edges)}."""
    cs1 = list(dbfread.DBF(path("cs1.dbf"), raw=True))
    cs = list(dbfread.DBF(path("cs.dbf"), raw=True))
    pubs = defaultdict(list)
    for r1, r in zip(cs1, cs):
        pubs[r1["NR"].rstrip(b" ")].append((r1["COUNTRY"].rstrip(b" "), r["COUNTRY"].rstrip(b" ")))
    result = {}
    for k, kind in enumerate(KINDS):
        nodes = defaultdict(lambda: [0, 0.0])
        edges = defaultdict(lambda: [0, 0.0])
        for key in sorted(pubs):
            rows = pubs[key]
            share = 1.0 / len(rows)
            values = defaultdict(float)
            for row in rows:
                values[row[k]] = stored(values[row[k]] + share)
            names = sorted(values)
            for a, name in enumerate(names):
                nodes[name][0] += 1
                nodes[name][1] += values[name]
                for other in names[a + 1:]:
                    edges[(name, other)][0] += 1
                    edges[(name, other)][1] += values[name] * values[other]
        result[kind] = (nodes, edges)
    return result


def read_csv(kind):
    """The CSV lists as the ground truth: ([(label, readable, pubs, frac)],
    {(a, b): (weight, shared, cooc)}) with ids from 1."""
    nodes = pandas.read_csv(path(kind + "_nodes.csv"), dtype={"Label": str, "Readable": str},
                            keep_default_na=False, encoding="utf-8", float_precision="round_trip")
    edges = pandas.read_csv(path(kind + "_edges.csv"), keep_default_na=False,
                            float_precision="round_trip")
    check(list(nodes.columns) == ["Id", "Label", "Readable", "Publications", "Fractional"],
          kind + " node columns")
    check(list(edges.columns) == ["Source", "Target", "Type", "Weight", "Shared", "Cooccurrence"],
          kind + " edge columns")
    check(list(nodes["Id"]) == list(range(1, len(nodes) + 1)), kind + " ids 1..N")
    node_list = [(r.Label, r.Readable, int(r.Publications), float(r.Fractional))
                 for r in nodes.itertuples()]
    edge_map = {(int(r.Source), int(r.Target)): (float(r.Weight), int(r.Shared),
                                                float(r.Cooccurrence))
                for r in edges.itertuples()}
    check(all(t == "Undirected" for t in edges["Type"]), kind + " edge type")
    check(len(edge_map) == len(edges), kind + " no edge twice")
    return node_list, edge_map


def check_against_tables(kind, nodes, edges, truth):
    t_nodes, t_edges = truth
    labels = [n[0] for n in nodes]
    want = sorted((EMPTY[kind] if name == b"" else as_written(name)) for name in t_nodes)
    got = sorted(labels)
    check(len(got) == len(want), "%s: %d nodes, recomputed %d" % (kind, len(got), len(want)))
    # Labels compare as the text the files carry (UTF-8 of the table bytes).
    index = {}
    for name in t_nodes:
        label = EMPTY[kind] if name == b"" else as_written(name)
        index[name] = label
    by_label = {n[0]: n for n in nodes}
    q = {}
    for name, (count, frac) in t_nodes.items():
        n = by_label.get(index[name])
        if n is None:
            check(False, "%s: no node %r" % (kind, index[name]))
            continue
        check(n[2] == count, "%s %s publications %d, recomputed %d" % (kind, n[0], n[2], count))
        check(abs(n[3] - frac) < 1e-9, "%s %s fractional %r, recomputed %r" % (kind, n[0], n[3], frac))
    for name in t_nodes:
        q[name] = 0.0
    number = {n[0]: k + 1 for k, n in enumerate(nodes)}
    check(len(edges) == len(t_edges), "%s: %d edges, recomputed %d" % (kind, len(edges), len(t_edges)))
    for (a, b), (shared, cooc) in t_edges.items():
        ia, ib = sorted((number.get(index[a], 0), number.get(index[b], 0)))
        e = edges.get((ia, ib))
        if e is None:
            check(False, "%s: no edge %s-%s" % (kind, a, b))
            continue
        check(e[1] == shared, "%s edge %d-%d shared" % (kind, ia, ib))
        check(abs(e[2] - cooc) < 1e-9, "%s edge %d-%d cooccurrence" % (kind, ia, ib))
        check(0 <= e[0] <= 1 + 1e-12, "%s edge %d-%d cosine in [0, 1]" % (kind, ia, ib))


def check_pajek(kind, nodes, edges):
    name = path(kind + ".net")
    data = open(name, "rb").read()
    check(data.startswith(b"*Vertices "), kind + ".net begins with *Vertices")
    check(b"\r\n\r\n" not in data and b"\x1a" not in data, kind + ".net: no empty line, no byte 26")
    want_labels = [n[0].replace('"', "'").replace("\\", "/") for n in nodes]
    want_edges = {k: v[0] for k, v in edges.items()}
    g = igraph.Graph.Read_Pajek(name)
    check(g.vcount() == len(nodes), kind + ".net igraph vertex count")
    check(not g.is_directed(), kind + ".net igraph undirected")
    if len(nodes):
        check(g.vs["id"] == want_labels, kind + ".net igraph labels")
    got = {}
    for e in g.es:
        got[(e.source + 1, e.target + 1)] = e["weight"] if "weight" in g.es.attributes() else None
    check(got == want_edges, kind + ".net igraph edges and weights")
    nx = networkx.read_pajek(name)
    check(nx.number_of_nodes() == len(nodes), kind + ".net networkx node count")
    check(sorted(nx.nodes()) == sorted(want_labels), kind + ".net networkx labels")
    nx_edges = {}
    for u, v, d in nx.edges(data=True):
        a, b = sorted((want_labels.index(u) + 1, want_labels.index(v) + 1))
        nx_edges[(a, b)] = d.get("weight")
    check(nx_edges == want_edges, kind + ".net networkx edges and weights")


def check_graphml(kind, nodes, edges):
    name = path(kind + ".graphml")
    g = igraph.Graph.Read_GraphML(name)
    check(g.vcount() == len(nodes), kind + ".graphml igraph vertex count")
    got_nodes = [(v["label"], v["readable"], int(v["publications"]), v["fractional"]) for v in g.vs]
    check(got_nodes == nodes, kind + ".graphml igraph node attributes")
    got = {(e.source + 1, e.target + 1): (e["cosine"], int(e["shared"]), e["cooccurrence"])
           for e in g.es}
    check(got == edges, kind + ".graphml igraph edge attributes")
    check(all(e["weight"] == e["cosine"] for e in g.es), kind + ".graphml weight = cosine")
    check("min-publications 1" in g["settings"], kind + ".graphml settings")
    nx = networkx.read_graphml(name)
    got_nodes = [(d["label"], d["readable"], d["publications"], d["fractional"])
                 for _, d in sorted(nx.nodes(data=True), key=lambda x: int(x[0]))]
    check(got_nodes == nodes, kind + ".graphml networkx node attributes")
    got = {}
    for u, v, d in nx.edges(data=True):
        a, b = sorted((int(u), int(v)))
        got[(a, b)] = (d["cosine"], d["shared"], d["cooccurrence"])
    check(got == edges, kind + ".graphml networkx edge attributes")


def unquote(field):
    if len(field) >= 2 and field[0] == '"' and field[-1] == '"':
        return field[1:-1].replace('""', '"')
    check('"' not in field, "VOSviewer: a bare quote in %r" % field)
    return field


def check_vosviewer(kind, nodes, edges):
    """The documented layout, strictly: a header row, tab-separated columns,
    ids 1..N, labels quoted only when they hold a comma, semicolon or quote,
    non-negative weights; the network file three columns without header."""
    data = open(path(kind + "_vosviewer_map.txt"), "rb").read().decode("utf-8")
    check(data.endswith("\r\n") and not data.startswith("\ufeff"), kind + " map line ends, no BOM")
    lines = data.split("\r\n")[:-1]
    check(lines[0] == "id\tlabel\tdescription\tweight<Publications>\tweight<Fractional count>",
          kind + " map header")
    got = []
    for k, line in enumerate(lines[1:], 1):
        cols = line.split("\t")
        check(len(cols) == 5, kind + " map line %d has 5 columns" % k)
        if len(cols) != 5:
            continue
        check(cols[0] == str(k), kind + " map id %d" % k)
        label = unquote(cols[1])
        check((cols[1] != label) == any(c in label for c in ',;"') or cols[1].startswith('"'),
              kind + " map quoting of %r" % label)
        pubs, frac = int(cols[3]), float(cols[4])
        check(pubs >= 0 and frac >= 0, kind + " map weights non-negative")
        got.append((label, unquote(cols[2]), pubs, frac))
    check(got == nodes, kind + " VOSviewer map items")
    net = open(path(kind + "_vosviewer_network.txt"), "rb").read().decode("utf-8")
    links = {}
    for line in net.split("\r\n")[:-1]:
        cols = line.split("\t")
        check(len(cols) == 3 and all(c.isdigit() for c in cols), kind + " network line %r" % line)
        a, b, s = map(int, cols)
        check(1 <= a < b <= len(nodes), kind + " network ids in the map")
        links[(a, b)] = s
    check(links == {k: v[1] for k, v in edges.items()}, kind + " VOSviewer links and strengths")


def check_r(kind, nodes, edges):
    done = subprocess.run(["Rscript", R_SCRIPT, FOLDER, kind], capture_output=True, text=True)
    check(done.returncode == 0, kind + " R readers: " + done.stdout[-2000:] + done.stderr[-2000:])


def main():
    truth = recompute()
    for kind in KINDS:
        nodes, edges = read_csv(kind)
        check_against_tables(kind, nodes, edges, truth[kind])
        check(len(nodes) > 0, kind + ": some nodes")
        check_pajek(kind, nodes, edges)
        check_graphml(kind, nodes, edges)
        check_vosviewer(kind, nodes, edges)
        check_r(kind, nodes, edges)
    if failures:
        sys.exit(1)
    print("ok:", os.path.basename(FOLDER))


main()
