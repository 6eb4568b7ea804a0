#!/usr/bin/env python3
"""A strip of 15 objects on the 180th meridian, as a modder writes it, through
gsltool: the default outputs are the exports' bytes, gsltool warns where their
plain mean of the longitudes goes half a world away, --shorter-arc keeps the
reference point on the strip, and check agrees with lay2gob.

Usage: meridian_test.py PATH_TO_GSLTOOL PATH_TO_LIBKESTAV_OR_- [TestClass ...]
(with - the comparison with the exports is skipped, as a sanitized library
cannot be loaded into Python).
"""

import ctypes
import os
import re
import shutil
import sys
import unittest

import gsltool_test
from gsltool_test import GsltoolTest

LIBRARY = None  # libkestav, or None

# The strip: a reference point 0.2' west of the meridian, objects 100 m apart
# from 700 m west to 700 m east of it; the last four lie past 180 degrees.
STRIP = "V1.0,S16 47.0000,E179 59.8000\r\n" + "".join(
    f"a{i + 1},{-700.0 + 100 * i},{10.0 * i},90.0\r\n" for i in range(15))
GOB = "f1c7fe.gob"
AIRFIELD = ("V1.0,N35 25.0000,E139 16.0000\r\ntower,1500.0,-900.0,240.0\r\n"
            "hangar,2400.0,-700.0,150.0\r\nradar,-2200.0,1600.0,90.0\r\n")


def longitudes(text):
    """The longitudes of a mission's units and waypoints, in degrees."""
    found = []
    for hemisphere, degrees, minutes in re.findall(
            r"(?:position_lon=|',)([EW])(\d+)\*? ([\d.]+)", text):
        value = int(degrees) + float(minutes) / 60
        found.append(-value if hemisphere == "W" else value)
    return found


class MeridianTest(GsltoolTest):

    def setUp(self):
        super().setUp()
        self.write("strip.lay", STRIP)
        self.ok("new", "lib.gsl")
        self.passes("-q", "insert-layout", "lib.gsl", "strip.lay")

    def text(self, name):
        return self.read(name).decode()

    def passes(self, *args):
        """Runs a command that must succeed, warnings or not; gives its output."""
        r = self.run_tool(*args)
        self.assertEqual(r.returncode, 0, f"gsltool {' '.join(args)}: {r.stderr}")
        return r.stdout

    def test_gsltool_warns_where_the_plain_mean_goes_far(self):
        self.passes("-q", "lay2gob", "strip.lay", "strip.gob")
        warning = ("warning: the objects lie on both sides of the 180th meridian: the reference "
                   "point, the plain mean of their positions, is S16 46.9626 E83 59.8000 and the "
                   "east offsets reach 28136186.4 metres; with --shorter-arc it is S16 46.9626 "
                   "E179 59.8000 and they reach 700.0 metres")
        self.assertEqual(self.noted("gob2lay", "strip.gob", "plain.lay"),
                         [f"gsltool: gob2lay: strip.gob: {warning}"])
        self.assertEqual(self.noted("extract-mission", GOB, "lib.gsl", "plain.mis", "T"),
                         [f"gsltool: extract-mission: lib.gsl: warning: gob {GOB}: "
                          + warning[len("warning: "):]])
        self.assertEqual(len(self.noted("merge-gobs", "both.gob", "strip.gob", "strip.gob")), 2)

    def test_the_shorter_arc_keeps_the_reference_point_on_the_strip(self):
        self.ok("extract-layout", "--shorter-arc", GOB, "lib.gsl", "arc.lay")
        lines = self.text("arc.lay").splitlines()
        self.assertEqual(lines[0], "V1.0,S16 46.9626,E179 59.8000")
        east = [float(line.split(",")[1]) for line in lines[1:]]
        self.assertEqual(east, [-700.0 + 100 * i for i in range(15)])
        # Put back, every object stays within a metre (a southern latitude is read
        # back up to a metre from where it was written).
        self.passes("-q", "lay2gob", "arc.lay", "back.gob")
        self.passes("-q", "lay2gob", "strip.lay", "strip.gob")
        out = self.ok("diff", "--tolerance", "1", "strip.gob", "back.gob")
        self.assertIn("15 moved", out)
        self.assertNotIn("removed", out)

    def test_missions_stay_within_180_degrees(self):
        self.ok("extract-mission", "--shorter-arc", GOB, "lib.gsl", "arc.mis", "T")
        found = longitudes(self.text("arc.mis"))
        self.assertEqual(len(found), 2 + 15)
        self.assertTrue(all(-180 <= lon <= 180 for lon in found), found)
        self.assertTrue(all(abs(abs(lon) - 180) < 0.02 for lon in found), found)
        # The layout's own positions past 180 are wrapped too, with the option.
        self.ok("lay2mis", "--shorter-arc", "strip.lay", "lay.mis", "T")
        self.assertTrue(all(-180 <= lon <= 180 for lon in longitudes(self.text("lay.mis"))))
        lines = self.noted("lay2mis", "strip.lay", "past.mis", "T")
        self.assertEqual(lines[-1], "gsltool: lay2mis: strip.lay: warning: the mission gives 4 "
                                    "longitudes past the 180th meridian as they stand; "
                                    "--shorter-arc wraps them into -180 to 180")
        self.assertEqual(sum(lon > 180 for lon in longitudes(self.text("past.mis"))), 4)

    def test_check_agrees_with_lay2gob(self):
        r = self.run_tool("check", "strip.lay")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "strip.lay: ok, layout of 15 objects\n")
        said = re.findall(r"strip.lay:(\d+): warning: longitude ([\d.]+) lies past the 180th "
                          r"meridian; a gob stores it as (-[\d.]+)", r.stderr)
        self.assertEqual([int(line) for line, _, _ in said], [13, 14, 15, 16])
        # The gob holds the longitudes check says.
        self.passes("-q", "lay2gob", "strip.lay", "strip.gob")
        rows = self.ok("show", "strip.gob").splitlines()[12:16]
        for (_, _, stored), row in zip(said, rows):
            w, degrees, minutes = re.search(r"([EW])(\d+) +([\d.]+)", row.split()[3] + " " +
                                            row.split()[4]).groups()
            shown = -(int(degrees) + float(minutes) / 60)
            self.assertEqual(w, "W")
            self.assertAlmostEqual(shown, float(stored), places=5)

    def test_an_ordinary_gob_is_left_as_the_plain_mean_has_it(self):
        self.write("airfield.lay", AIRFIELD)
        self.ok("-q", "insert-layout", "lib.gsl", "airfield.lay")
        name = [n for n in self.names("lib.gsl") if n != GOB][0]
        for verb, out, extra in (("extract-layout", "x.lay", []),
                                 ("extract-mission", "x.mis", ["T"]),
                                 ("extract-mission-head", "h.mis", ["T", "2"])):
            with self.subTest(verb=verb):
                self.ok(verb, name, "lib.gsl", out, *extra)
                plain = self.read(out)
                self.ok(verb, "-f", "--shorter-arc", name, "lib.gsl", out, *extra)
                self.assertEqual(self.read(out), plain)


