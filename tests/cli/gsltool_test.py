#!/usr/bin/env python3
"""gsltool run as a process: verbs, exit statuses, messages and file effects.

Usage: gsltool_test.py PATH_TO_GSLTOOL [TestClass ...]

Containers are built byte by byte (gsl_bytes.py), independently of the code
under test.
"""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import gsltool_cases
from gsl_bytes import MAST, container, gob, library, record

GSLTOOL = None  # set from the command line


class GsltoolTest(unittest.TestCase):
    """Runs gsltool in a fresh directory with a private temporary directory."""

    TEMP_ROOT = None  # where the directories are made; None: the system's default

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gsltool-test-", dir=self.TEMP_ROOT)
        self.addCleanup(shutil.rmtree, self.dir, True)
        scratch = os.path.join(self.dir, "tmp")
        os.mkdir(scratch)
        self.env = dict(os.environ, TEMP=scratch, TMP="", TMPDIR="")

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode()
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, *args):
        """Runs gsltool with args (plain names are taken inside the test dir)."""
        return subprocess.run([GSLTOOL, *args], cwd=self.dir, env=self.env,
                              capture_output=True, text=True, timeout=60,
                              errors="replace")

    def ok(self, *args):
        r = self.run_tool(*args)
        self.assertEqual(r.returncode, 0, f"gsltool {' '.join(args)}: {r.stderr}")
        self.assertEqual(r.stderr, "", "a success writes nothing to standard error")
        return r.stdout

    def noted(self, *args):
        """Runs a command that must succeed with notices; returns its lines
        on standard error."""
        r = self.run_tool(*args)
        self.assertEqual(r.returncode, 0, f"gsltool {' '.join(args)}: {r.stderr}")
        self.assertEqual(r.stdout, "", "notices go to standard error")
        return r.stderr.splitlines()

    def fails(self, *args, code=1):
        """Runs a command that must fail; returns its lines on standard error."""
        r = self.run_tool(*args)
        self.assertEqual(r.returncode, code, f"gsltool {' '.join(args)}: {r.stdout}{r.stderr}")
        self.assertEqual(r.stdout, "", "a failure prints no report")
        return r.stderr.splitlines()

    def names(self, lib):
        doc = json.loads(self.ok("list", "--json", lib))
        return [g["name"] for g in doc["gobs"]]


