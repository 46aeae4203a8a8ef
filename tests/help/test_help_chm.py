#!/usr/bin/env python3
"""The compiled help read back: its context map and its topics.

    test_help_chm.py BUILT.chm SOURCE.htm CATALOGUE.csv

SOURCE.htm is the help the compiled file is made from: the source with the table of the
shipped categories, which the build writes from CATALOGUE.csv.

The program asks the help viewer for context 0x20000 + the active page's help number. The
compiled file must map each of those numbers, and no other, to a topic it holds whose title is
the page's tab text; its contents and its links must name only pages it holds. The file is
taken apart with chmls (fp-utils), so what is checked is what a viewer reads.
"""
import html
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PAGES = {0x20001: "About", 0x20002: "Conversion", 0x20003: "Prefixes",
         0x20004: "Category Manager", 0x20005: "Unit Manager"}
CHM = SOURCE = CATALOGUE = None


class Chm:
    """One compiled help file, read through chmls."""

    def __init__(self, path):
        self.path = path
        self.work = tempfile.mkdtemp(prefix="qvchm")

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def names(self):
        out = subprocess.run(["chmls", "-n", "-p", "list", self.path], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, check=True).stdout
        return {line.strip() for line in out.splitlines() if line.startswith("/")}

    def read(self, name):
        target = os.path.join(self.work, "extracted")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["chmls", "extract", self.path, name, target], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        if not os.path.exists(target):
            raise AssertionError("%s holds no %s" % (self.path, name))
        with open(target, "rb") as f:
            return f.read()

    def context_map(self):
        """{context number: topic name} from #IVB (a size, then pairs of a number and an offset
        into #STRINGS) and #STRINGS (zero-ended names)."""
        ivb = self.read("/#IVB")
        strings = self.read("/#STRINGS")
        (size,) = struct.unpack_from("<I", ivb, 0)
        if size != len(ivb) - 4 or size % 8:
            raise AssertionError("#IVB says %d bytes of pairs but holds %d" % (size, len(ivb) - 4))
        pairs = [struct.unpack_from("<II", ivb, 4 + 8 * i) for i in range(size // 8)]
        result = {}
        for context, offset in pairs:
            if context in result:
                raise AssertionError("context 0x%X is mapped twice" % context)
            end = strings.index(b"\0", offset)
            result[context] = strings[offset:end].decode("cp1252")
        return result


def system_records(chm):
    """{code: data} of #SYSTEM: a version, then records of a code, a length and the data."""
    data = chm.read("/#SYSTEM")
    records, at = {}, 4
    while at + 4 <= len(data):
        code, size = struct.unpack_from("<HH", data, at)
        records[code] = data[at + 4:at + 4 + size]
        at += 4 + size
    return records


def index_of(chm):
    """{keyword: [local, ...]} from the index file the viewer is told of."""
    records = system_records(chm)
    if 1 not in records:
        raise AssertionError("the help tells the viewer of no index file")
    name = records[1].split(b"\0")[0].decode("cp1252")
    text = chm.read("/" + name).decode("cp1252")
    index = {}
    for item in re.findall(r"<OBJECT[^>]*>(.*?)</OBJECT>", text, re.S):
        params = re.findall(r'<param name="(Name|Local)" value="([^"]*)">', item)
        if not params or params[0][0] != "Name":
            raise AssertionError("an index entry without its keyword: %s" % item)
        keyword = html.unescape(params[0][1])
        index.setdefault(keyword, []).extend(v for k, v in params[1:] if k == "Local")
    return index


def shown_units(path):
    """{category: [unit names the Conversion page shows]} of the catalogue."""
    import csv
    units = {}
    with open(path, newline="", encoding="cp1252") as f:
        for row in csv.DictReader(f, restval=""):
            listed = units.setdefault(row["category"], [])
            if row["unit"] and row["hidden"] != "Y":
                listed.append(row["unit"])
    return units


def title_of(page):
    m = re.search(rb"<h2>(.*?)</h2>", page, re.S)
    return m.group(1).decode("cp1252") if m else None


def build(source, out):
    return subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "build-help.py"), source, out],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class ShippedHelp(unittest.TestCase):
    def setUp(self):
        self.chm = Chm(CHM)
        self.addCleanup(self.chm.close)

    def test_each_page_context_opens_the_topic_titled_like_its_tab(self):
        mapping = self.chm.context_map()
        self.assertEqual(sorted(mapping), sorted(PAGES), "the map holds exactly the five page contexts")
        names = self.chm.names()
        for context, tab in PAGES.items():
            with self.subTest(context=hex(context)):
                topic = mapping[context]
                self.assertTrue(topic.startswith("/"), "%s is a name inside the file" % topic)
                self.assertIn(topic, names)
                self.assertEqual(title_of(self.chm.read(topic)), tab)
        self.assertEqual(len(set(mapping.values())), len(mapping), "every page has a topic of its own")

    def test_contents_and_links_name_only_pages_the_file_holds(self):
        names = self.chm.names()
        toc = self.chm.read("/quorvel.hhc").decode("cp1252")
        listed = re.findall(r'name="Local" value="([^"]+)"', toc)
        self.assertEqual(len(listed), len(PAGES) + 1, "the start page and one entry per page")
        for local in listed:
            self.assertIn("/" + local, names)
        for name in sorted(n for n in names if n.endswith(".htm")):
            page = self.chm.read(name).decode("cp1252")
            for href in re.findall(r'href="([^"]*)"', page):
                with self.subTest(page=name, href=href):
                    self.assertNotIn("#context-", href, "links go to pages, not to anchors")
                    self.assertIn("/" + href.split("#")[0], names)

    def test_every_topic_of_the_source_is_compiled_in_full(self):
        with open(SOURCE, encoding="cp1252") as f:
            source = f.read()
        mapping = self.chm.context_map()
        for context in PAGES:
            with self.subTest(context=hex(context)):
                block = re.search(r'id="context-%d">(.*?)</div>' % context, source, re.S).group(1)
                text = re.sub(r'href="[^"]*"', "", block).replace("\r\n", "\n").strip()
                page = self.chm.read(mapping[context]).decode("cp1252").replace("\r\n", "\n")
                self.assertIn(text, re.sub(r'href="[^"]*"', "", page))


    def test_the_category_topic_lists_every_shipped_category_with_its_base_unit(self):
        # The base unit is the category's first unit of amount 1 that is no scale and no
        # reciprocal unit; the catalogue has a header line and plain fields here.
        import csv
        from decimal import Decimal
        bases = {}
        with open(CATALOGUE, newline="", encoding="cp1252") as f:
            for row in csv.DictReader(f, restval=""):
                if (row["unit"] and row["category"] not in bases and Decimal(row["amount"]) == 1
                        and not row["offset"] and row["reciprocal"] != "Y"):
                    bases[row["category"]] = row["unit"]
        page = self.chm.read(self.chm.context_map()[0x20004]).decode("cp1252")
        cells = re.findall(r"<tr><td>(.*?)</td><td>(.*?)</td><td>\d+</td></tr>", page)
        # The page spells a character outside ASCII as a reference ("m&#179;" for "m\u00b3").
        self.assertEqual([(html.unescape(c), html.unescape(b)) for c, b in cells], list(bases.items()))
        self.assertGreaterEqual(len(cells), 60)


    def test_the_index_leads_from_each_category_unit_and_symbol_to_the_units_of_its_category(self):
        index = index_of(self.chm)
        names = self.chm.names()
        catalogue = shown_units(CATALOGUE)
        self.assertGreaterEqual(len(catalogue), 60)
        for category, units in catalogue.items():
            with self.subTest(category=category):
                targets = index.get(category, [])
                self.assertEqual(len(targets), 1, "the category leads to one place")
                page, _, anchor = targets[0].partition("#")
                self.assertIn("/" + page, names)
                text = self.chm.read("/" + page).decode("cp1252")
                section = re.search(r'<h3 id="%s">(.*?)</h3>(.*?)(?=<h3|</div>)' % re.escape(anchor), text, re.S)
                self.assertIsNotNone(section, "the page has the anchor %s" % anchor)
                self.assertEqual(html.unescape(section.group(1)), category)
                listed = html.unescape(section.group(2))
                for unit in units:
                    self.assertIn(unit, listed)
                    self.assertIn(targets[0], index.get(unit, []), unit)
                    # What a name gives in parentheses, one word each: the symbol, the variant.
                    for inner in re.findall(r"\(([^()]*)\)", unit):
                        for word in (w.strip() for w in inner.split(",")):
                            if word and " " not in word:
                                self.assertIn(targets[0], index.get(word, []), "%s of %s" % (word, unit))
        for symbol in ("psi", "mph", "lb", "oz", "kWh", "inHg"):
            self.assertIn(symbol, index)

    def test_the_index_names_every_topic_and_its_sections(self):
        index = index_of(self.chm)
        mapping = self.chm.context_map()
        for context, tab in PAGES.items():
            with self.subTest(topic=tab):
                local = mapping[context].lstrip("/")
                self.assertIn(local, index.get(tab, []))
                page = self.chm.read(mapping[context]).decode("cp1252")
                for heading in re.findall(r"<h3>(.*?)</h3>", page, re.S):
                    heading = html.unescape(re.sub(r"<[^>]+>", "", heading)).strip()
                    self.assertIn(local, index.get(heading, []), heading)

    def test_the_help_is_searchable_in_full_text(self):
        # #SYSTEM record 4: the language, the DBCS flag, then the full-text search flag.
        lcid, dbcs, search = struct.unpack_from("<III", system_records(self.chm)[4], 0)
        self.assertEqual(lcid, 0x409)
        self.assertEqual(search, 1, "full-text search is off")
        self.assertIn("/$FIftiMain", self.chm.names(), "no full-text index")
        self.assertGreater(len(self.chm.read("/$FIftiMain")), 1024)


