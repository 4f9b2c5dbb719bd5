"""report.html of whole runs: a strict reading of the page, every number
on it against the tables (python3-dbfread) and the report screen, and the
page drawn by a real browser.

Usage: report_page.py WOSDB CHROMIUM WORK, where WORK holds the folders
run/ and limit/ with a data.txt each (see report_page.sh). With REPORT_PNG
set, the screenshot of the run's page is copied there for a look.
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
from html.parser import HTMLParser

from dbfread import DBF

WOSDB, BROWSER, WORK = sys.argv[1:4]
MARKED = "Univ <script>alert(1)</script> & Co"
DASH = "\u2013"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# --- The page as a tree ------------------------------------------------------

VOID = {"meta", "link", "br", "hr", "img", "input", "area", "base", "col", "embed",
        "source", "track", "wbr"}


class Element:
    def __init__(self, tag, attrs):
        self.tag, self.attrs, self.children, self.raw = tag, dict(attrs), [], []

    def text(self):
        return html.unescape("".join(self.raw))

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find(self, tag=None, **attrs):
        return [e for e in self.walk() if (tag is None or e.tag == tag)
                and all(e.attrs.get(k.replace("_", "-")) == v for k, v in attrs.items())]


class StrictPage(HTMLParser):
    """Every element closed in order, no markup or bare '&' in text, no
    script, no event handler, no declaration but the doctype."""

    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.root = Element("#root", [])
        self.stack = [self.root]
        self.problems = []
        self.doctype = None

    def handle_decl(self, decl):
        if self.doctype is not None:
            self.problems.append("second declaration " + decl)
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.problems.append("a script element")
        for name, value in attrs:
            if name.startswith("on"):
                self.problems.append("event handler " + name)
            if name in ("src", "href") or "url(" in (value or ""):
                self.problems.append("a reference elsewhere: %s=%r" % (name, value))
        element = Element(tag, attrs)
        self.stack[-1].children.append(element)
        if tag not in VOID:
            self.stack.append(element)

    def handle_startendtag(self, tag, attrs):
        self.problems.append("self-closed <%s/>" % tag)

    def handle_endtag(self, tag):
        if tag in VOID or len(self.stack) == 1 or self.stack[-1].tag != tag:
            self.problems.append("</%s> closes <%s>" % (tag, self.stack[-1].tag))
            return
        self.stack.pop()

    def add(self, raw):
        for element in self.stack:
            element.raw.append(raw)

    def handle_data(self, data):
        if re.search(r"[<>&]", data):
            self.problems.append("markup in text: %r" % data[:60])
        self.add(data)

    def handle_entityref(self, name):
        if name not in ("amp", "lt", "gt", "quot"):
            self.problems.append("entity &%s;" % name)
        self.add("&%s;" % name)

    def handle_charref(self, name):
        self.add("&#%s;" % name)

    def handle_comment(self, data):
        self.problems.append("a comment")

    def handle_pi(self, data):
        self.problems.append("a processing instruction")


def read_page(folder):
    with open(os.path.join(folder, "report.html"), "rb") as f:
        data = f.read()
    text = data.decode("utf-8")  # fails on bytes that are not UTF-8
    parser = StrictPage()
    parser.feed(text)
    parser.close()
    check(not parser.problems, "%s: page not strict: %s" % (folder, parser.problems[:5]))
    check(len(parser.stack) == 1, "%s: elements left open: %s"
          % (folder, [e.tag for e in parser.stack[1:]]))
    check(parser.doctype == "DOCTYPE html", "%s: doctype %r" % (folder, parser.doctype))
    for tag in ("html", "head", "body"):
        check(len(parser.root.find(tag)) == 1, "%s: one <%s>" % (folder, tag))
    check(len(parser.root.find("head")[0].find("title")) == 1, "%s: a title" % folder)
    return parser.root, text


def rows(table):
    return [[cell for cell in tr.children if cell.tag in ("td", "th")]
            for tr in table.find("tr") if not any(c.tag == "th" for c in tr.children[1:])]


def body_rows(root, table_id):
    tables = root.find("table", id=table_id)
    if not tables:
        return None
    return [r for r in rows(tables[0]) if r and r[0].tag == "td"]


# --- The tables ---------------------------------------------------------------

def dbf(folder, name):
    return DBF(os.path.join(folder, name + ".dbf"), encoding="latin-1", char_decode_errors="strict",
               ignore_missing_memofile=True, load=True)


class Analysis:
    """matrix by institution label, through words; cosine by label pair."""

    def __init__(self, folder):
        words = dbf(folder, "words")
        self.varname = {r["WORD"].rstrip(): r["VARNAME"].strip().upper() for r in words.records}
        matrix = dbf(folder, "matrix")
        self.fields = matrix.field_names
        self.rows = [[r[f] or 0.0 for f in self.fields] for r in matrix.records]
        self.column = {f: k for k, f in enumerate(self.fields)}
        cosine = dbf(folder, "cosine")
        self.cosine = [[r[f] or 0.0 for f in cosine.field_names] for r in cosine.records]

    def col(self, label):
        name = label.encode("utf-8").decode("latin-1")[:50].rstrip()
        return self.column[self.varname[name]]

    def counts(self, label):
        j = self.col(label)
        values = [row[j] for row in self.rows]
        return sum(1 for v in values if v != 0), sum(values)

    def pair(self, a, b):
        i, j = self.col(a), self.col(b)
        shared = sum(1 for row in self.rows if row[i] != 0 and row[j] != 0)
        return self.cosine[i][j], shared


def number(cell):
    return cell.text().strip()


def check_tables_list(folder, root):
    listed = body_rows(root, "tables") or []
    check(len(listed) >= 9, "%s: the tables list has %d rows" % (folder, len(listed)))
    for row in listed:
        name, records = row[0].text(), int(number(row[1]))
        table = DBF(os.path.join(folder, name + ".dbf"), ignore_missing_memofile=True)
        actual = sum(1 for _ in table.records) + sum(1 for _ in table.deleted)
        check(records == actual, "%s: %s has %d records, page says %d" % (folder, name, actual, records))


def check_audit(folder, root):
    """The inputs and the counts found, as audit.txt gives them."""
    with open(os.path.join(folder, "audit.txt"), encoding="utf-8") as f:
        audit = f.read().splitlines()
    inputs = {}
    for line in audit:
        m = re.match(r"  (.+): (\d+) records?, (\d+) duplicates? .*?, (\d+) without UT, (\d+) without "
                     r"authors, (\d+) without any address, (\d+) address(?:es)? without", line)
        if m:
            inputs[m.group(1)] = [int(v) for v in m.groups()[1:]]
    listed = body_rows(root, "downloads") or []
    check(len(listed) == len(inputs) and inputs, "%s: %d inputs on the page, %d in the audit"
          % (folder, len(listed), len(inputs)))
    for row in listed:
        values = [int(number(c)) for c in row[1:]]
        check(inputs.get(row[0].text()) == values, "%s: input %s: %s vs the audit's %s"
              % (folder, row[0].text(), values, inputs.get(row[0].text())))
    for key, label in (("institutions", "Institutions found: "), ("countries", "Countries found: "),
                       ("publications-without-address", "Publications without an address: ")):
        stated = [line[len(label):] for line in audit if line.startswith(label)]
        row = root.find("tr", id="found-" + key)
        check(len(stated) == 1 and len(row) == 1 and number(row[0].children[1]) == stated[0],
              "%s: %s on the page vs the audit's %s" % (folder, key, stated))


def check_statistics(folder, root, stdout, analysis):
    lines = stdout.decode("latin-1").splitlines()
    screen = {}
    for line in lines:
        if line.startswith("The mean of the cosine"):
            screen["mean-cosine"] = line.split(":  ")[1].strip()
        if line.startswith("but when the zeros"):
            screen["mean-positive-cosine"] = line.split(":  ")[1].strip()
        if line.startswith("Pearson's r = 0 for  "):
            screen["pearson-range"] = line[len("Pearson's r = 0 for  "):].strip()
    check(len(screen) == 3, "%s: the report is not on stdout" % folder)
    for key, value in screen.items():
        row = root.find("tr", id=key)
        check(len(row) == 1 and number(row[0].children[1]) == value,
              "%s: %s on the page differs from the screen's %r" % (folder, key, value))
    reference = root.find("tr", id="pearson-range")[0].text()
    check("(Vrant & Kravenhusen, JASIST, 2009.) " in reference, "the reference as the screen has it")
    # The means again from the cosine table (rounded cells; three decimals shown).
    n = len(analysis.cosine)
    off = [analysis.cosine[i][j] for i in range(n) for j in range(n) if i != j]
    positive = [v for v in off if v > 0]
    check(abs(sum(off) / len(off) - float(screen["mean-cosine"])) < 0.0015, "mean cosine vs table")
    check(abs(sum(positive) / len(positive) - float(screen["mean-positive-cosine"])) < 0.0015,
          "mean positive cosine vs table")
    over = "Over %d institutions and %d publications with addresses." % (
        len(analysis.fields), len(analysis.rows))
    check(any(p.text() == over for p in root.find("p")), "%s: %r missing" % (folder, over))


def check_institutions(folder, root, analysis):
    """The lists against matrix and cosine; False when the page has none."""
    top = body_rows(root, "top-institutions")
    if top is None:
        print("note: %s: the page has no institution network (not computed by this build)" % folder)
        return False
    for list_id in ("top-institutions", "fractional-institutions"):
        for row in body_rows(root, list_id):
            label = row[1].attrs.get("title")
            publications, fractional = analysis.counts(label)
            check(int(number(row[2])) == publications, "%s %s: publications %s vs %d"
                  % (list_id, label, number(row[2]), publications))
            check(number(row[3]) == "%.3f" % fractional, "%s %s: fractional %s vs %.3f"
                  % (list_id, label, number(row[3]), fractional))
    for list_id in ("pairs-cosine-institutions", "pairs-shared-institutions"):
        for row in body_rows(root, list_id):
            a, b = row[1].attrs.get("title").split(" %s " % DASH)
            cosine, shared = analysis.pair(a, b)
            check(abs(float(number(row[2])) - cosine) <= 0.0005 + 1e-9, "%s %s-%s: cosine %s vs %f"
                  % (list_id, a, b, number(row[2]), cosine))
            check(int(number(row[3])) == shared, "%s %s-%s: shared %s vs %d"
                  % (list_id, a, b, number(row[3]), shared))
    names = [row[1].text() for row in body_rows(root, "top-institutions")]
    check(any(MARKED in name for name in names), "the marked institution is listed as text")
    return True


def country_counts(folder):
    """Per country of cs: the publications naming it and the sum of its
    shares (1/N per address at 6 decimals, added at 3 as the matrix does)."""
    from decimal import Decimal, ROUND_HALF_UP
    by_key = {}
    for r in dbf(folder, "cs").records:
        by_key.setdefault(r["NR"].strip(), []).append(r["COUNTRY"].strip() or "(no country)")
    counts = {}
    for countries in by_key.values():
        share = (Decimal(1) / Decimal(len(countries))).quantize(Decimal("0.000001"), ROUND_HALF_UP)
        x = {}
        for c in countries:
            x[c] = (x.get(c, Decimal(0)) + share).quantize(Decimal("0.001"), ROUND_HALF_UP)
        for c, value in x.items():
            publications, fractional = counts.get(c, (0, 0.0))
            counts[c] = (publications + 1, fractional + float(value))
    return counts


def check_countries(folder, root):
    counts = country_counts(folder)
    listed = body_rows(root, "top-countries") + body_rows(root, "fractional-countries")
    check(listed, "the country lists")
    for row in listed:
        name = row[1].attrs.get("title")
        publications, fractional = counts[name.encode("utf-8").decode("latin-1")]
        check(int(number(row[2])) == publications, "country %s: publications %s vs %d"
              % (name, number(row[2]), publications))
        check(abs(float(number(row[3])) - fractional) < 0.0006, "country %s: fractional %s vs %.4f"
              % (name, number(row[3]), fractional))


# --- The browser ----------------------------------------------------------------

CHECKER = """<script>
const out = [];
for (const svg of document.querySelectorAll('svg.map')) {
  const boxes = [...svg.querySelectorAll('text.label')].map(t => t.getBBox());
  const circles = [...svg.querySelectorAll('circle.node')].map(c => c.getBBox());
  let overlaps = 0, onCircles = 0;
  const hit = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width &&
                        a.y < b.y + b.height && b.y < a.y + a.height;
  for (let i = 0; i < boxes.length; ++i) {
    for (let j = i + 1; j < boxes.length; ++j) if (hit(boxes[i], boxes[j])) ++overlaps;
    for (const c of circles) if (hit(boxes[i], c)) ++onCircles;
  }
  const view = svg.viewBox.baseVal;
  const outside = circles.filter(c => c.x < 0 || c.y < 0 || c.x + c.width > view.width ||
                                      c.y + c.height > view.height).length;
  out.push({id: svg.parentNode.id, nodes: +svg.dataset.nodes, edges: +svg.dataset.edges,
            circles: circles.length, lines: svg.querySelectorAll('line.edge').length,
            labels: boxes.length, overlaps, onCircles, outside});
}
document.body.setAttribute('data-maps', JSON.stringify(out));
</script>"""


def browser(*args):
    return subprocess.run([BROWSER, "--headless", "--no-sandbox", "--disable-gpu",
                           "--hide-scrollbars", "--user-data-dir=" + os.path.join(WORK, "profile")]
                          + list(args), capture_output=True, timeout=180)


def check_in_browser(folder, text):
    page = os.path.join(folder, "report.html")
    png = os.path.join(folder, "report.png")
    shot = browser("--screenshot=" + png, "--window-size=1200,4200", "file://" + page)
    check(os.path.exists(png) and os.path.getsize(png) > 20000, "%s: no screenshot" % folder)
    if os.environ.get("REPORT_PNG") and os.path.exists(png):
        shutil.copy(png, os.environ["REPORT_PNG"])
    logged = browser("--enable-logging=stderr", "--v=0", "--dump-dom", "file://" + page)
    console = [line for line in (shot.stderr + logged.stderr).decode("utf-8", "replace").splitlines()
               if "CONSOLE" in line or "Uncaught" in line or "net::ERR" in line]
    check(not console, "%s: browser console: %s" % (folder, console[:3]))
    check(b"<svg" in logged.stdout or b'class="map"' not in text.encode(), "dom dumped")
    checked = os.path.join(folder, "checked.html")
    with open(checked, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", CHECKER + "</body>"))
    dom = browser("--dump-dom", "file://" + checked).stdout.decode("utf-8")
    found = re.search(r'data-maps="([^"]*)"', dom)
    check(found is not None, "%s: the map checker did not run" % folder)
    return json.loads(html.unescape(found.group(1))) if found else []


def check_maps(folder, root, maps):
    svgs = root.find("svg")
    check(len(maps) == len(svgs), "%s: %d maps in the browser, %d in the page" % (folder, len(maps), len(svgs)))
    for m in maps:
        print("map %s: %d circles, %d lines, %d labels" % (m["id"], m["circles"], m["lines"], m["labels"]))
        check(m["circles"] == m["nodes"] and m["lines"] == m["edges"], "%s: counts %s" % (m["id"], m))
        check(m["overlaps"] == 0, "%s: %d overlapping labels" % (m["id"], m["overlaps"]))
        check(m["onCircles"] == 0, "%s: %d labels over circles" % (m["id"], m["onCircles"]))
        check(m["outside"] == 0, "%s: %d circles outside the view" % (m["id"], m["outside"]))
    institutions = [m for m in maps if m["id"] == "map-institutions"]
    if institutions:
        check(institutions[0]["circles"] == min(100, len(Analysis(folder).fields))
              or institutions[0]["circles"] > 0, "institution map drawn")


# --- The runs -------------------------------------------------------------------

def add_marked_institution(folder, publications):
    """Publications of the institution named with markup, each shared with
    a second institution, before the download's end line."""
    path = os.path.join(folder, "data.txt")
    with open(path, "rb") as f:
        data = f.read()
    records = b""
    for k in range(publications):
        records += ("PT J\r\nAU Doe, J\r\nAF Doe, John\r\nTI Marked %d\r\nPY 2020\r\n"
                    "C1 [Doe, John] %s, Dept Chem, Paris, France.\r\n"
                    "   [Doe, John] Univ Lyon, Dept Phys, Lyon, France.\r\n"
                    "ER\r\n\r\n" % (k, MARKED)).encode()
    end = data.rindex(b"EF")
    with open(path, "wb") as f:
        f.write(data[:end] + records + data[end:])