class SessionTest(GsltoolTest):
    """A library's life from the shell, verb after verb."""

    def test_library_session(self):
        a = (b"00000a.gob", MAST + record(b"hut"))
        b = (b"00000b.gob", record(b"tower"))
        c = (b"00000c.gob", record(b"shed") * 3)
        self.write("a.gob", gob(*a))
        self.write("b.gob", gob(*b))
        self.write("c.gob", gob(*c))

        # A library grows from a gob file by insertions, in name order.
        shutil.copy(self.path("c.gob"), self.path("velk.gsl"))
        self.ok("add", "a.gob", "velk.gsl")
        self.ok("add", "b.gob", "velk.gsl")
        doc = json.loads(self.ok("list", "--json", "--objects", "velk.gsl"))
        self.assertEqual(doc["library"], "velk.gsl")
        self.assertEqual(doc["fileSize"], os.path.getsize(self.path("velk.gsl")))
        self.assertEqual(
            [(g["index"], g["name"], g["size"], g["length"], g["objects"]) for g in doc["gobs"]],
            [(0, "00000a.gob", len(a[1]), len(a[1]), 2),
             (1, "00000b.gob", len(b[1]), len(b[1]), 1),
             (2, "00000c.gob", len(c[1]), len(c[1]), 3)])
        self.assertTrue(all(g["offset"] % 32 == 0 for g in doc["gobs"]))
        self.assertIn("velk.gsl: ok, 3 gobs", self.ok("check", "velk.gsl"))

        # What goes in comes out byte for byte; a removal takes it out again.
        self.ok("get", "00000b.gob", "velk.gsl", "out.gob")
        self.assertEqual(self.read("out.gob"), self.read("b.gob"))
        self.ok("remove", "00000b.gob", "velk.gsl")
        self.assertEqual(self.names("velk.gsl"), ["00000a.gob", "00000c.gob"])

        # Merge replaces gobs of the same name and adds the others, and says so.
        new_a = (b"00000a.gob", record(b"newer"))
        d = (b"00000d.gob", record(b"depot"))
        self.write("custom.gsl", library([new_a, b, d]))
        self.assertEqual(self.ok("merge", "custom.gsl", "velk.gsl"),
                         "3 gobs merged into velk.gsl (1 replaced, 2 added)\n")
        self.assertEqual(self.names("velk.gsl"),
                         ["00000a.gob", "00000b.gob", "00000c.gob", "00000d.gob"])
        self.ok("get", "-f", "00000a.gob", "velk.gsl", "out.gob")
        self.assertEqual(self.read("out.gob"), gob(*new_a))
        self.ok("check", "velk.gsl")

        # Split takes the source's names out; a name not there is counted.
        self.write("two.gsl", library([b, (b"00000z.gob", MAST)]))
        self.assertEqual(self.ok("split", "two.gsl", "velk.gsl"),
                         "2 gobs split from velk.gsl (1 removed, 1 not present)\n")
        self.assertEqual(self.names("velk.gsl"), ["00000a.gob", "00000c.gob", "00000d.gob"])

        # Gob lists: names one a line, CR LF or LF; other lines are skipped.
        self.write("pick.txt", "00000d.gob\r\n# not a name\n00000a.gob\n")
        self.ok("extract-list", "pick.txt", "velk.gsl", "picked.gsl")
        self.assertEqual(self.names("picked.gsl"), ["00000a.gob", "00000d.gob"])
        self.ok("split-list", "pick.txt", "velk.gsl")
        self.assertEqual(self.names("velk.gsl"), ["00000c.gob"])

        # -q silences the report, before or after the verb.
        self.assertEqual(self.ok("-q", "merge", "custom.gsl", "velk.gsl"), "")
        self.assertEqual(self.ok("split", "-q", "custom.gsl", "velk.gsl"), "")
        self.assertEqual(self.names("velk.gsl"), ["00000c.gob"])

        # A new gob with the placeholder object, which is a gob like any other.
        self.ok("empty", "00000e.gob", "e.gob")
        self.assertEqual(len(self.read("e.gob")), 114)
        self.ok("add", "e.gob", "velk.gsl")
        self.assertEqual(self.names("velk.gsl"), ["00000c.gob", "00000e.gob"])
        self.ok("check", "velk.gsl", "e.gob", "picked.gsl")

    def test_merge_into_empty_library_and_singular_report(self):
        # A library of no gobs: the 32 bytes left when its last gob goes.
        self.write("empty.gsl", container([], length=32))
        self.write("one.gob", gob(b"00000a.gob", MAST))
        self.assertEqual(self.ok("merge", "one.gob", "empty.gsl"),
                         "1 gob merged into empty.gsl (0 replaced, 1 added)\n")
        self.assertEqual(self.names("empty.gsl"), ["00000a.gob"])


