#!/usr/bin/env python3
"""Checks the catalogue source against GNU units.

Every unit row of the catalogue carries its definition in GNU units syntax. The check divides
each definition by the definition of its category's base unit (the category's first unit whose
amount is exactly 1) and requires the row's amount to agree with that ratio to 1e-12 relative.

Two optional columns, offset and reciprocal, describe scales and reciprocal units. A row with an
offset names a GNU units function (tempC, tempF), and the check requires f(q) in the base unit
to be (q + offset) x amount for q = 0 and q = 100. A reciprocal row ("Y") holds a unit whose
quantity q makes amount / q base units, so 1 / (definition x base) must equal the amount.

It also fails on

- a category or unit name over 29 characters (the program holds names in 30-byte buffers),
- a category name wider than 97 pixels or a unit name wider than 130 pixels in MS Sans Serif 8
  (the raster font of the dialogs, read from the fonts-wine package): the widths of the lists,
- a name that begins or ends with a blank (the tables pad names with blanks, so "foot " would
  be "foot" again), and two units of one category whose names differ at most in case (the
  lists compare without case),
- a category without a base unit of amount 1,
- a hidden flag other than "Y" or "N", and a unit row without an amount or a definition,
- an offset that is not a decimal number, a reciprocal flag other than "Y", "N" or empty, and a
  unit with both (the check has no rule for it).

All rows go to one units process, so the check takes about a second.

Usage: check_units.py CATALOGUE.CSV [--units PROGRAM]
Exit status 0 when the catalogue passes, 1 with one line per problem otherwise.
"""

import argparse
import csv
import os
import shutil
import struct
import subprocess
import sys
from decimal import Decimal, InvalidOperation

HEADER = ["category", "unit", "amount", "hidden", "definition"]
SCALE_COLUMNS = ["offset", "reciprocal"]
# The quantities at which a scale's function is compared with its offset and amount.
SCALE_POINTS = (0, 100)
NAME_MAX = 29
# The widths in pixels that the category list and the unit lists show without cutting a name, in
# the dialogs' font: MS Sans Serif 8 at 96 dpi, a raster font of 13-pixel cells.
CATEGORY_PIXELS = 97
UNIT_PIXELS = 130
FONT_FILE = "sserife.fon"
FONT_POINTS = 8
TOLERANCE = 1e-12
# A unit name nothing defines: units answers it with one line of its own, which marks where the
# answer to one query ends even when the query itself gave an error of one or more lines.
SENTINEL = "qvcataloguesentinel"


class Row:
    def __init__(self, line, category, unit, amount, hidden, definition, offset="", reciprocal=""):
        self.line = line
        self.offset = offset
        self.reciprocal = reciprocal
        self.category = category
        self.unit = unit
        self.amount = amount
        self.hidden = hidden
        self.definition = definition

    def where(self):
        return "line %d (%s / %s)" % (self.line, self.category, self.unit)


def read_catalogue(path):
    """Returns (rows, problems). The file is single-byte text; RFC 4180 quoting, LF or CRLF."""
    rows, problems = [], []
    with open(path, newline="", encoding="latin-1") as f:
        reader = csv.reader(f)
        header = next(reader, None)
        if header not in (HEADER, HEADER + SCALE_COLUMNS):
            return [], ["%s: the first line must be %s, optionally with ,%s, not %s"
                        % (path, ",".join(HEADER), ",".join(SCALE_COLUMNS), header)]
        for fields in reader:
            line = reader.line_num
            if len(fields) not in (len(HEADER), len(header)):
                problems.append("line %d: %d fields, expected %s" % (
                    line, len(fields), " or ".join(str(n) for n in sorted({len(HEADER), len(header)}))))
                continue
            rows.append(Row(line, *fields))
    return rows, problems


def parse_amount(text):
    try:
        value = Decimal(text)
    except InvalidOperation:
        return None
    return value if value.is_finite() else None


def find_bases(rows):
    """The base row of each category: its first unit whose amount is exactly 1."""
    bases = {}
    for row in rows:
        if (row.unit and row.category not in bases and parse_amount(row.amount) == 1
                and not row.offset and row.reciprocal != "Y"):
            bases[row.category] = row
    return bases


