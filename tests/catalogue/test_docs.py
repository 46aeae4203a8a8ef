#!/usr/bin/env python3
"""What README.md and the help say of the shipped catalogue and of the version, against the data.

Every "N categories and M units" in the texts is the count of data/catalogue.csv; the categories
the README names as examples ("Pick a category (Length, Mass, ... and K more)") are categories of
the catalogue, and K is the rest of them; every version the texts name (the packages' file
names, "Quorvel Converter x.y") is the project's version.

    QV_DATA_DIR   the folder of catalogue.csv and quorvel.htm (data/)
    QV_README     README.md
    QV_HELP_HTM   the help as shipped, which the build writes
    QV_VERSION    the project's version
"""

import html
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_units  # noqa: E402

ROOT = os.path.join(HERE, "..", "..")
DATA = os.environ.get("QV_DATA_DIR", os.path.join(ROOT, "data"))
README = os.environ.get("QV_README", os.path.join(ROOT, "README.md"))
SHIPPED_HELP = os.environ.get("QV_HELP_HTM", "")
VERSION = os.environ.get("QV_VERSION", "")

COUNTS = re.compile(r"(\d+) categories and (\d+) units")
EXAMPLES = re.compile(r"Pick a category \(([^)]*) and (\d+) more\)")
VERSIONS = re.compile(r"quorvel-(\d[\d.]*?)-(?:setup\.exe|win32\.zip)|Quorvel Converter (\d[\d.]*\d)")


class Facts:
    """The catalogue's categories in order, its number of units, and the version."""

    def __init__(self, categories, units, version):
        self.categories, self.units, self.version = categories, units, version


def catalogue_facts(path, version):
    rows, problems = check_units.read_catalogue(path)
    if problems:
        raise AssertionError("catalogue.csv: %s" % problems)
    categories = list(dict.fromkeys(r.category for r in rows))
    return Facts(categories, sum(1 for r in rows if r.unit), version)


def plain(text):
    """The text as a reader sees it: no tags, entities resolved, white space made single blanks."""
    return re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]*>", " ", text)))


def claims(text):
    """How many statements of counts and versions the text makes (each case of the check's own
    test makes one, so that a case without problems is one the check has read)."""
    text = plain(text)
    return sum(len(p.findall(text)) for p in (COUNTS, EXAMPLES, VERSIONS))


def problems(text, facts):
    """Each statement of the text that the catalogue or the version contradicts, in words."""
    text = plain(text)
    found = []
    for m in COUNTS.finditer(text):
        if (int(m.group(1)), int(m.group(2))) != (len(facts.categories), facts.units):
            found.append("'%s': the catalogue holds %d categories and %d units"
                         % (m.group(0), len(facts.categories), facts.units))
    for m in EXAMPLES.finditer(text):
        named = [n.strip() for n in m.group(1).split(",")]
        found += ["'%s': %s is no category of the catalogue" % (m.group(0), n)
                  for n in named if n not in facts.categories]
        if int(m.group(2)) != len(facts.categories) - len(named):
            found.append("'%s': the catalogue holds %d more" % (m.group(0), len(facts.categories) - len(named)))
    for m in VERSIONS.finditer(text):
        if (m.group(1) or m.group(2)) != facts.version:
            found.append("'%s': the version is %s" % (m.group(0), facts.version))
    return found


class TheTextsAgreeWithTheData(unittest.TestCase):
    def setUp(self):
        self.assertTrue(VERSION, "QV_VERSION is not set")
        self.facts = catalogue_facts(os.path.join(DATA, "catalogue.csv"), VERSION)

    def texts(self):
        with open(README, encoding="utf-8") as f:
            yield "README.md", f.read()
        with open(os.path.join(DATA, "quorvel.htm"), encoding="cp1252") as f:
            yield "data/quorvel.htm", f.read()
        if not SHIPPED_HELP or not os.path.isfile(SHIPPED_HELP):
            raise AssertionError("the help as shipped is not built: QV_HELP_HTM='%s'" % SHIPPED_HELP)
        with open(SHIPPED_HELP, encoding="cp1252") as f:
            yield "the help as shipped", f.read()

    def test_every_count_example_and_version_is_the_datas(self):
        for name, text in self.texts():
            with self.subTest(name):
                self.assertEqual(problems(text, self.facts), [])

    def test_each_text_states_the_counts_and_the_version(self):
        # So that a text reworded out of the patterns is noticed, not passed unread.
        for name, text in self.texts():
            with self.subTest(name):
                plain_text = plain(text)
                self.assertRegex(plain_text, COUNTS)
                self.assertRegex(plain_text, VERSIONS)


class TheCheckFindsWhatIsWrong(unittest.TestCase):
    FACTS = Facts(["Length", "Mass", "Pressure", "Time"], 12, "2.5")
    CASES = [
        # (text, how many problems)
        ("It comes with 4 categories and 12 units.", 0),
        ("It comes with 3 categories and 12 units.", 1),
        ("It comes with 4 categories and 11 units.", 1),
        ("It comes with <b>4</b>\n categories and 12&#32;units.", 0),
        ("Pick a category (Length, Mass and 2 more), a source", 0),
        ("Pick a category (Length, Weight and 2 more), a source", 1),
        ("Pick a category (Length, Mass and 3 more), a source", 1),
        ("Pick a category (Weight, Mass and 45 more), a source", 2),
        ("Download quorvel-2.5-setup.exe or quorvel-2.5-win32.zip.", 0),
        ("Download quorvel-2.4-setup.exe or quorvel-2.5-win32.zip.", 1),
        ("<p>Quorvel Converter 2.5 converts", 0),
        ("<p>Quorvel Converter 2.4 converts", 1),
        ("<p>Quorvel Converter 2.5.1 converts", 1),
    ]

    def test_each_case(self):
        for text, count in self.CASES:
            with self.subTest(text):
                self.assertEqual(len(problems(text, self.FACTS)), count, problems(text, self.FACTS))
                self.assertGreater(claims(text), 0)


if __name__ == "__main__":
    unittest.main()