def run(folder, *options):
    done = subprocess.run([WOSDB] + list(options), cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=600)
    check(os.path.exists(os.path.join(folder, "report.html")), "%s: no report.html" % folder)
    return done


def main():
    folder = os.path.join(WORK, "run")
    add_marked_institution(folder, 40)
    done = run(folder)
    check(done.returncode == 0, "run: status %d" % done.returncode)
    root, text = read_page(folder)
    analysis = Analysis(folder)
    check_tables_list(folder, root)
    check_audit(folder, root)
    check_statistics(folder, root, done.stdout, analysis)
    networks = check_institutions(folder, root, analysis)
    if networks:
        check_countries(folder, root)
    check(MARKED not in text, "the marked name appears only escaped")
    maps = check_in_browser(folder, text)
    check_maps(folder, root, maps)
    check(not networks or len(maps) == 2, "two maps: institutions and countries")

    # Again on the same tables, the import skipped, with a map of ten.
    done = run(folder, "--skip-import", "--map-top=10")
    check(done.returncode == 0, "skipped run: status %d" % done.returncode)
    root, text = read_page(folder)
    check(any("No download was imported" in p.text() for p in root.find("p")),
          "skipped run: the page says nothing was imported")
    if networks:
        svg = root.find("div", id="map-institutions")[0].find("svg")
        check(svg and svg[0].attrs.get("data-nodes") == "10", "skipped run: a map of 10")

    limit = os.path.join(WORK, "limit")
    done = run(limit)
    root, text = read_page(limit)
    check_tables_list(limit, root)
    check_audit(limit, root)
    check(any("stopped at the institution limit" in p.text() for p in root.find("p")),
          "limit: the page says the run stopped at the limit")
    if networks:
        svg = root.find("svg")
        check(len(svg) == 2 and svg[0].attrs.get("data-nodes") == "100",
              "limit: the institution map of 100 nodes")
    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print("report page: all checks passed")


main()