def font_resources(data):
    """The font resources (RT_FONT) of a Windows .fon file: a New Executable with the fonts in
    its resource table."""
    ne = struct.unpack_from("<I", data, 0x3C)[0]
    if data[ne:ne + 2] != b"NE":
        raise ValueError("not a New Executable")
    table = ne + struct.unpack_from("<H", data, ne + 0x24)[0]
    shift = struct.unpack_from("<H", data, table)[0]
    at, fonts = table + 2, []
    while True:
        kind, count = struct.unpack_from("<HH", data, at)
        at += 8
        if kind == 0:
            return fonts
        for _ in range(count):
            offset, length = struct.unpack_from("<HH", data, at)
            at += 12
            if kind == 0x8008:
                fonts.append(data[offset << shift:(offset + length) << shift])


def char_widths(font):
    """Point size, vertical resolution and {byte: advance in pixels} of one raster font
    resource (versions 2 and 3 of the font format)."""
    version, points, dpi = struct.unpack_from("<H", font, 0)[0], *struct.unpack_from("<HH", font, 0x44)
    first, last = font[0x5F], font[0x60]
    table, entry = (148, 6) if version == 0x300 else (118, 4)
    widths = {c: struct.unpack_from("<H", font, table + (c - first) * entry)[0]
              for c in range(first, last + 1)}
    return points, dpi, widths


def find_list_font():
    """{byte: width} of MS Sans Serif 8 at 96 dpi, or None when the font file is not found.
    Wine's font folder lies beside its program: <prefix>/bin/wine, <prefix>/share/wine/fonts."""
    folders = []
    wine = shutil.which("wine")
    if wine:
        folders.append(os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(wine))),
                                    "share", "wine", "fonts"))
    folders.append(os.path.join(os.sep, "usr", "share", "wine", "fonts"))
    for folder in folders:
        path = os.path.join(folder, FONT_FILE)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                for font in font_resources(f.read()):
                    points, dpi, widths = char_widths(font)
                    if points == FONT_POINTS and dpi == 96:
                        return widths
    return None


def name_pixels(name, widths):
    """The width of a name in a raster font: the sum of its characters' advances."""
    return sum(widths.get(b, widths.get(ord("?"), 0)) for b in name.encode("latin-1"))


def width_problems(rows, widths):
    if widths is None:
        return ["cannot measure the names: %s (MS Sans Serif, package fonts-wine) not found" % FONT_FILE]
    problems = []
    for category in dict.fromkeys(r.category for r in rows):
        if name_pixels(category, widths) > CATEGORY_PIXELS:
            problems.append("category '%s' is %d pixels wide, the category list shows %d"
                            % (category, name_pixels(category, widths), CATEGORY_PIXELS))
    for row in rows:
        if row.unit and name_pixels(row.unit, widths) > UNIT_PIXELS:
            problems.append("%s: the unit name is %d pixels wide, the unit lists show %d"
                            % (row.where(), name_pixels(row.unit, widths), UNIT_PIXELS))
    return problems


def structural_problems(rows):
    problems = []
    seen = {}
    categories = []
    for row in rows:
        if not row.category:
            problems.append("line %d: the category is empty" % row.line)
            continue
        if row.category not in categories:
            categories.append(row.category)
        if len(row.category) > NAME_MAX:
            problems.append("%s: the category name has %d characters, at most %d fit"
                            % (row.where(), len(row.category), NAME_MAX))
        if not row.unit:
            continue  # the row only declares its category
        if len(row.unit) > NAME_MAX:
            problems.append("%s: the unit name has %d characters, at most %d fit"
                            % (row.where(), len(row.unit), NAME_MAX))
        for name in (row.category, row.unit):
            if name != name.strip(" "):
                problems.append("%s: the name '%s' begins or ends with a blank" % (row.where(), name))
        key = (row.category, row.unit.lower())
        if key in seen:
            problems.append("%s: the name repeats line %d within its category"
                            % (row.where(), seen[key]))
        else:
            seen[key] = row.line
        amount = parse_amount(row.amount)
        if amount is None or amount <= 0:
            problems.append("%s: the amount '%s' is not a positive decimal number"
                            % (row.where(), row.amount))
        if row.hidden not in ("Y", "N"):
            problems.append("%s: the hidden flag '%s' is neither Y nor N" % (row.where(), row.hidden))
        if not row.definition.strip():
            problems.append("%s: no definition" % row.where())
        if row.offset and parse_amount(row.offset) is None:
            problems.append("%s: the offset '%s' is not a decimal number" % (row.where(), row.offset))
        if row.reciprocal not in ("", "Y", "N"):
            problems.append("%s: the reciprocal flag '%s' is neither Y nor N" % (row.where(), row.reciprocal))
        if row.offset and row.reciprocal == "Y":
            problems.append("%s: a reciprocal unit with an offset" % row.where())
    bases = find_bases(rows)
    for category in categories:
        if category not in bases:
            problems.append("category '%s' has no base unit (no unit of amount 1)" % category)
    return problems