class Builder(unittest.TestCase):
    """build-help.py follows the source's context numbers and refuses broken links."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="qvhelp")
        self.addCleanup(shutil.rmtree, self.work, True)
        with open(SOURCE, encoding="cp1252") as f:
            self.source = f.read()

    def write_source(self, text):
        path = os.path.join(self.work, "source.htm")
        with open(path, "w", encoding="cp1252") as f:
            f.write(text)
        return path

    def test_the_map_follows_the_numbers_in_the_source(self):
        # Conversion and Prefixes trade numbers: the map must trade their topics too.
        swapped = (self.source.replace('id="context-131074"', 'id="swap"')
                   .replace('id="context-131075"', 'id="context-131074"')
                   .replace('id="swap"', 'id="context-131075"'))
        run = build(self.write_source(swapped), os.path.join(self.work, "out"))
        self.assertEqual(run.returncode, 0, run.stdout)
        chm = Chm(os.path.join(self.work, "out", "quorvel.chm"))
        self.addCleanup(chm.close)
        mapping = chm.context_map()
        self.assertEqual(title_of(chm.read(mapping[0x20002])), "Prefixes")
        self.assertEqual(title_of(chm.read(mapping[0x20003])), "Conversion")

    def test_a_link_to_a_context_without_a_topic_is_refused(self):
        broken = self.source.replace('href="#context-131077"', 'href="#context-131099"', 1)
        run = build(self.write_source(broken), os.path.join(self.work, "out"))
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("131099", run.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.work, "out", "quorvel.chm")))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: test_help_chm.py BUILT.chm SOURCE.htm CATALOGUE.csv")
    CHM, SOURCE, CATALOGUE = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
