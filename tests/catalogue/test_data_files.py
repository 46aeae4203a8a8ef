#!/usr/bin/env python3
"""The files shipped beside the program: PREFIXES.TXT, the help file quorvel.htm and the settings
file QUORVEL.INI that the zip carries.

The Prefixes page shows PREFIXES.TXT byte for byte in a read-only field without word wrap, and
the help layer opens quorvel.htm at the anchor context-<0x20000 + the page's help number>. The
help as shipped (QV_HELP_HTM, which the build writes) is the source data/quorvel.htm with the
table of the shipped categories in place of its marker line.
"""

import html.parser
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_units  # noqa: E402

DATA = os.environ.get("QV_DATA_DIR", os.path.join(HERE, "..", "..", "data"))
SHIPPED_HELP = os.environ.get("QV_HELP_HTM", "")
CATEGORY_MARKER = "<!-- the table of the shipped categories, made from catalogue.csv -->"
HELP_CONTEXTS = {0x20001: "About", 0x20002: "Conversion", 0x20003: "Prefixes",
                 0x20004: "Category Manager", 0x20005: "Unit Manager"}
# SI prefixes from 10^30 down to 10^-30; the binary prefixes from 2^10 to 2^80.
SI_EXPONENTS = [30, 27, 24, 21, 18, 15, 12, 9, 6, 3, 2, 1, -1, -2, -3,
                -6, -9, -12, -15, -18, -21, -24, -27, -30]
IEC_EXPONENTS = list(range(10, 81, 10))
# The field is 271 dialog units wide, about 60 average characters of MS Sans Serif 8.
LINE_MAX = 48


