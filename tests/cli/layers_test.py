#!/usr/bin/env python3
"""The record of layers through gsltool, against a model of its own.

Usage: layers_test.py PATH_TO_GSLTOOL [PATH_TO_KESTAV_EXAMPLE] [TestClass ...]

Custom libraries A, B and C overlap each other and the originals of
velk.gsl. Every order of adding and removing two and three of them runs
through `gsltool merge --layers` and `gsltool split`; after each step
`gsltool layers --json` must show the stacks the model expects, velk.gsl
must hold the gobs the model expects byte for byte, and the same step with
--dry-run must have left every file as it was and made none. After the last
removal the originals are back.

KESTAV_LAYERS_ORDERS=pair runs the six orders of A and B only (the Windows
build, where every start of gsltool.exe costs a Wine process).
"""

import hashlib
import itertools
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

import gsltool_test
from gsl_bytes import container

EXAMPLE = None


def pattern(n, seed):
    return bytes((seed + i * 7 + (i >> 8)) & 0xFF for i in range(n))


def library_of(gobs):
    """A sound library of (name, block, length) in name order; length may
    differ from the block's size (dataSize)."""
    gobs = sorted(gobs)
    position = 32 * (len(gobs) + 1)
    entries, data = [], bytearray(8)
    for i, (name, block, length) in enumerate(gobs):
        entries.append((position, len(block), length, name))
        data += block
        if i + 1 < len(gobs):
            data += b"\0" * (-len(block) % 32)
        position += len(block) + (-len(block) % 32)
    return container(entries, data=bytes(data))


def gobs_of(data):
    """name -> (dataSize, dataLength, block) of a container's first entries."""
    count = struct.unpack_from("<I", data, 12)[0]
    gobs = {}
    for i in range(count):
        offset, size, length = struct.unpack_from("<III", data, 24 + 32 * i)
        name = data[24 + 32 * i + 12:24 + 32 * i + 32].split(b"\0")[0].decode()
        block = data[offset:offset + size].ljust(size, b"\0")
        gobs.setdefault(name, (size, length, block))
    return gobs


def block_json(gob):
    if gob is None:
        return None
    size, length, block = gob
    digest = hashlib.sha256(struct.pack("<II", size, length) + block).hexdigest()
    return {"size": size, "length": length, "sha256": digest}


# The originals; 1e0631.gob has a dataLength other than its size.
ORIGINALS = [(b"1e0630.gob", pattern(300, 1), 300), (b"1e0631.gob", pattern(90, 2), 60),
             (b"1e0632.gob", pattern(40, 3), 40), (b"1e0633.gob", pattern(64, 4), 64)]
CUSTOM = {
    "A.gsl": [("1e0631.gob", 50), ("1e0632.gob", 33), ("a00001.gob", 20), ("ab0001.gob", 41),
              ("abc001.gob", 17)],
    "B.gsl": [("1e0632.gob", 70), ("1e0633.gob", 12), ("ab0001.gob", 44), ("b00001.gob", 9),
              ("abc001.gob", 19), ("bc0001.gob", 26)],
    "C.gsl": [("1e0631.gob", 35), ("1e0633.gob", 61), ("bc0001.gob", 28), ("abc001.gob", 22),
              ("c00001.gob", 15)],
}


def custom_gobs(library):
    seed = {"A.gsl": 100, "B.gsl": 150, "C.gsl": 200}[library]
    return {name: (size, size, pattern(size, seed + i))
            for i, (name, size) in enumerate(CUSTOM[library])}


class Model:
    """The record and the library, as the record's rules say."""

    def __init__(self, library):
        self.library = dict(library)  # name -> gob
        self.stacks = {}              # name -> [(origin, layer, gob)]
        self.layers = []

    def add(self, file):
        self.layers.append(file)
        for name, gob in sorted(custom_gobs(file).items()):
            stack = self.stacks.setdefault(name, [("before records", None, self.library.get(name))])
            stack.append(("layer", file, gob))
            self.library[name] = gob

    def remove(self, file):
        self.layers.remove(file)
        for name, stack in list(self.stacks.items()):
            at = next((i for i, v in enumerate(stack) if v[1] == file), None)
            if at is None:
                continue
            if at == len(stack) - 1:
                beneath = stack[at - 1][2]
                if beneath is None:
                    self.library.pop(name, None)
                else:
                    self.library[name] = beneath
            del stack[at]
            if len(stack) == 1:
                del self.stacks[name]

    def expected_layers(self):
        gobs = []
        for name in sorted(self.stacks):
            gobs.append({"name": name,
                         "library": block_json(self.library.get(name)),
                         "matches": True,
                         "versions": [{"origin": origin, "layer": layer, "block": block_json(gob)}
                                      for origin, layer, gob in self.stacks[name]]})
        return {"layers": self.layers, "gobs": gobs}


