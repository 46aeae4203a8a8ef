#!/usr/bin/env python3
"""Builds the catalogue tables with cbtool create-catalogue and reads them back through the engine.

The tables are made in a fresh folder, verified with cbtool check, and dumped with cbtool dump
in the order of each tag. The check compares what the engine reads with what the CSV says: the
IDs (categories from 100 in order of first appearance, units from 10000 in row order), the
names, the category of each unit, the amounts as the program writes them ("%22.15E" with a
three-digit exponent, worked out here independently of the program's writer) and the hidden
flags, and, where the source has scales or reciprocal units, the offsets (amount text again) and
the reciprocal flags; and it requires the NAME and CATID_NAME tags to list names without regard to case.

Usage: check_tables.py CBTOOL CATALOGUE.CSV
"""

import csv
import io
import os
import re
import subprocess
import sys
import tempfile


def program_amount(text, width=22):
    """The QTYSTRING text of an amount column (OFFSET: width 23), trailing blanks cut as cbtool
    dump prints it."""
    if text.startswith("="):
        return text[1:].rstrip(" ")
    if text == "":
        return ""
    written = re.sub(r"E([+-])(\d+)$", lambda m: "E%s%03d" % (m.group(1), int(m.group(2))),
                     "%.15E" % float(text))
    return written.rjust(22)[:width].strip(" ")  # the field holds `width` characters


def run(args):
    result = subprocess.run(args, capture_output=True, text=True, encoding="latin-1")
    if result.returncode != 0:
        raise SystemExit("%s failed (%d): %s%s" % (" ".join(args), result.returncode,
                                                   result.stdout, result.stderr))
    return result.stdout


def dump(cbtool, table, tag):
    rows = list(csv.reader(io.StringIO(run([cbtool, "dump", table, "--tag", tag]))))
    return rows[0], rows[1:]


def expected_tables(path):
    with open(path, newline="", encoding="latin-1") as f:
        rows = list(csv.DictReader(f, restval=""))
    scales = any(row.get("offset") or row.get("reciprocal") for row in rows if row["unit"])
    categories = {}  # name -> ID text, in order of first appearance
    units = []
    for row in rows:
        if row["category"] not in categories:
            categories[row["category"]] = str(100 + len(categories))
        if not row["unit"]:
            continue
        units.append([str(10000 + len(units)), row["category"], categories[row["category"]],
                      row["unit"], program_amount(row["amount"]), row["hidden"] or "N"])
        if scales:
            units[-1] += [program_amount(row.get("offset") or "", 23), row.get("reciprocal") or ""]
    return [[id_, name] for name, id_ in categories.items()], units, scales


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    cbtool, source = argv
    want_categories, want_units, scales = expected_tables(source)
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        run([cbtool, "create-catalogue", source, folder])
        category_table = os.path.join(folder, "CATEGORY.DBF")
        unit_table = os.path.join(folder, "UNIT.DBF")
        for table in (category_table, unit_table):
            run([cbtool, "check", table])

        header, categories = dump(cbtool, category_table, "ID")
        if header != ["ID", "NAME"]:
            problems.append("CATEGORY.DBF has the fields %s" % header)
        if categories != want_categories:
            problems.append("CATEGORY.DBF differs from the source")
        header, units = dump(cbtool, unit_table, "ID")
        if header != ["ID", "CATEGORY", "CATID", "NAME", "QTYSTRING", "HIDE"] + (
                ["OFFSET", "RECIPROCAL"] if scales else []):
            problems.append("UNIT.DBF has the fields %s" % header)
        wrong = [(got, want) for got, want in zip(units, want_units) if got != want]
        for got, want in wrong[:10]:
            problems.append("unit %s: the table holds %s, the source says %s" % (want[0], got, want))
        if len(wrong) > 10:
            problems.append("... and %d more units differ" % (len(wrong) - 10))
        if len(units) != len(want_units):
            problems.append("UNIT.DBF holds %d units, the source %d" % (len(units), len(want_units)))

        # Equal keys stand in record order, which is ID order here: a stable sort.
        _, by_name = dump(cbtool, category_table, "NAME")
        if by_name != sorted(want_categories, key=lambda c: c[1].upper()):
            problems.append("the NAME tag does not list the categories without regard to case")
        _, by_catid_name = dump(cbtool, unit_table, "CATID_NAME")
        if by_catid_name != sorted(want_units, key=lambda u: (u[2], u[3].upper())):
            problems.append("the CATID_NAME tag does not list each category's units by name")
    for p in problems:
        print(p)
    print("%d categories, %d units: %s" % (len(want_categories), len(want_units),
                                           "%d problems" % len(problems) if problems else
                                           "the tables agree with the source"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