def read(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def is_utf8_text(data):
    """True when the bytes are UTF-8 with characters beyond ASCII: text saved in the wrong form."""
    try:
        return any(ord(c) > 127 for c in data.decode("utf-8"))
    except UnicodeDecodeError:
        return False


def prefix_rows(text, heading):
    """The rows (name, symbol, factor) of the table that follows a heading line."""
    lines = text.split("\r\n")
    start = lines.index(heading)
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("Prefix\t"):
            continue
        if not line:
            if rows:
                break
            continue
        rows.append(line.split("\t")[:3])
    return rows


class PrefixesTest(unittest.TestCase):
    def setUp(self):
        self.data = read("PREFIXES.TXT")
        self.text = self.data.decode("cp1252")

    def test_single_byte_text_with_crlf_line_ends(self):
        self.assertNotIn(b"\0", self.data)  # a zero byte would end the text the page shows
        self.assertFalse(is_utf8_text(self.data))
        self.assertTrue(self.data.endswith(b"\r\n"))
        self.assertEqual(self.data.count(b"\n"), self.data.count(b"\r\n"))
        self.assertEqual(self.data.count(b"\r"), self.data.count(b"\r\n"))

    def test_lines_fit_the_field(self):
        for line in self.text.split("\r\n"):
            self.assertLessEqual(len(line.expandtabs(8)), LINE_MAX, line)

    def test_tables_hold_every_prefix_with_its_factor(self):
        si = prefix_rows(self.text, "SI prefixes")
        iec = prefix_rows(self.text, "Binary prefixes (IEC)")
        self.assertEqual([r[2] for r in si], ["10^%d" % e for e in SI_EXPONENTS])
        self.assertEqual([r[2] for r in iec], ["2^%d" % e for e in IEC_EXPONENTS])
        self.assertEqual([r[0] for r in si][:2] + [r[0] for r in si][-2:],
                         ["quetta", "ronna", "ronto", "quecto"])
        # GNU units confirms each name's factor where it knows the prefix; quetta, ronna,
        # ronto and quecto (adopted in 2022) are newer than some of its versions.
        queries = ["(%smeter) / (m)" % r[0] for r in si] + ["(%sbyte) / (byte)" % r[0] for r in iec]
        expected = [10.0 ** e for e in SI_EXPONENTS] + [2.0 ** e for e in IEC_EXPONENTS]
        answers = check_units.ask_units("units", queries)
        self.assertEqual(len(answers), len(queries))
        newer = {"quetta", "ronna", "ronto", "quecto"}
        for query, want, answer in zip(queries, expected, answers):
            name = re.match(r"\((\w+?)(meter|byte)\)", query).group(1)
            if name in newer and answer and answer[0].startswith("Unknown unit"):
                continue
            self.assertEqual(len(answer), 1, (query, answer))
            self.assertAlmostEqual(float(answer[0]) / want, 1.0, delta=1e-12, msg=query)
        self.assertEqual(len({r[1] for r in si}), len(si))  # symbols tell the prefixes apart


# Units the shipped catalogue must hold, by category: what users of other converters look for
# (every unit of a desktop calculator's converter but currencies, and the common ones).
REQUIRED_UNITS = {
    "Length": ["nanometer (nm)", "micrometer (micron) (\xb5m)", "millimeter (mm)", "centimeter (cm)", "meter (m)",
               "kilometer", "megameter", "inch (in)", "microinch", "foot (ft)", "yard (yd)", "mile",
               "nautical mile (nmi)", "light-minute"],
    "Area": ["square millimeter", "square centimeter", "square meter", "hectare", "square kilometer",
             "square inch", "square foot", "square yard", "acre", "square mile"],
    "Volume": ["milliliter (mL)", "cubic centimeter (cc)", "liter (L)", "cubic meter (m\xb3)",
               "cubic decimeter (dm\xb3)", "kiloliter (kL)", "megaliter", "teaspoon (US) (tsp)",
               "tablespoon (US) (tbsp)", "fluid ounce (US) (fl oz)", "cup (US)", "pint (US) (pt)", "quart (US) (qt)",
               "gallon (US) (gal)", "dry gallon (US)", "cubic inch (in\xb3)", "cubic foot (ft\xb3)",
               "cubic yard (yd\xb3)", "teaspoon (UK)", "tablespoon (UK)", "fluid ounce (imperial)",
               "pint (imperial)", "quart (imperial)", "gallon (imperial)", "stick of butter (US)"],
    "Mass": ["carat (metric)", "milligram (mg)", "centigram (cg)", "decigram (dg)", "gram (g)", "dekagram (dag)",
             "hectogram (hg)", "kilogram (kg)", "tonne (metric ton) (t)", "kilotonne", "ounce (oz)", "pound (lb)",
             "stone (st)", "ton (short)", "ton (long)", "stick of butter (US)"],
    "Temperature": ["degree Celsius (\xb0C)", "degree Fahrenheit (\xb0F)", "kelvin (K)"],
    "Energy": ["electronvolt (eV)", "joule (J)", "kilojoule (kJ)", "calorie (thermochemical)",
               "Calorie (food, 4.184 kJ)", "foot-pound", "BTU (IT)", "tonne of coal equivalent",
               "kilowatt hour (kWh)"],
    "Speed": ["centimeter per second", "meter per second", "kilometer per hour (km/h)",
              "foot per second", "mile per hour (mph)", "knot (kn)", "Mach (at sea level)"],
    "Time": ["microsecond", "millisecond", "second", "minute", "hour", "day", "week", "month", "year"],
    "Power": ["watt (W)", "kilowatt (kW)", "horsepower (hp)", "foot-pound per minute", "BTU (IT) per minute"],
    "Data size": ["bit (b)", "nibble (4 bits)", "byte (B)"]
                 + ["%sbit (%sbit)" % (p, p[0].upper() if p != "kilo" else "k")
                    for p in ("kilo", "mega", "giga", "tera", "peta", "exa", "zetta", "yotta")]
                 + ["%sbyte (%sB)" % (p, p[0].upper() if p != "kilo" else "k")
                    for p in ("kilo", "mega", "giga", "tera", "peta", "exa", "zetta", "yotta")]
                 + ["%s%s (%si%s)" % (p, s, p[0].upper(), "bit" if s == "bit" else "B")
                    for p in ("kibi", "mebi", "gibi", "tebi", "pebi", "exbi", "zebi", "yobi")
                    for s in ("bit", "byte")],
    "Data rate": ["bit per second (bps)", "kilobit per second (kbps)", "megabit per second (Mbps)",
                  "gigabit per second (Gbps)", "byte per second (B/s)", "kilobyte per second (kB/s)",
                  "megabyte per sec (MB/s)", "gigabyte per second (GB/s)"],
    "Pressure": ["atmosphere (atm)", "bar", "kilopascal (kPa)", "millimeter of Hg (mmHg)", "pascal (Pa)",
                 "pound per square inch (psi)", "inch of mercury (inHg)", "microbar (\xb5bar)", "decibar (dbar)",
                 "meter of water"],
    "Fuel economy": ["mile per gallon (US, mpg)", "liter per 100 kilometers"],
    "EV consumption": ["km per kWh (km/kWh)", "mile per kWh (mi/kWh)", "kWh per 100 km", "kWh per 100 miles",
                       "Wh per km (Wh/km)", "Wh per mile (Wh/mi)"],
    "Angle": ["degree", "radian", "gradian"],
    "Luminous flux": ["lumen"],
    "Luminous intensity": ["candela"],
    "Ratio": ["percent (%)", "per mille", "part per million (ppm)", "part per billion (ppb)"],
    "Count": ["dozen", "gross", "ream", "score"],
    "Thermal resistance": ["R-value (US)", "R-value (SI, RSI)"],
}


class ShippedCatalogueTest(unittest.TestCase):
    def setUp(self):
        self.rows, problems = check_units.read_catalogue(os.path.join(DATA, "catalogue.csv"))
        self.assertEqual(problems, [])

    def test_the_catalogue_holds_at_least_60_categories_and_850_units(self):
        self.assertGreaterEqual(len({r.category for r in self.rows}), 60)
        self.assertGreaterEqual(len([r for r in self.rows if r.unit]), 850)

    def test_the_units_users_look_for_are_there_and_shown(self):
        shown = {(r.category, r.unit) for r in self.rows if r.unit and r.hidden == "N"}
        missing = [(category, unit) for category, units in REQUIRED_UNITS.items() for unit in units
                   if (category, unit) not in shown]
        self.assertEqual(missing, [])

    def test_a_qualified_name_never_sorts_before_the_common_one(self):
        # "gallon (US dry)" would come before "gallon (US)" in a list sorted without case: the
        # blank sorts before the parenthesis. A qualifier goes in front: "dry gallon (US)".
        names = {}
        for r in self.rows:
            names.setdefault(r.category, []).append(r.unit)
        for category, units in names.items():
            for unit in units:
                if unit.endswith(")"):
                    longer = [u for u in units if u.startswith(unit[:-1] + " ")]
                    self.assertEqual(longer, [], "%s: %s sorts after them" % (category, unit))


class ZipSettingsTest(unittest.TestCase):
    """QUORVEL.INI as the zip carries it: the first conversion a fresh install shows, which the
    shipped catalogue must hold, and no folder, which the program adds on its first start. It is
    UTF-16 (little-endian) with its byte-order mark, as the installer writes it, so that the
    profile functions read and write it in wide form and keep a folder of any name whole."""

    def setUp(self):
        self.data = read("QUORVEL.INI")
        self.text = self.data[2:].decode("utf-16-le") if self.data[:2] == b"\xff\xfe" else ""
        self.sections = {}
        section = None
        for line in self.text.split("\r\n"):
            if not line or line.startswith(";"):
                continue
            if line.startswith("[") and line.endswith("]"):
                section = self.sections.setdefault(line[1:-1], {})
                continue
            self.assertIsNotNone(section, "an entry outside a section: %r" % line)
            key, sep, value = line.partition("=")
            self.assertEqual(sep, "=", "not an entry: %r" % line)
            section[key] = value

    def test_it_is_utf16_with_its_byte_order_mark(self):
        self.assertEqual(self.data[:2], b"\xff\xfe", "no UTF-16 little-endian byte-order mark")
        self.assertEqual(len(self.data) % 2, 0, "an odd number of bytes is not UTF-16")
        # Only the one mark: a second would be read as part of the first line.
        self.assertNotIn("\ufeff", self.text)
        self.assertTrue(self.text.startswith(";"), "the file opens with its comment")

    def test_lines_end_as_the_profile_functions_write_them(self):
        self.assertTrue(self.text.endswith("\r\n"))
        self.assertNotIn("\n", self.text.replace("\r\n", ""))
        self.assertNotIn("\r", self.text.replace("\r\n", ""))

    def test_it_names_no_folder(self):
        self.assertEqual(list(self.sections), ["Last"])

    def test_the_first_conversion_is_a_category_and_two_shown_units_of_the_catalogue(self):
        last = self.sections["Last"]
        category = last["Category"]
        self.assertEqual(sorted(last), sorted(["Category", category + "_Source", category + "_Target"]))
        rows, problems = check_units.read_catalogue(os.path.join(DATA, "catalogue.csv"))
        self.assertEqual(problems, [])
        shown = {r.unit for r in rows if r.category == category and r.unit and r.hidden == "N"}
        self.assertIn(last[category + "_Source"], shown)
        self.assertIn(last[category + "_Target"], shown)


class HelpParser(html.parser.HTMLParser):
    VOID = {"meta", "br", "hr", "img", "link", "input"}

    def __init__(self):
        super().__init__()
        self.stack, self.ids, self.links, self.errors = [], [], [], []
        self.topic_titles = {}
        self._pending_topic = None  # the last id seen: the topic a following <h2> titles
        self._title_of = None  # the topic whose <h2> is open

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag not in self.VOID:
            self.stack.append(tag)
        if "id" in attrs:
            self.ids.append(attrs["id"])
            self._pending_topic = attrs["id"]
        if tag == "a" and attrs.get("href", "").startswith("#"):
            self.links.append(attrs["href"][1:])
        if tag == "h2" and self._pending_topic:
            self._title_of = self._pending_topic
            self._pending_topic = None

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("</%s> at line %d closes <%s>"
                               % (tag, self.getpos()[0], self.stack[-1] if self.stack else "-"))
            return
        self.stack.pop()
        if tag == "h2":
            self._title_of = None

    def handle_data(self, data):
        if self._title_of:
            self.topic_titles[self._title_of] = self.topic_titles.get(self._title_of, "") + data


class TableParser(html.parser.HTMLParser):
    """The rows of the table under the heading "The shipped categories", as lists of cell texts."""

    def __init__(self):
        super().__init__()
        self.rows, self._heading, self._in_table, self._cell = [], "", False, None
        self._seen_heading = False

    def handle_starttag(self, tag, attrs):
        if tag == "h3":
            self._heading = ""
        if tag == "table" and self._seen_heading and not self.rows:
            self._in_table = True
        if self._in_table and tag == "tr":
            self.rows.append([])
        if self._in_table and tag in ("td", "th"):
            self._cell = ""

    def handle_endtag(self, tag):
        if tag == "h3":
            self._seen_heading = self._heading == "The shipped categories"
        if tag == "table":
            self._in_table = False
        if self._in_table and tag in ("td", "th"):
            self.rows[-1].append(self._cell)
            self._cell = None

    def handle_data(self, data):
        self._heading += data
        if self._cell is not None:
            self._cell += data


def read_shipped_help():
    if not SHIPPED_HELP or not os.path.isfile(SHIPPED_HELP):
        raise AssertionError("the help as shipped is not built: QV_HELP_HTM='%s'" % SHIPPED_HELP)
    with open(SHIPPED_HELP, "rb") as f:
        return f.read()


class ShippedHelpTest(unittest.TestCase):
    """The help as shipped lists every category of the catalogue with its base unit."""

    def setUp(self):
        self.source = read("quorvel.htm").decode("ascii")
        self.shipped = read_shipped_help().decode("ascii")

    def test_the_source_marks_the_place_once_in_the_category_topic(self):
        self.assertEqual(self.source.count(CATEGORY_MARKER), 1)
        topic = self.source[self.source.index('id="context-131076"'):]
        self.assertIn(CATEGORY_MARKER, topic[:topic.index("</div>")])

    def test_the_shipped_help_is_the_source_with_the_table_in_place_of_the_marker(self):
        before, after = self.source.split(CATEGORY_MARKER)
        self.assertNotIn(CATEGORY_MARKER, self.shipped)
        self.assertTrue(self.shipped.startswith(before))
        self.assertTrue(self.shipped.endswith(after))
        topic = self.shipped[self.shipped.index('id="context-131076"'):]
        self.assertIn("<h3>The shipped categories</h3>", topic[:topic.index("</div>")])

    def test_the_table_lists_every_category_with_its_base_unit_in_catalogue_order(self):
        rows, problems = check_units.read_catalogue(os.path.join(DATA, "catalogue.csv"))
        self.assertEqual(problems, [])
        bases = check_units.find_bases(rows)
        categories = list(dict.fromkeys(r.category for r in rows))
        want = [["Category", "Base unit", "Units"]]
        want += [[c, bases[c].unit, str(sum(1 for r in rows if r.category == c and r.unit))]
                 for c in categories]
        parser = TableParser()
        parser.feed(self.shipped)
        parser.close()
        self.assertEqual(parser.rows, want)
        self.assertIn("holds %d categories and %d units" % (len(categories), sum(1 for r in rows if r.unit)),
                      self.shipped)
        # What the installer scenario converts is there: Length, based on the meter.
        self.assertIn(["Length", "meter (m)", str(sum(1 for r in rows if r.category == "Length"))], parser.rows)


class HelpFileTest(unittest.TestCase):
    """The help source and the help as shipped: each page's topic, balanced tags, sound links."""

    def read_help(self):
        return read("quorvel.htm")

    def setUp(self):
        self.data = self.read_help()
        self.parser = HelpParser()
        self.parser.feed(self.data.decode("ascii"))  # plain text: entities for anything else
        self.parser.close()

    def test_every_page_has_its_topic_under_its_context_anchor(self):
        for number, title in HELP_CONTEXTS.items():
            anchor = "context-%d" % number
            with self.subTest(anchor):
                self.assertEqual(self.parser.ids.count(anchor), 1)
                self.assertEqual(self.parser.topic_titles.get(anchor), title)

    def test_tags_balance_and_links_resolve(self):
        self.assertEqual(self.parser.errors, [])
        self.assertEqual(self.parser.stack, [])
        self.assertEqual(len(self.parser.ids), len(set(self.parser.ids)))
        for link in self.parser.links:
            self.assertIn(link, self.parser.ids)

    def test_unit_topic_tells_the_dialogs_own_mile_example(self):
        text = self.data.decode("ascii")
        unit_topic = text[text.index('id="context-131077"'):]
        self.assertIn("1609.344", unit_topic[:unit_topic.index("</div>")])


class ShippedHelpFileTest(HelpFileTest):
    def read_help(self):
        return read_shipped_help()


if __name__ == "__main__":
    unittest.main()