def orders(libraries):
    """Every order of adding and removing each library once, its Add first."""
    steps = [(op, lib) for lib in libraries for op in ("add", "remove")]
    seen = set()
    for perm in itertools.permutations(steps):
        if perm in seen:
            continue
        seen.add(perm)
        if all(perm.index(("add", lib)) < perm.index(("remove", lib)) for lib in libraries):
            yield perm


class LayersTest(gsltool_test.GsltoolTest):
    # Memory-backed where the machine has it: every step syncs what it
    # writes, and the orders are many.
    TEMP_ROOT = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None

    def run_ok(self, *args):
        """Runs a command that must succeed; its warnings are the caller's to check."""
        r = self.run_tool(*args)
        self.assertEqual(r.returncode, 0, f"gsltool {' '.join(args)}: {r.stderr}")
        return r

    def snapshot(self):
        """Every name under the folder (lock files included) and its bytes."""
        files = {}
        for root, dirs, names in os.walk(self.dir):
            dirs[:] = [d for d in dirs if root != self.dir or d != "tmp"]
            for name in names + dirs:
                path = os.path.join(root, name)
                if os.path.isdir(path):
                    files[os.path.relpath(path, self.dir)] = None
                    continue
                with open(path, "rb") as f:
                    files[os.path.relpath(path, self.dir)] = f.read()
        return files

    def layers_json(self):
        doc = json.loads(self.ok("layers", "--json", "velk.gsl"))
        for gob in doc["gobs"]:
            for v in gob["versions"]:
                del v["kept"], v["taken_out"]
        return {"layers": doc["layers"], "gobs": doc["gobs"]}


class OrdersTest(LayersTest):
    """Every order of two and three libraries against the model."""

    def fill(self):
        originals = {n.decode(): (len(b), ln, b) for n, b, ln in ORIGINALS}
        self.write("velk.gsl", library_of(ORIGINALS))
        for lib in CUSTOM:
            self.write(lib, library_of([(n.encode(), g[2], g[1])
                                        for n, g in custom_gobs(lib).items()]))
        for name in os.listdir(self.dir):
            if name.startswith(".") or name.endswith(".kestav"):
                p = self.path(name)
                shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)
        return originals

    def run_order(self, order, dry_runs):
        originals = self.fill()
        model = Model(originals)
        for step, (op, lib) in enumerate(order):
            where = f"{' '.join(o + ' ' + l for o, l in order)}: step {step + 1}"
            verb = "merge" if op == "add" else "split"
            args = [verb, lib, "velk.gsl"] + (["--layers"] if op == "add" else [])
            if dry_runs:
                before = self.snapshot()
                self.ok(*args, "--dry-run")
                self.assertEqual(self.snapshot(), before, f"{where}: the dry run changed a file")
            self.ok(*args)
            model.add(lib) if op == "add" else model.remove(lib)
            self.assertEqual(self.layers_json(), model.expected_layers(), where)
            self.assertEqual(gobs_of(self.read("velk.gsl")), model.library, where)
        self.assertEqual(gobs_of(self.read("velk.gsl")), originals)

    def test_every_order(self):
        libraries = sorted(CUSTOM)
        sets = [list(p) for p in itertools.combinations(libraries, 2)] + [libraries]
        if os.environ.get("KESTAV_LAYERS_ORDERS") == "pair":
            sets = sets[:1]
        count = 0
        for libs in sets:
            for order in orders(libs):
                with self.subTest(order=order):
                    # Dry runs on the orders of two: they show at every kind of step.
                    self.run_order(order, dry_runs=len(libs) == 2)
                count += 1
        print(f"{count} orders", file=sys.stderr)


