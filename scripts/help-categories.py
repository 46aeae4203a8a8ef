#!/usr/bin/env python3
"""Writes the HTML help as shipped: the help source with the table of the shipped categories.

    scripts/help-categories.py CATALOGUE.csv SOURCE.htm OUT.htm

The source holds the line MARKER once. It is replaced by a table of every category of the
catalogue, in the catalogue's order, with its base unit (the category's first unit of amount 1
that is neither a scale nor a reciprocal unit) and its number of units. The table is made from
the catalogue at every build, so the help lists what the shipped tables hold.
"""
import csv
import html
import sys
from decimal import Decimal, InvalidOperation

MARKER = "<!-- the table of the shipped categories, made from catalogue.csv -->"


def is_one(text):
    try:
        return Decimal(text) == 1
    except InvalidOperation:
        return False


def categories(path):
    """[(category, base unit or None, number of units)] in the order of first appearance."""
    found = {}
    with open(path, newline="", encoding="cp1252") as f:
        for row in csv.DictReader(f, restval=""):
            entry = found.setdefault(row["category"], [None, 0])
            if not row["unit"]:
                continue
            entry[1] += 1
            if (entry[0] is None and is_one(row["amount"]) and not row.get("offset")
                    and row.get("reciprocal") != "Y"):
                entry[0] = row["unit"]
    return [(name, base, count) for name, (base, count) in found.items()]


def text(name):
    """A name as HTML of plain ASCII: the help source is ASCII with entities for the rest."""
    return html.escape(name).encode("ascii", "xmlcharrefreplace").decode("ascii")


def table(rows):
    lines = ["<h3>The shipped categories</h3>",
             "<p>The catalogue that comes with the program holds %d categories and %d units. Each"
             % (len(rows), sum(count for _, _, count in rows)),
             "category's amounts are given in its base unit:</p>",
             "<table>",
             "<tr><th>Category</th><th>Base unit</th><th>Units</th></tr>"]
    lines += ["<tr><td>%s</td><td>%s</td><td>%d</td></tr>" % (text(name), text(base), count)
              for name, base, count in rows]
    lines.append("</table>")
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: help-categories.py CATALOGUE.csv SOURCE.htm OUT.htm")
    catalogue, source_path, out_path = argv
    rows = categories(catalogue)
    missing = [name for name, base, _ in rows if base is None]
    if missing:
        sys.exit("help-categories: no base unit (amount 1) in %s" % ", ".join(missing))
    with open(source_path, encoding="cp1252", newline="") as f:
        source = f.read()
    if source.count(MARKER) != 1:
        sys.exit("help-categories: %s holds the line '%s' %d times, not once"
                 % (source_path, MARKER, source.count(MARKER)))
    newline = "\r\n" if "\r\n" in source else "\n"
    with open(out_path, "w", encoding="cp1252", newline="") as f:
        f.write(source.replace(MARKER, table(rows).replace("\n", newline)))


if __name__ == "__main__":
    main(sys.argv[1:])