def ask_units(program, queries):
    """Runs one units process on all queries, each a text to convert to the base or a pair (have,
    want); returns one list of answer lines per query."""
    pairs = [(q, "") if isinstance(q, str) else q for q in queries]
    text = "".join("%s\n%s\n%s\n\n" % (have, want, SENTINEL) for have, want in pairs)
    env = dict(os.environ, UNITS_ENGLISH="US")
    # -f '' loads the standard definitions only, never a personal units file.
    result = subprocess.run([program, "-f", "", "-t", "-o", "%.17g"], input=text,
                            capture_output=True, text=True, env=env, timeout=300)
    marker = "Unknown unit '%s'" % SENTINEL
    answers, current = [], []
    for line in result.stdout.splitlines():
        if line.strip() == marker:
            answers.append(current)
            current = []
        elif line.strip():
            current.append(line.strip())
    return answers


def expected_values(row, base):
    """The queries for one row and the value units must give for each."""
    amount = parse_amount(row.amount)
    if row.offset:
        offset = parse_amount(row.offset)
        return [(("%s(%d)" % (row.definition, q), base.definition), float((q + offset) * amount))
                for q in SCALE_POINTS]
    if row.reciprocal == "Y":
        return [("1 / ((%s) * (%s))" % (row.definition, base.definition), float(amount))]
    return [("(%s) / (%s)" % (row.definition, base.definition), float(amount))]


def units_problems(rows, program):
    bases = find_bases(rows)
    checked = []
    for r in rows:
        if (r.unit and r.category in bases and r.definition.strip() and parse_amount(r.amount) is not None
                and (not r.offset or parse_amount(r.offset) is not None)
                and not (r.offset and r.reciprocal == "Y")):
            checked += [(r, query, want) for query, want in expected_values(r, bases[r.category])]
    try:
        answers = ask_units(program, [query for _, query, _ in checked])
    except (OSError, subprocess.SubprocessError) as e:
        return ["cannot run %s: %s" % (program, e)]
    if len(answers) != len(checked):
        return ["%s answered %d of %d queries" % (program, len(answers), len(checked))]
    problems = []
    for (row, query, expected), answer in zip(checked, answers):
        base = bases[row.category]
        said = " | ".join(answer)
        asked = query if isinstance(query, str) else "%s in %s" % query
        try:
            value = float(answer[0]) if len(answer) == 1 else None
        except ValueError:
            value = None
        if value is None:
            problems.append("%s: '%s' does not give a number: units says %s"
                            % (row.where(), asked, said or "nothing"))
            continue
        if value == 0 or abs(expected - value) > TOLERANCE * abs(value):
            if row.offset or row.reciprocal == "Y":
                problems.append("%s: the catalogue gives %.17g where '%s' = %.17g %s"
                                % (row.where(), expected, asked, value, base.unit))
            else:
                problems.append("%s: the amount %s differs from '%s' = %.17g %s"
                                % (row.where(), row.amount, row.definition, value, base.unit))
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description="Check the catalogue source against GNU units.")
    parser.add_argument("catalogue")
    parser.add_argument("--units", default="units", help="the units program (default: units)")
    args = parser.parse_args(argv)
    rows, problems = read_catalogue(args.catalogue)
    if rows:
        problems += structural_problems(rows)
        problems += width_problems(rows, find_list_font())
        problems += units_problems(rows, args.units)
    for p in problems:
        print(p)
    units = [r for r in rows if r.unit]
    print("%d categories, %d units: %s" % (len({r.category for r in rows}), len(units),
                                           "%d problems" % len(problems) if problems else "all agree"))
    return 1 if problems or not rows else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