class ReportsTest(LayersTest):
    """What gsltool says: replaced gobs, the dry run, a gob changed since."""

    def setUp(self):
        super().setUp()
        self.write("velk.gsl", library_of(ORIGINALS))
        self.write("A.gsl", library_of([(n.encode(), g[2], g[1])
                                        for n, g in custom_gobs("A.gsl").items()]))

    def test_merge_names_what_it_replaced_and_split_what_it_put_back(self):
        out = self.ok("merge", "--layers", "A.gsl", "velk.gsl")
        self.assertEqual(out.splitlines(), [
            "5 gobs merged into velk.gsl (2 replaced, 3 added)",
            "  1e0631.gob: the earlier gob is kept and comes back when A.gsl is removed",
            "  1e0632.gob: the earlier gob is kept and comes back when A.gsl is removed"])
        out = self.ok("split", "A.gsl", "velk.gsl")
        self.assertEqual(out.splitlines(), [
            "5 gobs of A.gsl split from velk.gsl (3 removed, 2 put back, 0 left as they are, "
            "0 not present)",
            "  1e0631.gob: put back the earlier gob",
            "  1e0632.gob: put back the earlier gob"])

    def test_a_dry_run_says_what_would_happen(self):
        out = self.ok("merge", "--dry-run", "A.gsl", "velk.gsl")
        self.assertIn("merge would put 5 gobs of A.gsl into velk.gsl (2 replaced, 3 added)", out)
        self.assertIn("  replace  1e0631.gob\n", out)
        self.assertIn("keeps no record of layers", out)
        self.assertFalse(os.path.exists(self.path("velk.gsl.kestav")))
        self.assertFalse(os.path.exists(self.path(".velk.gsl.lock")))
        self.ok("merge", "--layers", "A.gsl", "velk.gsl")
        out = self.ok("split", "-n", "A.gsl", "velk.gsl")
        self.assertIn("  put back 1e0631.gob: put back the earlier gob\n", out)
        self.assertIn("  remove   a00001.gob\n", out)

    @unittest.skipUnless(shutil.which("strace") and os.name == "posix" and
                         os.environ.get("KESTAV_GSLTOOL_IS_WINDOWS") != "1",
                         "needs strace and a Linux gsltool")
    def test_each_library_is_opened_once(self):
        # A recorded merge and split and their dry runs open the custom
        # library and velk.gsl once each; a run that changes velk.gsl then
        # reads the new one, another file, for the record's fingerprint. A
        # merge or split without a record reads each library, under the
        # target's lock, through the handle of its look.
        trace = self.path("opens.trace")
        if subprocess.run(["strace", "-o", trace, "true"], capture_output=True).returncode != 0:
            self.skipTest("strace cannot trace here")

        # LeakSanitizer cannot run under a tracer.
        env = dict(self.env, ASAN_OPTIONS=self.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")

        def opens(*args):
            subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace,
                            gsltool_test.GSLTOOL, *args], cwd=self.dir, env=env, check=True,
                           capture_output=True, timeout=60)
            with open(trace) as f:
                lines = [line for line in f if "ENOENT" not in line]
            os.remove(trace)
            return [sum(f'"{name}"' in line for line in lines)
                    for name in ("A.gsl", "velk.gsl", "plain.gsl")]

        shutil.copy(self.path("velk.gsl"), self.path("plain.gsl"))
        cases = [
            (("merge", "--dry-run", "A.gsl", "velk.gsl"), [1, 1, 0]),
            (("merge", "--layers", "A.gsl", "velk.gsl"), [1, 2, 0]),
            (("merge", "--dry-run", "A.gsl", "velk.gsl"), [1, 1, 0]),
            (("split", "--dry-run", "A.gsl", "velk.gsl"), [1, 1, 0]),
            (("split", "A.gsl", "velk.gsl"), [1, 2, 0]),
            (("merge", "A.gsl", "plain.gsl"), [1, 0, 1]),
            (("split", "A.gsl", "plain.gsl"), [1, 0, 1]),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                self.assertEqual(opens(*args), want)

    def test_a_gob_changed_by_another_program_is_left_and_named(self):
        self.ok("merge", "--layers", "A.gsl", "velk.gsl")
        # Another program's gob 1e0631.gob, put in without the record.
        self.write("other.gob", library_of([(b"1e0631.gob", pattern(8, 77), 8)]))
        self.ok("remove", "1e0631.gob", "velk.gsl")
        self.ok("add", "other.gob", "velk.gsl")
        layers = json.loads(self.ok("layers", "--json", "velk.gsl"))
        changed = [g["name"] for g in layers["gobs"] if not g["matches"]]
        self.assertEqual(changed, ["1e0631.gob"])
        r = self.run_ok("split", "A.gsl", "velk.gsl")
        self.assertEqual(r.stderr.splitlines(), [
            "gsltool: split: velk.gsl: warning: 1e0631.gob: left as it is: another program "
            "changed it since A.gsl put it in"])
        self.assertEqual(gobs_of(self.read("velk.gsl"))["1e0631.gob"][2], pattern(8, 77))
        self.assertIn("changed by another program", self.ok("layers", "velk.gsl"))

    def test_a_clean_copy_seeds_the_bases(self):
        # A.gsl went in before the record was kept; a clean copy is at hand.
        self.write("clean.gsl", self.read("velk.gsl"))
        self.ok("merge", "A.gsl", "velk.gsl")
        self.ok("layers", "--base", "clean.gsl", "velk.gsl")
        doc = json.loads(self.ok("layers", "--json", "velk.gsl"))
        bases = {g["name"]: g["versions"][0]["origin"] for g in doc["gobs"]}
        self.assertEqual(set(bases.values()), {"original"})
        self.ok("merge", "A.gsl", "velk.gsl")  # through the record now, without a warning
        self.ok("split", "A.gsl", "velk.gsl")
        self.assertEqual(gobs_of(self.read("velk.gsl")), gobs_of(self.read("clean.gsl")))

    def test_layers_of_a_library_without_a_record(self):
        before = self.snapshot()
        out = self.ok("layers", "velk.gsl")
        self.assertEqual(out, "velk.gsl keeps no record of layers (merge --layers starts one)\n")
        self.assertEqual(self.snapshot(), before)  # no record, not even a lock file, is made


class StockCopiesTest(LayersTest):
    """Mods that carry unchanged stock gobs, through gsltool: nothing the
    library held before a recorded merge is taken out by a split."""

    def setUp(self):
        super().setUp()
        self.originals = [(n, b, ln) for n, b, ln in ORIGINALS]
        self.write("velk.gsl", library_of(self.originals))
        self.stock = gobs_of(self.read("velk.gsl"))
        # 1e0630.gob exactly as stock, 1e0631.gob changed, one gob new.
        self.write("airfield.gsl", library_of([ORIGINALS[0], (b"1e0631.gob", pattern(44, 9), 44),
                                               (b"200000.gob", pattern(20, 5), 20)]))

    def test_a_stock_copy_stays_and_the_figures_add_up(self):
        out = self.ok("merge", "--layers", "airfield.gsl", "velk.gsl")
        self.assertEqual(out.splitlines()[0],
                         "3 gobs merged into velk.gsl (1 replaced, 1 added, 1 already in place)")
        dry = self.ok("split", "--dry-run", "airfield.gsl", "velk.gsl")
        out = self.ok("split", "airfield.gsl", "velk.gsl")
        head = ("3 gobs of airfield.gsl split from velk.gsl (1 removed, 1 put back, "
                "1 left as they are, 0 not present)")
        self.assertEqual(out.splitlines()[0], head)
        self.assertIn("(1 removed, 1 put back, 1 left as they are, 0 not present); nothing was "
                      "changed", dry)
        self.assertIn("1e0630.gob: left as it is: it was there, with the same bytes, before "
                      "airfield.gsl was added", out)
        self.assertEqual(gobs_of(self.read("velk.gsl")), self.stock)

    def test_a_mod_never_added_names_what_it_leaves_and_the_way_out(self):
        self.write("other.gsl", library_of([(b"1e0633.gob", pattern(9, 7), 9)]))
        self.ok("merge", "--layers", "other.gsl", "velk.gsl")
        r = self.run_ok("split", "airfield.gsl", "velk.gsl")
        self.assertEqual(r.stdout.splitlines()[0],
                         "3 gobs of airfield.gsl split from velk.gsl (0 removed, 0 put back, "
                         "2 left as they are, 1 not present)")
        self.assertEqual(r.stderr.splitlines(), [
            "gsltool: split: velk.gsl: warning: 1e0630.gob: left as it is: the record has never "
            "seen it: it was there before records began, or another program put it in",
            "gsltool: split: velk.gsl: warning: 1e0631.gob: left as it is: the record has never "
            "seen it: it was there before records began, or another program put it in",
            "gsltool: split: velk.gsl: to take out every gob that airfield.gsl names anyway: "
            "gsltool split --plain airfield.gsl velk.gsl"])
        self.ok("split", "other.gsl", "velk.gsl")
        self.assertEqual(gobs_of(self.read("velk.gsl")), self.stock)

    def test_the_backup_comes_back_with_its_record(self):
        for how in ("by hand", "undo"):
            with self.subTest(how):
                self.write("velk.gsl", library_of(self.originals))
                shutil.rmtree(self.path("velk.gsl.kestav"), ignore_errors=True)
                self.ok("merge", "--backup", "--layers", "airfield.gsl", "velk.gsl")
                self.ok("split", "--backup", "airfield.gsl", "velk.gsl")
                if how == "by hand":
                    self.write("velk.gsl", self.read("velk.gsl.bak"))
                else:
                    before = self.snapshot()
                    out = self.ok("undo", "--dry-run", "velk.gsl")
                    self.assertEqual(self.snapshot(), before)
                    self.assertIn("undo would put velk.gsl.bak back over velk.gsl: 2 gobs change, "
                                  "and its record of layers comes back", out)
                    self.ok("undo", "velk.gsl")
                self.assertNotEqual(gobs_of(self.read("velk.gsl")), self.stock)
                self.run_ok("split", "airfield.gsl", "velk.gsl")
                self.assertEqual(gobs_of(self.read("velk.gsl")), self.stock)

    def test_an_interrupted_operation_is_noticed_once(self):
        self.ok("merge", "--layers", "airfield.gsl", "velk.gsl")
        # The record as an Add left it when it was stopped before the library
        # was replaced: pending, with the library still as it was before.
        path = self.path("velk.gsl.kestav/record.json")
        with open(path) as f:
            doc = json.load(f)
        self.ok("split", "airfield.gsl", "velk.gsl")
        doc["pending"] = {"operation": "add", "library": "airfield.gsl", "layers_before": [],
                          "gobs": [{"name": "200000.gob", "before": None,
                                    "after": {"size": 20, "length": 20, "sha256": "00" * 32},
                                    "stack_before": None}]}
        with open(path, "w") as f:
            json.dump(doc, f)
        r = self.run_ok("split", "airfield.gsl", "velk.gsl")
        notices = [line for line in r.stderr.splitlines() if "interrupted" in line]
        self.assertEqual(notices, ["gsltool: split: velk.gsl: an interrupted add of airfield.gsl "
                                   "was undone"])
        self.assertNotIn("has changed since", r.stderr)
        self.assertEqual(gobs_of(self.read("velk.gsl")), self.stock)


class UpdateTest(LayersTest):
    """The simulator's update puts a fresh velk.gsl in place, whose stock
    differs from the old in some gobs: --reapply puts the mods back on top,
    and removing them then gives back the new stock."""

    def test_reapply_puts_the_mods_back_on_the_new_stock(self):
        self.write("velk.gsl", library_of(ORIGINALS))
        for lib in ("A.gsl", "B.gsl"):
            self.write(lib, library_of([(n.encode(), g[2], g[1]) for n, g in custom_gobs(lib).items()]))
            self.ok("merge", "--layers", lib, "velk.gsl")
        new_stock = [(b"1e0630.gob", pattern(300, 1), 300), (b"1e0631.gob", pattern(77, 9), 77),
                     (b"1e0633.gob", pattern(64, 4), 64), (b"1f0700.gob", pattern(12, 5), 12)]
        self.write("velk.gsl", library_of(new_stock))
        updated = gobs_of(self.read("velk.gsl"))
        r = self.run_ok("layers", "velk.gsl")
        self.assertIn("velk.gsl was replaced (by an update or a file check?): 2 custom libraries "
                      "are no longer in it; gsltool layers --reapply velk.gsl adds them again", r.stderr)
        before = self.snapshot()
        out = self.run_ok("layers", "--reapply", "--dry-run", "velk.gsl").stdout
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(out.splitlines(), [
            "reapply would add 2 custom libraries to velk.gsl again, in their recorded order; "
            "nothing was changed", "  add      A.gsl", "  add      B.gsl"])
        self.run_ok("layers", "--reapply", "velk.gsl")
        held = gobs_of(self.read("velk.gsl"))
        self.assertEqual(held["abc001.gob"], custom_gobs("B.gsl")["abc001.gob"])  # B on top
        self.assertEqual(held["a00001.gob"], custom_gobs("A.gsl")["a00001.gob"])
        self.assertNotIn("replaced", self.run_ok("layers", "velk.gsl").stderr)
        self.ok("split", "A.gsl", "velk.gsl")
        self.ok("split", "B.gsl", "velk.gsl")
        self.assertEqual(gobs_of(self.read("velk.gsl")), updated)


class RepackTest(LayersTest):
    """A library another tool wrote off the 32-byte grid."""

    def test_repack_then_merge_and_split(self):
        gobs = [(b"1e0630.gob", pattern(50, 1)), (b"1e0631.gob", pattern(70, 2))]
        # Packed one after another, the later name first.
        first = 24 + 32 * 2 + 8
        entries = [(first + 70, 50, 50, gobs[0][0]), (first, 70, 70, gobs[1][0])]
        self.write("velk.gsl", container(entries, data=b"\0" * 8 + gobs[1][1] + gobs[0][1]))
        before = gobs_of(self.read("velk.gsl"))
        # Taking 1e0631.gob out would drop 96 bytes and cut 1e0630.gob's block.
        self.write("a.gsl", library_of([(b"1e0631.gob", pattern(44, 9), 44)]))
        r = self.run_tool("merge", "--layers", "a.gsl", "velk.gsl")
        self.assertEqual(r.returncode, 1)
        self.assertIn("gsltool repack velk.gsl rewrites it in the form Kestav writes", r.stderr)
        self.assertNotIn("already present", r.stderr)
        out = self.ok("repack", "velk.gsl")
        self.assertTrue(out.startswith("repacked velk.gsl: 2 gobs in name order"), out)
        self.assertEqual(gobs_of(self.read("velk.gsl")), before)
        self.assertIn("ok", self.ok("check", "velk.gsl"))
        self.ok("merge", "--layers", "a.gsl", "velk.gsl")
        self.ok("split", "a.gsl", "velk.gsl")
        self.assertEqual(gobs_of(self.read("velk.gsl")), before)

    def test_repack_refuses_where_a_gob_would_change(self):
        cases = {
            "dataLength above dataSize": [(64, 10, 20, b"1e0630.gob")],
            "overlap": [(64, 40, 40, b"1e0630.gob"), (80, 40, 40, b"1e0631.gob")],
            "listed twice": [(96, 4, 4, b"1e0630.gob"), (128, 4, 4, b"1e0630.gob")],
            "runs past the end": [(64, 400, 400, b"1e0630.gob")],
        }
        for what, entries in cases.items():
            with self.subTest(what):
                data = container(entries, length=160)
                self.write("odd.gsl", data)
                r = self.run_tool("repack", "odd.gsl")
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn("cannot repack it without changing gob 1e063", r.stderr)
                self.assertEqual(self.read("odd.gsl"), data)


class ExampleTest(LayersTest):
    """The example folder: Add of airfield.gsl, then Remove."""

    def test_airfield_comes_out_exactly(self):
        if not EXAMPLE:
            self.skipTest("no kestav_example given")
        folder = self.path("example")
        subprocess.run([EXAMPLE, folder], check=True, capture_output=True, env=self.env)
        velk = os.path.join(folder, "velk.gsl")
        with open(velk, "rb") as f:
            before = gobs_of(f.read())
        out = self.ok("merge", "--layers", os.path.join(folder, "airfield.gsl"), velk)
        self.assertIn("1e0631.gob: the earlier gob is kept and comes back when airfield.gsl is "
                      "removed", out)
        self.ok("split", os.path.join(folder, "airfield.gsl"), velk)
        with open(velk, "rb") as f:
            self.assertEqual(gobs_of(f.read()), before)


if __name__ == "__main__":
    gsltool_test.GSLTOOL = os.path.abspath(sys.argv[1])
    rest = sys.argv[2:]
    if rest and os.path.isfile(rest[0]):
        EXAMPLE = rest.pop(0)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