class FailuresTest(GsltoolTest):
    """Each kind of failure once: exit status 1, one line with the reason,
    and the files as they were."""

    def setUp(self):
        super().setUp()
        self.lib = library([(b"00000a.gob", MAST), (b"00000b.gob", record(b"hut"))])
        self.write("velk.gsl", self.lib)
        self.write("a.gob", gob(b"00000a.gob", MAST))

    def test_missing_file(self):
        lines = self.fails("get", "00000a.gob", "nothere.gsl", "out.gob")
        self.assertEqual(lines, ["gsltool: get: nothere.gsl: cannot open: No such file or directory"])
        self.assertFalse(os.path.exists(self.path("out.gob")))

    def test_missing_gob_leaves_the_output_alone(self):
        self.write("out.gob", b"precious")
        lines = self.fails("get", "-f", "1e0630.gob", "velk.gsl", "out.gob")
        self.assertEqual(lines, ["gsltool: get: velk.gsl: gob 1e0630.gob not in velk.gsl"])
        self.assertEqual(self.read("out.gob"), b"precious")
        # Names are matched byte for byte: case counts.
        self.fails("remove", "00000A.gob", "velk.gsl")
        self.assertEqual(self.read("velk.gsl"), self.lib)

    def test_duplicate_name(self):
        lines = self.fails("add", "a.gob", "velk.gsl")
        self.assertEqual(lines, ["gsltool: add: velk.gsl: name 00000a.gob already present"])
        self.assertEqual(self.read("velk.gsl"), self.lib)

    def test_read_only_library(self):
        os.chmod(self.path("velk.gsl"), 0o444)
        self.write("more.gsl", library([(b"00000c.gob", MAST)]))
        for args in (("remove", "00000a.gob", "velk.gsl"), ("merge", "more.gsl", "velk.gsl")):
            lines = self.fails(*args)
            self.assertEqual(len(lines), 1)
            self.assertTrue(lines[0].startswith(f"gsltool: {args[0]}: velk.gsl: cannot write: "),
                            lines[0])
        self.assertEqual(self.read("velk.gsl"), self.lib)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("velk.gsl")).st_mode), 0o444)

    def test_malformed_container(self):
        self.write("bad.gsl", container([], length=812, count=4000))
        for verb in ("list", "remove"):
            args = (verb, "bad.gsl") if verb == "list" else (verb, "00000a.gob", "bad.gsl")
            self.assertEqual(self.fails(*args), [
                f"gsltool: {verb}: bad.gsl: not a library: directory runs past the end of "
                "the file (entryCount 4000, file 812 bytes)"])

    def test_output_that_is_the_input(self):
        # Extracting over the library itself would cut it to nothing first.
        lines = self.fails("get", "00000a.gob", "velk.gsl", "./velk.gsl")
        self.assertEqual(lines, ["gsltool: get: ./velk.gsl: is also an input; not replaced"])
        self.fails("merge", "velk.gsl", "velk.gsl")
        self.assertEqual(self.read("velk.gsl"), self.lib)

    def test_gob_list_failures(self):
        # A first name that is missing fails before the output is touched.
        self.write("out.gsl", b"precious")
        self.write("list.txt", "1e0630.gob\n00000a.gob\n")
        self.assertEqual(self.fails("extract-list", "-f", "list.txt", "velk.gsl", "out.gsl"),
                         ["gsltool: extract-list: velk.gsl: gob 1e0630.gob not in velk.gsl"])
        self.assertEqual(self.read("out.gsl"), b"precious")
        # A list without a single name is a failure, not a silent success.
        self.write("none.txt", "hello\n")
        self.assertEqual(self.fails("extract-list", "none.txt", "velk.gsl", "new.gsl"),
                         ["gsltool: extract-list: none.txt:1: warning: 'hello' is 5 characters "
                          "long, not a gob name of 10; skipped",
                          "gsltool: extract-list: none.txt: the list names no gob"])
        self.assertFalse(os.path.exists(self.path("new.gsl")))
        self.fails("split-list", "nothere.txt", "velk.gsl")


class UsageTest(GsltoolTest):
    """Command-line errors exit with 2; help and version exit with 0."""

    VERBS = ["get", "add", "remove", "empty", "new", "gob2lay", "lay2gob", "lays2gob", "lay2mis",
             "extract-layout", "extract-mission", "extract-mission-head", "insert-layout",
             "merge-gobs", "merge-layouts", "merge", "split", "split-list", "extract-list", "layers",
             "repack", "undo",
             "list", "check", "show", "plot", "diff"]

    def test_usage_errors(self):
        cases = [
            ([], "gsltool: no verb given (see gsltool --help)"),
            (["-q"], "gsltool: no verb given (see gsltool --help)"),
            (["frobnicate", "x"], "gsltool: unknown verb 'frobnicate' (see gsltool --help)"),
            (["get", "00000a.gob", "velk.gsl"],
             "gsltool: get: OUT.gob is required (see gsltool get --help)"),
            (["add", "a", "b", "c"], "gsltool: add: "),
            (["list", "--bogus", "velk.gsl"], "gsltool: list: "),
            (["check"], "gsltool: check: FILE is required"),
        ]
        for args, start in cases:
            with self.subTest(args=args):
                lines = self.fails(*args, code=2)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(start), lines[0])

    def test_every_verb_has_help_with_an_example(self):
        top = self.ok("--help")
        verb_lines = top.split("Verbs:\n", 1)[1].split("\n\n", 1)[0].splitlines()
        listed = [line.split()[0] for line in verb_lines]
        self.assertEqual(listed, self.VERBS)
        for verb in self.VERBS:
            with self.subTest(verb=verb):
                text = self.ok(verb, "--help")
                self.assertIn(f"Usage: gsltool {verb} ", text)
                self.assertIn(f"Example:\n  gsltool {verb} ", text)

    def test_version(self):
        self.assertRegex(self.ok("--version"), r"^gsltool \d+\.\d+\.\d+\n$")


