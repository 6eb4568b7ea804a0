#!/usr/bin/env python3
"""The Pascal unit of the Windows kit (include/Kestav.pas) against the C
header and the export table, and, with Free Pascal, a program that calls
libkestav through it.

Usage: pascal_unit_test.py SOURCE_DIR LIBRARY_DIR [FPC] [TestClass ...]
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE, LIBRARY_DIR = sys.argv[1:3]
FPC = sys.argv[3] if len(sys.argv) > 3 and not sys.argv[3].endswith("Test") else ""


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


def c_functions():
    """Name -> parameter count of every function kestav.h declares."""
    found = {}
    for name, params in re.findall(r"KESTAV_API\s+[\w\s*]+?\b(\w+)\(([^)]*)\);", read("include/kestav.h")):
        found[name] = 0 if params.strip() == "void" else params.count(",") + 1
    return found


def exact_names():
    """Function -> the name the DLL exports it by, from the export table."""
    rows = re.findall(r'^KESTAV_EXPORT\((\w+), "([_@])", "([\w$]*)"\)', read("src/ops/exports/export_table.h"), re.M)
    names = {f: p + f + d for f, p, d in rows}
    names["kestav_last_error"] = "kestav_last_error"
    return names


class DeclarationsTest(unittest.TestCase):
    def setUp(self):
        self.unit = read("include/Kestav.pas")
        self.interface, self.implementation = self.unit.split("\nimplementation\n")

    def test_every_function_with_its_parameters_and_cdecl(self):
        declared = {}
        for name, params in re.findall(r"^function (\w+)(?:\(([^)]*)\))?\s*:\s*\w+;\s*cdecl;",
                                       self.interface, re.M):
            declared[name] = len(re.findall(r"\w+", params.split(":")[0])) if params else 0
            self.assertTrue(params == "" or params.endswith(": PAnsiChar"), name)
        self.assertEqual(declared, c_functions())
        self.assertEqual(len(re.findall(r"^function ", self.interface, re.M)), 19)

    def test_imported_under_the_exact_names_on_windows(self):
        windows = self.interface.split("{$IFDEF MSWINDOWS}")[1].split("{$ELSE}")[0]
        constants = dict(re.findall(r"(\w+) = '([^']*)';", windows))
        self.assertEqual(constants["KestavLibrary"], "kestav.dll")
        imported = {}
        for name, library, exported in re.findall(r"^function (\w+); external (\w+) name (\S+);",
                                                  self.implementation, re.M):
            self.assertEqual(library, "KestavLibrary", name)
            imported[name] = exported.strip("'") if exported.startswith("'") else constants[exported]
        self.assertEqual(imported, exact_names())


@unittest.skipUnless(FPC, "Free Pascal is not installed")
class FreePascalTest(unittest.TestCase):
    def test_a_program_calls_the_library_through_the_unit(self):
        with tempfile.TemporaryDirectory() as work:
            build = subprocess.run(
                [FPC, "-vew", f"-Fu{SOURCE}/include", f"-Fl{LIBRARY_DIR}", f"-FE{work}", f"-FU{work}",
                 os.path.join(SOURCE, "tests/exports/pascal_client.pas")],
                capture_output=True, text=True, timeout=300)
            self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
            env = dict(os.environ, TEMP=work, TMP="", TMPDIR="", LD_LIBRARY_PATH=LIBRARY_DIR)
            r = subprocess.run([os.path.join(work, "pascal_client"), work], capture_output=True,
                               text=True, timeout=60, env=env)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout.splitlines(), [
                "empty 1 ok",
                "get 1 ok",
                f"lay2mis 0 {work}/none.lay: cannot open: No such file or directory",
                f"merge 1 {work}/none.gsl: cannot open: No such file or directory",
                f"split_list 0 {work}/none.txt: cannot open: No such file or directory",
                "head 1 ok",
            ])
            self.assertEqual(os.path.getsize(os.path.join(work, "empty.gob")), 114)
            with open(os.path.join(work, "empty.gob"), "rb") as a, \
                    open(os.path.join(work, "copy.gob"), "rb") as b:
                self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    rest = [a for a in sys.argv[3:] if a.endswith("Test")]
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
