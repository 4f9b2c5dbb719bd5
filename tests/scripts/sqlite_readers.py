#!/usr/bin/env python3
"""Reads a run's database with Python's sqlite3 and pandas' read_sql.

    sqlite_readers.py FOLDER [NAME]

FOLDER holds wos.sqlite and the run's dBASE tables. Every table is read
whole; each import table has the record count of its dBASE table (read
with dbfread when it is installed); foreign keys hold; the join of core, au
and cs that the README shows returns exactly the rows that joining the
tables read one by one gives; NAME (UTF-8) is among the authors when given.
"""
import os
import sqlite3
import sys

import pandas as pd

IMPORT = ["core", "au", "af", "em", "cs", "csau", "cr", "de", "id", "wc", "wc10"]
ANALYSIS = ["institutions", "shares", "pairs", "meta"]
JOIN = """SELECT core.nr, core.py, au.au AS first_author, cs.country
          FROM core
          JOIN au ON au.nr = core.nr AND au.aunr = 1
          JOIN cs ON cs.nr = core.nr
          ORDER BY core.nr, cs.csnr"""


def fail(message):
    print("FAIL - sqlite_readers.py:", message)
    sys.exit(1)


def main():
    folder = sys.argv[1]
    con = sqlite3.connect(os.path.join(folder, "wos.sqlite"))
    tables = {t: pd.read_sql(f'SELECT * FROM "{t}"', con) for t in IMPORT + ANALYSIS}
    try:
        from dbfread import DBF
        for t in IMPORT:
            n = len(DBF(os.path.join(folder, t + ".dbf"), encoding="latin-1", load=False))
            if n != len(tables[t]):
                fail(f"{t}: {len(tables[t])} rows, the dBASE table {n}")
    except ImportError:
        pass
    if con.execute("PRAGMA foreign_key_check").fetchall():
        fail("foreign keys do not hold")
    joined = pd.read_sql(JOIN, con)
    au1 = tables["au"][tables["au"].aunr == 1][["nr", "au"]].rename(columns={"au": "first_author"})
    want = (tables["core"][["nr", "py"]].merge(au1, on="nr")
            .merge(tables["cs"][["nr", "csnr", "country"]], on="nr"))
    want = want[["nr", "py", "first_author", "country"]]
    columns = list(want.columns)
    if not (joined.sort_values(columns).reset_index(drop=True)
            .equals(want.sort_values(columns).reset_index(drop=True))):
        fail(f"the join gave {len(joined)} rows, the tables {len(want)}")
    if len(joined) == 0:
        fail("the join is empty")
    if len(sys.argv) > 2 and sys.argv[2] not in set(tables["au"].au):
        fail(f"{sys.argv[2]!r} is not among the authors")
    print(f"ok - sqlite_readers.py: {len(IMPORT + ANALYSIS)} tables, join {len(joined)} rows")


main()
