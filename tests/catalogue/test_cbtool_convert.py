#!/usr/bin/env python3
"""cbtool convert against the catalogue it reads.

The shipped tables are built with cbtool create-catalogue, and a small catalogue of units that
cannot be converted with (a faulty amount, a blank one, a hidden unit, a reciprocal unit, a
scale, numbers at the ends of a double) is built beside them. Each conversion's expected
result is worked out here from the catalogue source, as the program computes it (the amount
stored as "%22.15E" text, then to the base value and from it), and written with the digits the
command was given; each case also names the units the texts must have found. Names that find no
unit, or more than one, must list the candidates and exit with 2; the program's messages come
with exit 1. The settings are read from a QUORVEL.INI beside a copy of cbtool.

Usage: test_cbtool_convert.py CBTOOL CATALOGUE.CSV
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CBTOOL = SOURCE = None

FAULTY = """category,unit,amount,hidden,definition,offset,reciprocal
Length,meter,1,N,m,,
Length,foot,0.3048,N,ft,,
Length,pace,=1.5 metres,N,,,
Length,hex,=0x10,N,,,
Length,letters,=abc,N,,,
Length,blank,,N,,,
Length,league,4828.032,Y,,,
Fuel,km per liter,1,N,,,
Fuel,liter per 100 km,100,N,,,Y
Temperature,kelvin,1,N,,,
Temperature,degree Celsius,1,N,,273.15,
Ends,one,1,N,,,
Ends,huge,1e300,N,,,
Ends,tiny,1e-300,N,,,
"""
CORRECT = "Correct it on the Unit Manager page: select the unit and click Edit Unit."
CORRECT_BOTH = "Correct them on the Unit Manager page: select each unit and click Edit Unit."


def run(args, cwd=None, tool=None):
    r = subprocess.run([tool or CBTOOL, "convert"] + args, capture_output=True, cwd=cwd)
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")


def number(value, digits):
    """printf's "%.*g" with an exponent of at least three digits, as the result field writes it."""
    text = "%.*g" % (digits, value + 0.0)
    return re.sub(r"e([+-])(\d+)$", lambda m: "e%s%03d" % (m.group(1), int(m.group(2))), text)


class Catalogue:
    """The catalogue source: each visible unit's stored amount, offset and flag, by category."""

    def __init__(self, path):
        self.units = {}
        with open(path, newline="", encoding="latin-1") as f:
            for row in csv.DictReader(f):
                if not row["unit"] or row["hidden"] == "Y":
                    continue
                stored = lambda text: float("%.15E" % float(text)) if text else 0.0
                self.units.setdefault(row["category"], {})[row["unit"]] = (
                    stored(row["amount"]), stored(row.get("offset") or ""), row.get("reciprocal") == "Y")

    def convert(self, category, quantity, source, target):
        a, o, r = self.units[category][source]
        x = quantity + o if o else quantity
        base = a / x if r else x * a
        a, o, r = self.units[category][target]
        x = a / base if r else base / a
        return x - o if o else x


class ShippedTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        subprocess.run([CBTOOL, "create-catalogue", SOURCE, cls.folder], check=True, capture_output=True)
        cls.catalogue = Catalogue(SOURCE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_texts_find_the_units_they_name_and_the_result_is_the_programs(self):
        # arguments, then the category and the two units they must find
        cases = [
            (["5", "kilometer", "mile"], "Length", "kilometer", "mile"),
            (["1", "psi", "kPa"], "Pressure", "pound per square inch (psi)", "kilopascal (kPa)"),
            (["100", "\u00b0C", "\u00b0F"], "Temperature", "degree Celsius (\u00b0C)", "degree Fahrenheit (\u00b0F)"),
            (["-40", "\u00b0f", "\u00b0c"], "Temperature", "degree Fahrenheit (\u00b0F)", "degree Celsius (\u00b0C)"),
            # Typography's inch has no millimeter called mm, so Length's is meant.
            (["1", "inch", "mm"], "Length", "inch (in)", "millimeter (mm)"),
            # Acceleration's gal (galileo) has no liter beside it.
            (["1", "gal", "l"], "Volume", "gallon (US) (gal)", "liter (L)"),
            (["60", "mph", "km/h"], "Speed", "mile per hour (mph)", "kilometer per hour (km/h)"),
            (["18", "kWh per 100 km", "mi/kWh"], "EV consumption", "kWh per 100 km", "mile per kWh (mi/kWh)"),
            (["4", "mi/kwh", "wh/km"], "EV consumption", "mile per kWh (mi/kWh)", "Wh per km (Wh/km)"),
            (["30", "mpg", "liter per 100 kilometers"], "Fuel economy", "mile per gallon (US, mpg)",
             "liter per 100 kilometers"),
            (["1", "MW", "mW"], "Power", "megawatt (MW)", "milliwatt (mW)"),  # the case tells them apart
            (["1", "mW", "MW"], "Power", "milliwatt (mW)", "megawatt (MW)"),
            (["1", "b", "B"], "Data size", "bit (b)", "byte (B)"),
            (["1", "MPa", "mPa"], "Pressure", "megapascal (MPa)", "millipascal (mPa)"),
            (["1", "KILOGRAM", "lb"], "Mass", "kilogram (kg)", "pound (lb)"),  # a whole name without its symbol
            (["1", "stick of butter", "tbsp"], "Volume", "stick of butter (US)", "tablespoon (US) (tbsp)"),
            (["1", "stick of butter", "g"], "Mass", "stick of butter (US)", "gram (g)"),
            (["1", "mile", "mile (US survey)"], "Length", "mile", "mile (US survey)"),  # the name itself first
            (["1", "celsius", "fahrenheit", "--category", "temperature"], "Temperature",
             "degree Celsius (\u00b0C)", "degree Fahrenheit (\u00b0F)"),
            (["1", "inch", "millimeter", "--category", "Typo"], "Typography", "inch", "millimeter"),
            (["1", "light-year", "au"], "Length", "light-year (ly)", "astronomical unit (au)"),
            (["2.5", "kwh", "btu (it)"], "Energy", "kilowatt hour (kWh)", "BTU (IT)"),
            ([" .5 ", "hour", "second"], "Time", "hour", "second"),
            (["1", "fluid ounce (US)", "ml"], "Volume", "fluid ounce (US) (fl oz)", "milliliter (mL)"),
            (["1e3", "m", "ft"], "Length", "meter (m)", "foot (ft)"),
            (["1d3", "ft", "m"], "Length", "foot (ft)", "meter (m)"),
        ]
        for args, category, source, target in cases:
            with self.subTest(args=args):
                rc, out, err = run(args, cwd=self.folder)
                self.assertEqual((rc, err), (0, ""))
                quantity = float(args[0].replace("d", "e"))
                self.assertEqual(out, number(self.catalogue.convert(category, quantity, source, target), 15) + "\n")

    def test_digits_come_from_the_option(self):
        for digits in ("1", "6", "12", "17"):
            rc, out, err = run(["1", "inch", "ft", "--digits", digits], cwd=self.folder)
            self.assertEqual(rc, 0, err)
            self.assertEqual(out, number(self.catalogue.convert("Length", 1, "inch (in)", "foot (ft)"), int(digits)) + "\n")

    def test_without_a_target_every_unit_of_the_category_is_listed_with_the_quantity_in_it(self):
        rc, out, err = run(["2", "psi"], cwd=self.folder)
        self.assertEqual((rc, err), (0, ""))
        units = self.catalogue.units["Pressure"]
        lines = out.splitlines()
        self.assertEqual(len(lines), len(units))
        names = [line.split(" ", 1)[1] for line in lines]
        self.assertEqual(sorted(names), sorted(units))
        for line, name in zip(lines, names):
            want = number(self.catalogue.convert("Pressure", 2, "pound per square inch (psi)", name), 15)
            self.assertEqual(line, want + " " + name)
        # The list order: the source list's, where names compare without case.
        self.assertLess(names.index("kgf per square centimeter"), names.index("kilopascal (kPa)"))
        self.assertLess(names.index("pascal (Pa)"), names.index("pound per square foot (psf)"))

    def test_a_name_that_finds_no_unit_or_more_than_one_lists_the_candidates(self):
        cases = [
            (["1", "gallon", "L"], ['"gallon" is more than one unit:', "  Volume: gallon (imperial)",
                                    "  Volume: gallon (US) (gal)"]),
            (["1", "inch"], ['"inch" is more than one unit:', "  Length: inch (in)", "  Typography: inch",
                             "name the category with --category NAME"]),
            (["1", "celsius", "fahrenheit"], ["  Temp. interval: degree Celsius (interval)",
                                              "  Temperature: degree Celsius (\u00b0C)"]),
            (["1", "mw", "kW"], ['"mw" is more than one unit:', "  Power: megawatt (MW)", "  Power: milliwatt (mW)"]),
            (["1", "xyzzy", "m"], ['no unit is called "xyzzy"']),
            (["1", "psi", "xyzzy"], ['Pressure has no unit called "xyzzy"; its units are:',
                                     "  Pressure: pound per square inch (psi)", "  Pressure: torr"]),
            (["1", "inch", "--category", "nothing"], ['"nothing" is no category; the categories are:',
                                                      "  Length", "  Typography"]),
            (["1", "inch", "kWh"], ['no category has both "inch" and "kWh"']),
            (["1", "fluid ounce", "ml"], ['"fluid ounce" is more than one unit:', "  Volume: fluid ounce (imperial)",
                                          "  Volume: fluid ounce (US) (fl oz)"]),
        ]
        for args, lines in cases:
            with self.subTest(args=args):
                rc, out, err = run(args, cwd=self.folder)
                self.assertEqual((rc, out), (2, ""))
                for line in lines:
                    self.assertIn(line, err)

    def test_what_is_no_quantity_or_no_command_line_of_the_form_is_refused(self):
        for quantity in ("abc", "12abc", "-0", ".0", "1,5", ""):
            with self.subTest(quantity=quantity):
                self.assertEqual(run([quantity, "m", "ft"], cwd=self.folder), (2, "", "Please enter a number.\n"))
        for args in ([], ["1"], ["1", "m", "ft", "in"], ["1", "m", "--digits", "0"], ["1", "m", "--digits", "18"],
                     ["1", "m", "--digits", "x"], ["1", "m", "--digits"], ["1", "m", "--colour"], ["1", ""]):
            with self.subTest(args=args):
                rc, out, err = run(args, cwd=self.folder)
                self.assertEqual((rc, out), (2, ""))
                self.assertTrue(err.startswith("usage: cbtool convert QUANTITY FROM [TO]"), err)


class UnitsThatCannotConvert(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        source = os.path.join(cls.folder, "faulty.csv")
        with open(source, "w") as f:
            f.write(FAULTY)
        subprocess.run([CBTOOL, "create-catalogue", source, cls.folder], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_programs_messages_in_the_programs_order(self):
        hex_fault = 'The unit "hex" has the amount "0x10", which is not a positive number.'
        letters_fault = 'The unit "letters" has the amount "abc", which is not a positive number.'
        cases = [
            (["1", "blank", "meter"], 1, "", "Source Unit doesn't have the amount\n"),
            (["1", "meter", "blank"], 1, "", "Target Unit doesn't have the amount\n"),
            (["1", "blank", "blank"], 1, "", "Source Unit doesn't have the amount\n"),
            (["1", "hex", "blank"], 1, "", "Target Unit doesn't have the amount\n"),  # a missing amount first
            (["1", "hex", "meter"], 1, "", hex_fault + "\n\n" + CORRECT + "\n"),
            (["1", "meter", "letters"], 1, "", letters_fault + "\n\n" + CORRECT + "\n"),
            (["1", "hex", "letters"], 1, "", hex_fault + "\n" + letters_fault + "\n\n" + CORRECT_BOTH + "\n"),
            (["1", "hex", "hex"], 1, "", hex_fault + "\n\n" + CORRECT + "\n"),  # one unit told once
            (["0", "liter per 100 km", "km per liter"], 1, "", "The result is not a finite number\n"),
            (["1", "huge", "tiny"], 1, "", "The result is not a finite number\n"),
            (["2", "pace", "meter"], 0, "3\n", ""),  # the number the stored text begins with
            (["0", "degree Celsius", "kelvin"], 0, "273.15\n", ""),
            (["-1e-300", "tiny", "one"], 0, "0\n", ""),  # -0 after the underflow shows as 0
        ]
        for args, rc, out, err in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args, cwd=self.folder), (rc, out, err))

    def test_a_listing_tells_each_unit_that_does_not_convert_once_and_fails(self):
        rc, out, err = run(["1", "meter"], cwd=self.folder)
        self.assertEqual(rc, 1)
        self.assertEqual(out, "3.28083989501312 foot\n1 meter\n0.666666666666667 pace\n")
        self.assertEqual(err.splitlines(), [
            "blank: Target Unit doesn't have the amount",
            'hex: The unit "hex" has the amount "0x10", which is not a positive number.', "", CORRECT,
            'letters: The unit "letters" has the amount "abc", which is not a positive number.', "", CORRECT])
        # Without a source amount nothing converts: the one message.
        self.assertEqual(run(["1", "blank"], cwd=self.folder), (1, "", "Source Unit doesn't have the amount\n"))
        self.assertEqual(run(["1", "hex"], cwd=self.folder),
                         (1, "", 'The unit "hex" has the amount "0x10", which is not a positive number.\n\n'
                          + CORRECT + "\n"))

    def test_hidden_units_are_not_found(self):
        self.assertEqual(run(["1", "league", "meter"], cwd=self.folder), (2, "", 'cbtool: no unit is called "league"\n'))
        rc, out, err = run(["1", "league", "meter", "--category", "length"], cwd=self.folder)
        self.assertEqual((rc, out), (2, ""))
        self.assertIn('Length has no unit called "league"', err)
        self.assertNotIn("  Length: league", err)
        self.assertIn("  Length: pace", err)

    def test_tables_that_cannot_be_opened_fail_with_the_engines_reason(self):
        with tempfile.TemporaryDirectory() as empty:
            rc, out, err = run(["1", "meter", "foot"], cwd=empty)
            self.assertEqual((rc, out), (1, ""))
            self.assertTrue(err.startswith("cbtool: ") and "CATEGORY.DBF" in err, err)
            rc, out, err = run(["1", "meter", "foot", "--data", self.folder], cwd=empty)
            self.assertEqual((rc, out, err), (0, "3.28083989501312\n", ""))


class SettingsBesideTheTool(unittest.TestCase):
    """A copy of cbtool in a folder of its own, with a QUORVEL.INI beside it."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.tool = os.path.join(self.folder, "cbtool")
        shutil.copy(CBTOOL, self.tool)
        self.tables = os.path.join(self.folder, "data")
        os.mkdir(self.tables)
        source = os.path.join(self.folder, "faulty.csv")
        with open(source, "w") as f:
            f.write(FAULTY)
        subprocess.run([CBTOOL, "create-catalogue", source, self.tables], check=True, capture_output=True)
        self.elsewhere = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)
        shutil.rmtree(self.elsewhere)

    def ini(self, text):
        with open(os.path.join(self.folder, "QUORVEL.INI"), "w", newline="") as f:
            f.write(text)

    def test_data_dir_names_the_tables_and_data_names_others(self):
        self.ini("[Main]\r\nRootDir=x\r\nDataDir=%s\r\n" % self.tables)
        self.assertEqual(run(["1", "meter", "foot"], cwd=self.elsewhere, tool=self.tool), (0, "3.28083989501312\n", ""))
        # --data wins; an empty one is the current folder.
        rc, out, err = run(["1", "meter", "foot", "--data", self.elsewhere], cwd=self.elsewhere, tool=self.tool)
        self.assertEqual(rc, 1)
        rc, out, err = run(["1", "meter", "foot", "--data", ""], cwd=self.tables, tool=self.tool)
        self.assertEqual((rc, out), (0, "3.28083989501312\n"))
        # Without DataDir, or without the file, the current folder.
        self.ini("[Main]\r\nRootDir=x\r\n")
        self.assertEqual(run(["1", "meter", "foot"], cwd=self.tables, tool=self.tool)[0], 0)
        self.assertEqual(run(["1", "meter", "foot"], cwd=self.elsewhere, tool=self.tool)[0], 1)
        os.remove(os.path.join(self.folder, "QUORVEL.INI"))
        self.assertEqual(run(["1", "meter", "foot"], cwd=self.tables, tool=self.tool)[0], 0)

    def test_a_settings_file_in_utf16_is_read_as_the_program_writes_it(self):
        # The program and the installer write QUORVEL.INI as UTF-16 with a byte-order mark.
        text = "[Main]\r\nRootDir=x\r\nDataDir=%s\r\nPrecision=6\r\n" % self.tables
        with open(os.path.join(self.folder, "QUORVEL.INI"), "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le"))
        self.assertEqual(run(["1", "meter", "foot"], cwd=self.elsewhere, tool=self.tool), (0, "3.28084\n", ""))

    def test_the_result_has_the_precision_the_result_field_would_have(self):
        exact = 1 / 0.3048
        cases = [("6", 6), ("8", 8), ("10", 10), ("12", 12), ("15", 15), ("7", 15), ("0", 15), ("-6", 15),
                 ("abc", 15), ("", 15), ("150", 15), (" 8 ", 8), ("12abc", 12), ('"10"', 10)]
        for stored, digits in cases:
            with self.subTest(stored=stored):
                self.ini("[main]\r\nDataDir=%s\r\nprecision=%s\r\n" % (self.tables, stored))
                rc, out, err = run(["1", "meter", "foot"], cwd=self.elsewhere, tool=self.tool)
                self.assertEqual((rc, out, err), (0, number(exact, digits) + "\n", ""))
        # --digits wins over the setting.
        self.ini("[Main]\r\nDataDir=%s\r\nPrecision=6\r\n" % self.tables)
        self.assertEqual(run(["1", "meter", "foot", "--digits", "3"], cwd=self.elsewhere, tool=self.tool),
                         (0, "3.28\n", ""))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    CBTOOL, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