class CheckTest(GsltoolTest):
    """check lists every broken rule with the entry and the numbers."""

    def check_lines(self, data):
        self.write("x.gsl", data)
        prefix = "gsltool: check: x.gsl: "
        lines = self.fails("check", "x.gsl")
        for line in lines:
            self.assertTrue(line.startswith(prefix), line)
        return [line[len(prefix):] for line in lines]

    def test_sound_containers_pass(self):
        self.write("lib.gsl", library([(b"00000a.gob", MAST), (b"00000b.gob", b"x" * 33)]))
        self.write("one.gob", gob(b"00000a.gob", MAST))
        self.write("empty.gsl", container([], length=32))
        self.assertEqual(self.ok("check", "lib.gsl", "one.gob", "empty.gsl").splitlines(), [
            "lib.gsl: ok, 2 gobs, 193 bytes",
            "one.gob: ok, 1 gob, 106 bytes",
            "empty.gsl: ok, 0 gobs, 32 bytes"])
        self.assertEqual(self.ok("-q", "check", "lib.gsl"), "")

    def test_broken_rules(self):
        a, b = b"00000a.gob", b"00000b.gob"
        cases = {
            "short header": (b"BSGIAB3\0\x64", [
                "header runs past the end of the file (file 9 bytes)"]),
            "directory past the end": (container([], length=100, count=4000), [
                "directory runs past the end of the file (entryCount 4000, file 100 bytes)"]),
            "magic": (container([(64, 8, 8, a)], length=72, magic=b"XSGIAB3\0"), [
                "magic is not BSGIAB3 followed by a NUL"]),
            "fileSize": (container([(64, 8, 8, a)], length=72, file_size=64), [
                "fileSize 64 differs from the length of the file (72 bytes)"]),
            "name order": (container([(96, 8, 8, b), (128, 8, 8, a)], length=136), [
                "entry 1 (00000a.gob): out of name order: sorts before entry 0 (00000b.gob)"]),
            "duplicate": (container([(96, 8, 8, a), (128, 8, 8, a)], length=136), [
                "entry 1 (00000a.gob): duplicate name, also at entry 0 (00000a.gob)"]),
            "unterminated name": (container([(64, 8, 8, b"x" * 20)], length=72), [
                "entry 0 (" + "x" * 20 + "): name fills all 20 bytes without a NUL"]),
            "alignment": (container([(72, 8, 8, a)], length=80), [
                "entry 0 (00000a.gob): block at 72 is not on a multiple of 32"]),
            "inside the directory": (container([(32, 8, 8, a)], length=64), [
                "entry 0 (00000a.gob): block at 32 starts inside the header or directory "
                "(which end at 56)"]),
            "past the end": (container([(64, 8, 100, a)], length=72), [
                "entry 0 (00000a.gob): block 64 + 100 bytes ends at 164, past the end of "
                "the file (72 bytes)"]),
            "overlap": (container([(96, 50, 50, a), (128, 8, 8, b)], length=146), [
                "entry 1 (00000b.gob): block 128-136 overlaps the block of entry 0 "
                "(00000a.gob), 96-146"]),
            "several at once": (container([(96, 8, 8, b), (104, 8, 8, a)], length=112,
                                          file_size=1), [
                "fileSize 1 differs from the length of the file (112 bytes)",
                "entry 1 (00000a.gob): out of name order: sorts before entry 0 (00000b.gob)",
                "entry 1 (00000a.gob): block at 104 is not on a multiple of 32"]),
        }
        for label, (data, expected) in cases.items():
            with self.subTest(label):
                self.assertEqual(self.check_lines(data), expected)

    def test_every_file_is_checked(self):
        self.write("good.gsl", gob(b"00000a.gob", MAST))
        self.write("bad.gsl", container([(72, 8, 8, b"00000a.gob")], length=80))
        r = self.run_tool("check", "bad.gsl", "nothere.gsl", "good.gsl")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "good.gsl: ok, 1 gob, 106 bytes\n")
        self.assertEqual(r.stderr.splitlines(), [
            "gsltool: check: bad.gsl: entry 0 (00000a.gob): block at 72 is not on a multiple of 32",
            "gsltool: check: nothere.gsl: cannot open: No such file or directory"])