class ExportBytesTest(GsltoolTest):
    """gsltool's default outputs are the bytes the exports write, on the strip."""

    EXPORTS = {"Lay2Gob": "_GSL_Lay2Gob", "Gob2Lay": "_GSL_Gob2Lay",
               "Lay2Mis": "@GSL_Lay2Mis$qpct1t1", "ExtractLayout": "_GSL_Extract_Layout",
               "ExtractMission": "_GSL_Extract_Mission",
               "ExtractHead": "_GSL_Extract_Mission_Head", "InsertLayout": "_GSL_Insert_Layout",
               "MergeGobs": "@GSL_Merge_Gobs$qpct1t1", "MergeLayouts": "_GSL_Merge_Layouts"}

    def setUp(self):
        super().setUp()
        if LIBRARY is None:
            self.skipTest("no library to load")
        os.environ["TEMP"] = self.env["TEMP"]
        self.lib = ctypes.CDLL(LIBRARY)

    def export(self, short, *args):
        """Calls an export; files are named "@name" in the test's folder."""
        fn = getattr(self.lib, self.EXPORTS[short])
        fn.restype = ctypes.c_int
        raw = [(self.path(a[1:]) if a.startswith("@") else a).encode() for a in args]
        self.assertEqual(fn(*raw), 1, short)

    def test_default_outputs_are_the_exports_bytes(self):
        self.write("strip.lay", STRIP)
        self.ok("new", "lib.gsl")
        shutil.copy(self.path("lib.gsl"), self.path("elib.gsl"))
        self.assertEqual(self.run_tool("-q", "insert-layout", "lib.gsl", "strip.lay").returncode, 0)
        self.export("InsertLayout", "@elib.gsl", "@strip.lay")
        self.assertEqual(self.read("lib.gsl"), self.read("elib.gsl"))
        # (gsltool's command, its output; the export's call, its output)
        runs = [
            (["lay2gob", "strip.lay", "g.gob"], "g.gob",
             ["Lay2Gob", "@strip.lay", "@e.gob"], "e.gob"),
            (["gob2lay", "g.gob", "g.lay"], "g.lay", ["Gob2Lay", "@e.gob", "@e.lay"], "e.lay"),
            (["lay2mis", "strip.lay", "g.mis", "Strip"], "g.mis",
             ["Lay2Mis", "@strip.lay", "@e.mis", "Strip"], "e.mis"),
            (["extract-layout", GOB, "lib.gsl", "x.lay"], "x.lay",
             ["ExtractLayout", GOB, "@elib.gsl", "@ex.lay"], "ex.lay"),
            (["extract-mission", GOB, "lib.gsl", "x.mis", "S"], "x.mis",
             ["ExtractMission", GOB, "@elib.gsl", "@ex.mis", "S"], "ex.mis"),
            (["extract-mission-head", GOB, "lib.gsl", "h.mis", "S", "1"], "h.mis",
             ["ExtractHead", GOB, "@elib.gsl", "@eh.mis", "S", "1"], "eh.mis"),
            (["merge-gobs", "m.gob", "g.gob", "g.gob"], "m.gob",
             ["MergeGobs", "@em.gob", "@e.gob", "@e.gob"], "em.gob"),
            (["merge-layouts", "strip.lay", "g.lay", "m.lay"], "m.lay",
             ["MergeLayouts", "@strip.lay", "@e.lay", "@em.lay"], "em.lay"),
        ]
        for tool, tool_out, exported, export_out in runs:
            with self.subTest(tool[0]):
                r = self.run_tool(tool[0], "-q", *tool[1:])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.export(*exported)
                self.assertEqual(self.read(tool_out), self.read(export_out))


if __name__ == "__main__":
    gsltool_test.GSLTOOL = os.path.abspath(sys.argv[1])
    LIBRARY = None if sys.argv[2] == "-" else os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
