#!/usr/bin/env python3
"""The catalogue check itself: it passes a sound catalogue and names every kind of fault."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_units  # noqa: E402

HEADER = "category,unit,amount,hidden,definition\n"
SOUND = HEADER + (
    "Length,meter,1,N,m\n"
    "Length,foot,0.3048,N,foot\n"
    "Length,\"mil (thou)\",0.0000254,Y,0.001 inch\n"
    "Volume,liter,0.001,N,liter\n"
    "Volume,cubic meter,1,N,m^3\n"
    "Volume,gallon (US),0.003785411784,N,usgallon\n"
)


def run_check(text):
    """Runs the check on a catalogue text; returns (exit status, output lines)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "catalogue.csv")
        with open(path, "w", newline="", encoding="latin-1") as f:
            f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_units.main([path])
    return status, out.getvalue().splitlines()


class CheckUnitsTest(unittest.TestCase):
    def assert_each_reported(self, sound, cases):
        """Each case (what, rows after the sound ones, text the report must contain) fails."""
        for what, extra, expected in cases:
            with self.subTest(what):
                status, lines = run_check(sound + extra)
                self.assertEqual(status, 1, lines)
                self.assertTrue(any(expected in line for line in lines), lines)

    def test_sound_catalogue_passes_with_lf_and_crlf(self):
        for text in (SOUND, SOUND.replace("\n", "\r\n")):
            status, lines = run_check(text)
            self.assertEqual(status, 0, lines)
            self.assertEqual(lines, ["2 categories, 6 units: all agree"])

    def test_each_fault_is_reported_on_its_row(self):
        long_name = "x" * 30
        cases = [
            # (what, rows after the sound ones, text the report must contain)
            ("amount off by 1e-11", "Length,yard,0.9144000000091,N,yard\n", "line 8 (Length / yard)"),
            ("wrong amount", "Length,inch,0.0255,N,inch\n", "the amount 0.0255 differs"),
            ("name differing only in case", "Length,Foot,0.3048,N,foot\n", "repeats line 3"),
            ("name with a trailing blank", "Length,foot ,0.3048,N,foot\n", "ends with a blank"),
            ("name over 29 characters", "Length,%s,1,N,m\n" % long_name, "30 characters"),
            ("category over 29 characters", "%s,meter,1,N,m\n" % long_name, "category name has 30"),
            ("no base unit", "Speed,knot,0.5144444444444445,N,knot\n", "'Speed' has no base unit"),
            ("not conformable", "Length,knot,0.5144444444444445,N,knot\n", "does not give a number"),
            ("unknown unit", "Length,wombat,1.5,N,wombatlength\n", "Unknown unit 'wombatlength'"),
            ("parse error", "Length,broken,2,N,(m\n", "Parse error"),
            ("hidden flag", "Length,chain,20.1168,y,chain\n", "neither Y nor N"),
            ("no amount", "Length,rod,,N,rod\n", "not a positive decimal"),
            ("no definition", "Length,rod,5.0292,N,\n", "no definition"),
        ]
        self.assert_each_reported(SOUND, cases)

    def test_scales_and_reciprocal_units_are_checked_against_units(self):
        header = HEADER.rstrip("\n") + ",offset,reciprocal\n"
        sound = header + SOUND[len(HEADER):] + (
            "Temperature,kelvin,1,N,K,,\n"
            "Temperature,degree Celsius,1,N,tempC,273.15,\n"
            "Temperature,degree Fahrenheit,0.5555555555555556,N,tempF,459.67,N\n"
            "Fuel economy,kilometer per liter,1,N,km/liter\n"
            "Fuel economy,liter per 100 kilometers,100,N,liter/100km,,Y\n"
        )
        status, lines = run_check(sound)
        self.assertEqual(status, 0, lines)
        self.assertEqual(lines, ["4 categories, 11 units: all agree"])
        cases = [
            ("wrong offset", "Temperature,wrong,1,N,tempC,273,\n", "'tempC(0) in K'"),
            ("wrong scale amount", "Temperature,wrong,0.5,N,tempF,459.67,\n", "'tempF(100) in K'"),
            ("reciprocal flag missing", "Fuel economy,wrong,100,N,liter/100km,,\n", "does not give a number"),
            ("wrong reciprocal amount", "Fuel economy,wrong,10,N,liter/100km,,Y\n", "gives 10 where"),
            ("offset no number", "Temperature,wrong,1,N,tempC,abc,\n", "offset 'abc' is not a decimal"),
            ("reciprocal flag", "Temperature,wrong,1,N,K,,y\n", "reciprocal flag 'y'"),
            ("both", "Temperature,wrong,1,N,K,1,Y\n", "a reciprocal unit with an offset"),
            ("six fields", "Temperature,wrong,1,N,K,1\n", "6 fields, expected 5 or 7"),
        ]
        self.assert_each_reported(sound, cases)
        # A scale is no base unit, though its amount is 1: a category of only scales has none.
        status, lines = run_check(header + "Scale,degree Celsius,1,N,tempC,273.15,\n")
        self.assertEqual(status, 1, lines)
        self.assertTrue(any("'Scale' has no base unit" in line for line in lines), lines)

    def test_names_are_measured_in_the_lists_font(self):
        widths = check_units.find_list_font()
        self.assertIsNotNone(widths, "MS Sans Serif (package fonts-wine) not found")
        # The raster font's own advances: a parse that read the wrong table gives other sums.
        for name, pixels in [("mile", 18), ("W", 11), ("i", 2), ("Molar concentration", 94),
                             ("kilocalorie (thermochemical)", 130)]:
            self.assertEqual(check_units.name_pixels(name, widths), pixels, name)
        # Names exactly as wide as the lists pass; a pixel or two more are reported.
        status, lines = run_check(SOUND + "Molar concentrationr,x,1,N,m\n"
                                          "Energy,kilocalorie (thermochemical),1,N,J\n")
        self.assertEqual(status, 0, lines)
        cases = [
            ("category of 98 pixels", "Molar concentrationii,x,1,N,m\n",
             "category 'Molar concentrationii' is 98 pixels wide, the category list shows 97"),
            ("unit of 132 pixels", "Energy,kilocalorie (thermochemicali),1,N,J\n",
             "the unit name is 132 pixels wide, the unit lists show 130"),
        ]
        self.assert_each_reported(SOUND, cases)

    def test_agreement_within_tolerance_passes(self):
        status, lines = run_check(SOUND + "Length,yard,0.91440000000001,N,yard\n")
        self.assertEqual(status, 0, lines)

    def test_an_error_in_one_row_leaves_the_later_rows_checked(self):
        # A definition that units cannot read must not shift the answers of the rows after it:
        # the sound row that follows passes, the wrong one is still caught on its own line.
        text = SOUND + ("Length,broken,2,N,(m\n"
                        "Length,yard,0.9144,N,yard\n"
                        "Length,wombat,1,N,wombatlength\n"
                        "Length,fathom,1.9,N,fathom\n"
                        "Length,furlong,201.168,N,furlong\n")
        status, lines = run_check(text)
        self.assertEqual(status, 1)
        problems = [line for line in lines if line.startswith("line ")]
        self.assertEqual([p.split(":")[0] for p in problems],
                         ["line 8 (Length / broken)", "line 10 (Length / wombat)",
                          "line 11 (Length / fathom)"])

    def test_a_category_declared_without_units_has_no_base(self):
        status, lines = run_check(SOUND + "Empty,,,,\n")
        self.assertEqual(status, 1)
        self.assertIn("category 'Empty' has no base unit (no unit of amount 1)", lines)

    def test_wrong_header_is_refused(self):
        status, lines = run_check(SOUND.replace("definition", "gnu"))
        self.assertEqual(status, 1)
        self.assertIn("the first line must be", lines[0])


if __name__ == "__main__":
    unittest.main()