class ListAndShowTest(GsltoolTest):
    def setUp(self):
        super().setUp()
        self.write("velk.gsl", library([(b"00000a.gob", MAST + record(b"hut")),
                                        (b"00000b.gob", record(b"tower"))]))

    def test_list_table(self):
        # The directory alone unless the objects are asked for.
        self.assertEqual(self.ok("list", "velk.gsl").splitlines(), [
            "index  name        offset  size  length",
            "    0  00000a.gob      96    83      83",
            "    1  00000b.gob     192    43      43"])
        self.assertEqual(self.ok("list", "--objects", "velk.gsl").splitlines(), [
            "index  name        offset  size  length  objects",
            "    0  00000a.gob      96    83      83        2",
            "    1  00000b.gob     192    43      43        1"])
        doc = json.loads(self.ok("list", "--json", "velk.gsl"))
        self.assertNotIn("objects", doc["gobs"][0])

    def test_list_json_of_odd_names_and_records(self):
        # A name that is not UTF-8, an empty block and a block whose records
        # end at a zero name length and whose last record is cut by the file.
        lib = library([(b"0000\xe9.gob", MAST), (b"00000b.gob", b""),
                       (b"00000c.gob", MAST + b"\0\0" + MAST), (b"00000d.gob", MAST + MAST[:20])])
        self.write("odd.gsl", lib)
        doc = json.loads(self.ok("list", "--json", "--objects", "odd.gsl"))
        self.assertEqual([g["objects"] for g in doc["gobs"]], [1, 0, 1, 1])
        self.assertEqual(doc["gobs"][0]["name"], "0000\ufffd.gob")
        self.assertIn("0000\\xe9.gob", self.ok("list", "odd.gsl"))

    def test_show(self):
        table = ["name     latitude     longitude  heading",
                 "mast  N35 30.0000  E139 15.0000    -45.0",
                 "hut   N35 30.0000  E139 15.0000    -45.0"]
        self.assertEqual(self.ok("show", "velk.gsl", "00000a.gob").splitlines(), table)
        self.ok("get", "00000a.gob", "velk.gsl", "a.gob")
        self.assertEqual(self.ok("show", "a.gob").splitlines(), table)
        self.assertEqual(self.fails("show", "velk.gsl"),
                         ["gsltool: show: velk.gsl: holds 2 gobs; not a gob file (name the gob "
                          "to show)"])
        self.assertEqual(self.fails("show", "velk.gsl", "00000z.gob"),
                         ["gsltool: show: velk.gsl: gob 00000z.gob not in velk.gsl"])


    def run_bytes(self, *args):
        r = subprocess.run([GSLTOOL, *args], cwd=self.dir, env=self.env, capture_output=True,
                           timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_names_on_a_terminal(self):
        # UTF-8 as it is, in aligned columns; a control byte, which could
        # drive the terminal, and bytes that are no UTF-8 escaped.
        self.write("odd.gsl", library([(b"0000\x1b[2J.gob", MAST), (b"00\xc5\xbc.gob", MAST),
                                       (b"0000\xe9.gob", MAST)]))
        lines = self.run_bytes("list", "odd.gsl").decode("utf-8").splitlines()
        self.assertEqual([line.split()[1] for line in lines[1:]],
                         ["0000\\x1b[2J.gob", "00\u017c.gob", "0000\\xe9.gob"])
        self.assertEqual(len({len(line) for line in lines}), 1, lines)
        self.assertEqual(json.loads(self.ok("list", "--json", "odd.gsl"))["gobs"][2]["name"],
                         "0000\ufffd.gob")

    def test_show_lines_up_its_columns(self):
        self.write("far.lay", "V1.0,N52 9.9676,E9 5.0000\r\nnear,0.0,0.0,0.0\r\n"
                              "far,0.0,-2000000.0,0.0\r\nfarther,900000.0,2000000.0,0.0\r\n")
        self.ok("lay2gob", "-q", "far.lay", "far.gob")
        rows = self.ok("show", "far.gob").splitlines()
        self.assertIn(" N52  9.96", rows[1])
        self.assertEqual(len({len(row) for row in rows}), 1, rows)
        self.assertEqual(len({row.index(" N") for row in rows[1:]}), 1, rows)

    def test_standard_output_gets_the_file_bytes(self):
        self.write("a.gob", gob(b"00000a.gob", MAST + record(b"hut")))
        self.ok("gob2lay", "a.gob", "a.lay")
        self.assertEqual(self.run_bytes("gob2lay", "a.gob", "-"), self.read("a.lay"))
        self.assertFalse(os.path.exists(self.path("-")))


class LayoutsTest(GsltoolTest):
    """The conversions and pipelines from the shell: each verb runs, writes
    its output, and a failure stops before the output."""

    LAYOUT = "V1.0,N35 30.0000,E139 15.0000\r\nmast,0.0,0.0,-45.0\r\nhut,100.0,50.0,90.0\r\n"

    def test_layout_session(self):
        self.write("a.lay", self.LAYOUT)
        self.write("b.lay", "V1.0,N35 31.0000,E139 16.0000\ntower,10.0,-20.0,180.0\n")
        # The verbs that make a gob say which name it got.
        self.assertEqual(self.noted("lay2gob", "a.lay", "a.gob"),
                         ["gsltool: lay2gob: a.lay: 1e0630.gob"])
        self.assertEqual(self.names("a.gob"), ["1e0630.gob"])
        self.ok("gob2lay", "a.gob", "back.lay")
        self.assertEqual(self.noted("lays2gob", "a.lay", "b.lay", "ab.gob"),
                         ["gsltool: lays2gob: a.lay and b.lay: 1e0630.gob"])
        self.assertEqual(json.loads(self.ok("list", "--json", "--objects", "ab.gob"))["gobs"][0]["objects"], 3)
        self.ok("merge-gobs", "merged.gob", "a.gob", "ab.gob")
        self.assertEqual(json.loads(self.ok("list", "--json", "--objects", "merged.gob"))["gobs"][0]["objects"], 5)
        self.ok("merge-layouts", "a.lay", "b.lay", "ab.lay")
        self.ok("lay2mis", "a.lay", "a.mis", "Airfield check")
        self.assertIn(b"title=Airfield check", self.read("a.mis"))

        self.write("velk.gsl", library([(b"000001.gob", MAST)]))
        self.assertEqual(self.noted("insert-layout", "velk.gsl", "a.lay"),
                         ["gsltool: insert-layout: a.lay: 1e0630.gob"])
        self.assertEqual(self.names("velk.gsl"), ["000001.gob", "1e0630.gob"])
        self.ok("extract-layout", "1e0630.gob", "velk.gsl", "x.lay")
        self.assertEqual(self.read("x.lay"), self.read("back.lay"))
        self.ok("extract-mission", "1e0630.gob", "velk.gsl", "x.mis", "Gob 1e0630")
        self.ok("extract-mission-head", "1e0630.gob", "velk.gsl", "h.mis", "Head", "2")
        self.ok("extract-mission-head", "1e0630.gob", "velk.gsl", "h2.mis", "Head")
        self.assertNotEqual(self.read("h.mis"), self.read("h2.mis"))
        self.ok("check", "velk.gsl")

    def test_failures_stop_before_the_output(self):
        self.write("velk.gsl", library([(b"000001.gob", MAST)]))
        self.write("empty.lay", "")
        self.assertEqual(self.fails("extract-layout", "1e0630.gob", "velk.gsl", "x.lay"),
                         ["gsltool: extract-layout: velk.gsl: gob 1e0630.gob not in velk.gsl"])
        self.assertEqual(self.fails("insert-layout", "velk.gsl", "empty.lay"),
                         ["gsltool: insert-layout: empty.lay: not a layout: the file has no "
                          "first line"])
        self.fails("merge-layouts", "nothere.lay", "empty.lay", "out.lay")
        for name in ("x.lay", "out.lay"):
            self.assertFalse(os.path.exists(self.path(name)), name)


class CommandTableTest(GsltoolTest):
    """The table of gsltool_cases.py: each command on a fresh folder, with its
    exit status, messages, output and the bytes of every file after it."""

    def fill(self):
        for name, data in gsltool_cases.FIXTURE.items():
            self.write(name, data)
        for name in gsltool_cases.DIRECTORIES:
            os.mkdir(self.path(name))

    def snapshot(self):
        """Every file of the folder (not the scratch directory) and its
        bytes, and apart the names of the libraries' lock files."""
        files, locks = {}, set()
        for root, dirs, names in os.walk(self.dir):
            dirs[:] = [d for d in dirs if d != "tmp"]
            for name in names:
                path = os.path.relpath(os.path.join(root, name), self.dir)
                if name.startswith(".") and name.endswith(".lock"):
                    locks.add(path)
                    continue
                with open(os.path.join(self.dir, path), "rb") as f:
                    files[path] = f.read()
        return files, locks

    def check_lock_files(self, case, before, after, files):
        """A lock file is made only beside a library, and by a failed
        command only where the case says it locked that library."""
        for lock in sorted(after - before):
            library = os.path.join(os.path.dirname(lock), os.path.basename(lock)[1:-len(".lock")])
            self.assertTrue(library in files, f"{lock}: beside no file")
            self.assertTrue(files[library].startswith(b"BSGIAB3\0"), f"{lock}: beside no library")
            if case.code != 0:
                self.assertIn(library, case.locked, f"{lock}: left by a failed command")

    def run_case(self, case):
        if case.setup:
            case.setup(self.path)
        before, locks_before = self.snapshot()
        if case.stdout_to:
            with open(case.stdout_to, "w") as sink:
                r = subprocess.run([GSLTOOL, *case.args], cwd=self.dir, env=self.env, text=True,
                                   stdout=sink, stderr=subprocess.PIPE, timeout=60)
        else:
            r = subprocess.run([GSLTOOL, *case.args], cwd=self.dir, env=dict(self.env, **case.env),
                               capture_output=True, text=True, timeout=60, errors="replace")
        self.assertEqual(r.returncode, case.code, r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), len(case.err), lines)
        for line, expected in zip(lines, case.err):
            if isinstance(expected, str):
                self.assertEqual(line, expected)
            else:
                self.assertRegex(line, expected)
        if isinstance(case.out, str):
            self.assertEqual(r.stdout, case.out)
        elif case.out is not None:
            self.assertRegex(r.stdout, case.out)

        after, locks_after = self.snapshot()
        self.check_lock_files(case, locks_before, locks_after, after)
        for name in sorted(set(before) | set(after) | set(case.changed)):
            expected = case.changed.get(name, before.get(name))
            if expected is None:
                self.assertNotIn(name, after, "a file left behind")
            elif callable(expected):
                self.assertIn(name, after)
                self.assertTrue(expected(after[name]), f"{name}: {after[name][:80]!r}")
            else:
                self.assertEqual(after.get(name), expected, name)

    def test_commands(self):
        on_windows = os.environ.get("KESTAV_GSLTOOL_IS_WINDOWS") == "1"
        for case in gsltool_cases.CASES:
            if case.posix_only and on_windows:
                continue
            with self.subTest(case.label):
                shutil.rmtree(self.dir)
                os.makedirs(self.path("tmp"))
                self.fill()
                self.run_case(case)


if __name__ == "__main__":
    GSLTOOL = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
