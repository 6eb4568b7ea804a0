"""The slips a user makes at the command line, as a table of real gsltool
commands: exit status, standard error, standard output, and what becomes of
every file of a small scenery folder.

Each case starts from the same folder (FIXTURE). A file that a case does not
name in `changed` must keep its bytes; `changed` gives a file's new bytes,
None for a file that must not exist, or a test of its bytes. A lock file
(.NAME.lock) may appear only beside a library, and after a failure only
beside one the case names in `locked`: a command refused for its arguments
leaves the folder exactly as it was.
"""

import os
import re

from gsl_bytes import MAST, container, entry_names, gob, library, object_count, record

A, B = (b"00000a.gob", MAST), (b"00000b.gob", record(b"hut"))
C, D, E = (b"00000c.gob", record(b"tower")), (b"00000d.gob", MAST), (b"00000e.gob", MAST)
HEAD = "V1.0,N35 30.0000,E139 15.0000\r\n"


def objects(count):
    return "".join(f"o{i},100.0,200.0,0\r\n" for i in range(count))


FIXTURE = {
    "velk.gsl": library([A, B]),
    "a.gob": gob(*A),
    "c.gob": gob(*C),
    "mygobs.gsl": library([C, D, E]),
    "airfield.lay": HEAD + "mast,0.0,0.0,-45.0\r\nhut,100.0,50.0,90.0\r\n",
    "hello.lay": "hello world\n",
    "many.lay": HEAD + objects(600),
    "blank.lay": HEAD + "mast,0,0,0\r\n\r\nhut,1,2,3\r\n",
    "abc.lay": HEAD + "hangar,abc,0,0\r\n",
    "n95.lay": "V1.0,N95 30.0000,E139 15.0000\r\nmast,0,0,0\r\n",
    "binary.lay": "V1.0,N35 30.0000,E139 15.0000\r\nma\0st,0,0,0\r\n",
    "text.gsl": "0" * 40,  # its "entryCount" reads as 808464432
    "empty.gsl": b"",
    "malformed.gsl": container([], length=812, count=4000),
    "pick.txt": "00000b.gob\r\n00000a.gob\r\n",
    "missing.txt": "00000a.gob\n1e0999.gob\n00000b.gob\n1e0998.gob\n",
    "some.txt": "00000b.gob\n1e0999.gob\n",
    "twice.txt": "00000a.gob\n00000a.gob\n",
    "none.txt": "hello\n",
    "upper.txt": "1E0630.gob\n",
    "out.gsl": b"precious",
    "airfield.gsl": library([(b"1e0630.gob", MAST)]),
    "bom.txt": b"\xef\xbb\xbf00000a.gob\r\nplaceholder\r\n00000b.gob\r\n",
}
DIRECTORIES = ["dir.gsl"]

NOT_A_GOB = "holds 3 gobs; not a gob file"
EXISTS = "exists; not replaced (use -f to replace it)"
LONG = "x" * 5000


def warning(verb, where, text):
    return f"gsltool: {verb}: {where}: warning: {text}"


class Case:
    """One command. err: the lines of standard error, each a string or a
    compiled pattern; out: standard output (None: not looked at)."""

    def __init__(self, label, args, code=0, err=(), out="", changed=None, stdout_to=None,
                 setup=None, posix_only=False, env=None, locked=()):
        self.label, self.args, self.code = label, list(args), code
        self.err, self.out, self.changed = list(err), out, changed or {}
        self.locked = set(locked)  # libraries a failed command locked before it failed
        self.stdout_to, self.setup = stdout_to, setup
        self.env = env or {}  # variables set for this command
        # A reason only POSIX gives (Windows has no ENAMETOOLONG for a name,
        # and Wine reports a full stdout now and then as EIO).
        self.posix_only = posix_only


def names(*expected):
    return lambda data: entry_names(data) == list(expected)


def holds_objects(count):
    return lambda data: object_count(data) == count


def read_only(name):
    return lambda path_of: os.chmod(path_of(name), 0o444)


CASES = [
    # Outputs never replace a file without -f, and never an input.
    Case("get, library and output swapped", ["get", "00000a.gob", "a.gob", "velk.gsl"], 1,
         [f"gsltool: get: velk.gsl: {EXISTS}"]),
    Case("empty over a library", ["empty", "1e0999.gob", "velk.gsl"], 1,
         [f"gsltool: empty: velk.gsl: {EXISTS}"]),
    Case("lay2gob over a library", ["lay2gob", "airfield.lay", "velk.gsl"], 1,
         [f"gsltool: lay2gob: velk.gsl: {EXISTS}"]),
    Case("merge-gobs with the output last", ["merge-gobs", "a.gob", "c.gob", "both.gob"], 1,
         [f"gsltool: merge-gobs: a.gob: {EXISTS}"]),
    Case("an output that is an input, even with -f",
         ["merge-gobs", "-f", "a.gob", "a.gob", "c.gob"], 1,
         ["gsltool: merge-gobs: a.gob: is also an input; not replaced"]),
    Case("extract-layout over a file", ["extract-layout", "00000a.gob", "velk.gsl", "abc.lay"], 1,
         [f"gsltool: extract-layout: abc.lay: {EXISTS}"]),
    Case("-f replaces", ["get", "-f", "00000b.gob", "velk.gsl", "a.gob"],
         changed={"a.gob": gob(*B)}),
    Case("-f after the arguments", ["empty", "00000z.gob", "out.gsl", "--force"],
         changed={"out.gsl": names(b"00000z.gob")}),
    Case("-f on a read-only output", ["get", "-f", "00000b.gob", "velk.gsl", "a.gob"], 1,
         ["gsltool: get: a.gob: cannot write: file is read-only"], setup=read_only("a.gob")),
    Case("a new output", ["gob2lay", "a.gob", "new.lay"],
         changed={"new.lay": b"V1.0,N35 30.0000,E139 15.0000\r\nmast,0.0,0.0,-45.0\r\n"}),
    # Arguments are looked at for their kind before anything is written.
    Case("add of a library", ["add", "mygobs.gsl", "velk.gsl"], 1,
         [f"gsltool: add: mygobs.gsl: {NOT_A_GOB} (use merge)"]),
    Case("add, swapped", ["add", "velk.gsl", "a.gob"], 1,
         ["gsltool: add: velk.gsl: holds 2 gobs; not a gob file (use merge)"]),
    Case("gob2lay of a library", ["gob2lay", "mygobs.gsl", "new.lay"], 1,
         [f"gsltool: gob2lay: mygobs.gsl: {NOT_A_GOB} (use extract-layout for a gob of a "
          "library)"]),
    Case("merge-gobs of a library", ["merge-gobs", "new.gob", "a.gob", "mygobs.gsl"], 1,
         [f"gsltool: merge-gobs: mygobs.gsl: {NOT_A_GOB} (use get to take one gob out of a "
          "library)"]),
    Case("show of a library", ["show", "mygobs.gsl"], 1,
         [f"gsltool: show: mygobs.gsl: {NOT_A_GOB} (name the gob to show)"]),
    Case("a layout that is a container", ["lay2gob", "a.gob", "new.gob"], 1,
         ["gsltool: lay2gob: a.gob: a container, not a layout"]),
    Case("a layout with a NUL byte", ["insert-layout", "velk.gsl", "binary.lay"], 1,
         ["gsltool: insert-layout: binary.lay: binary data (a NUL byte at offset 33), "
          "not a layout"]),
    Case("a gob list that is a container", ["split-list", "a.gob", "velk.gsl"], 1,
         ["gsltool: split-list: a.gob: a container, not a gob list"]),
    Case("a library that is text", ["remove", "00000a.gob", "text.gsl"], 1,
         ["gsltool: remove: text.gsl: not a library: directory runs past the end of the file "
          "(entryCount 808464432, file 40 bytes)"]),
    # merge and split fail with the reason when the source is no library.
    Case("merge of a missing source", ["merge", "nothere.gsl", "velk.gsl"], 1,
         ["gsltool: merge: nothere.gsl: cannot open: No such file or directory"]),
    Case("merge of a directory", ["merge", "dir.gsl", "velk.gsl"], 1,
         ["gsltool: merge: dir.gsl: cannot open: Is a directory"]),
    Case("merge of an empty file", ["merge", "empty.gsl", "velk.gsl"], 1,
         ["gsltool: merge: empty.gsl: not a library: header runs past the end of the file "
          "(file 0 bytes)"]),
    Case("split of a malformed source", ["split", "malformed.gsl", "velk.gsl"], 1,
         ["gsltool: split: malformed.gsl: not a library: directory runs past the end of the "
          "file (entryCount 4000, file 812 bytes)"]),
    Case("split of a text file", ["split", "text.gsl", "velk.gsl"], 1,
         ["gsltool: split: text.gsl: not a library: directory runs past the end of the file "
          "(entryCount 808464432, file 40 bytes)"]),
    Case("merge into a missing target", ["merge", "mygobs.gsl", "nothere.gsl"], 1,
         ["gsltool: merge: nothere.gsl: cannot open: No such file or directory; start a "
          "library with `gsltool new nothere.gsl`"]),
    # Every write to standard output is checked.
    Case("list to a full disk", ["list", "velk.gsl"], 1,
         ["gsltool: write error: No space left on device"], out=None, stdout_to="/dev/full"),
    Case("list --json to a full disk", ["list", "--json", "velk.gsl"], 1,
         ["gsltool: write error: No space left on device"], out=None, stdout_to="/dev/full"),
    Case("show to a full disk", ["show", "a.gob"], 1,
         ["gsltool: write error: No space left on device"], out=None, stdout_to="/dev/full"),
    Case("check to a full disk", ["check", "velk.gsl"], 1,
         ["gsltool: write error: No space left on device"], out=None, stdout_to="/dev/full"),
    Case("the report of a merge to a full disk", ["merge", "mygobs.gsl", "velk.gsl"], 1,
         ["gsltool: write error: No space left on device"], out=None, stdout_to="/dev/full",
         changed={"velk.gsl": names(b"00000a.gob", b"00000b.gob", b"00000c.gob", b"00000d.gob",
                                    b"00000e.gob")}, locked=["velk.gsl"]),
    Case("help to a full disk", ["--help"], 1,
         ["gsltool: write error: No space left on device"], out=None, stdout_to="/dev/full",
         posix_only=True),
    # Layouts: what the reading rules take silently is said, with the line.
    Case("a layout without a reference point", ["lay2gob", "hello.lay", "new.gob"], 0,
         [warning("lay2gob", "hello.lay:1", "the reference point does not parse (latitude "
                  "'world' is not N or S followed by degrees; no latitude minutes; no longitude; "
                  "no longitude minutes); read as 0, 0"),
          warning("lay2gob", "hello.lay", "the layout holds no objects"),
          "gsltool: lay2gob: hello.lay: 000000.gob"],
         changed={"new.gob": gob(b"000000.gob", b"")}),
    Case("--strict writes nothing", ["lay2gob", "--strict", "hello.lay", "new.gob"], 1,
         [re.compile(r"gsltool: lay2gob: hello.lay:1: the reference point does not parse"),
          "gsltool: lay2gob: hello.lay: the layout holds no objects"]),
    Case("600 objects", ["lay2gob", "many.lay", "new.gob"], 0,
         [warning("lay2gob", "many.lay:502", "a layout holds at most 500 objects; this one "
                  "and the 99 after it are dropped"),
          "gsltool: lay2gob: many.lay: 1e0630.gob"],
         changed={"new.gob": holds_objects(500)}),
    Case("a blank line before more objects", ["lay2mis", "blank.lay", "new.mis", "T"], 0,
         [warning("lay2mis", "blank.lay:3", "a blank line ends the objects; the line after it "
                  "is not read")],
         changed={"new.mis": lambda data: b"[unit.1]" in data and b"[unit.2]" not in data}),
    Case("a field that is no number", ["insert-layout", "velk.gsl", "abc.lay"], 0,
         [warning("insert-layout", "abc.lay:2", "east offset 'abc' is not a number; read as 0"),
          "gsltool: insert-layout: abc.lay: 1e0630.gob"],
         changed={"velk.gsl": names(b"00000a.gob", b"00000b.gob", b"1e0630.gob")}),
    Case("a latitude beyond the pole", ["lays2gob", "n95.lay", "airfield.lay", "new.gob"], 0,
         [warning("lays2gob", "n95.lay:1", "reference latitude 95.5 is outside -90 to 90"),
          warning("lays2gob", "n95.lay:2", "latitude 95.5 is outside -90 to 90"),
          "gsltool: lays2gob: n95.lay and airfield.lay: 50e630.gob"],
         changed={"new.gob": holds_objects(3)}),
    Case("merge-layouts, strict", ["merge-layouts", "--strict", "airfield.lay", "abc.lay",
                                   "new.lay"], 1,
         ["gsltool: merge-layouts: abc.lay:2: east offset 'abc' is not a number; read as 0"]),
    Case("check of layouts and gob lists",
         ["check", "airfield.lay", "abc.lay", "binary.lay", "pick.txt", "some.txt", "twice.txt",
          "none.txt", "upper.txt"], 1,
         ["gsltool: check: abc.lay:2: east offset 'abc' is not a number; read as 0",
          "gsltool: check: binary.lay: binary data (a NUL byte at offset 33), not a layout",
          "gsltool: check: twice.txt:2: '00000a.gob' is named again (first on line "
          "1); extract-list fails on a repeated name",
          "gsltool: check: none.txt:1: 'hello' is 5 characters long, not a gob name of 10; "
          "skipped",
          "gsltool: check: none.txt: the list names no gob",
          "gsltool: check: upper.txt:1: '1E0630.gob' is not six lowercase hexadecimal digits "
          "and .gob; it matches only a gob of exactly this name"],
         out="airfield.lay: ok, layout of 2 objects\npick.txt: ok, gob list of 2 names\n"
             "some.txt: ok, gob list of 2 names\n"),
    # Gob lists: a failed extract-list leaves nothing; split-list says what it did.
    Case("extract-list names every missing gob",
         ["extract-list", "missing.txt", "velk.gsl", "new.gsl"], 1,
         ["gsltool: extract-list: velk.gsl: gob 1e0999.gob not in velk.gsl",
          "gsltool: extract-list: velk.gsl: gob 1e0998.gob not in velk.gsl"]),
    Case("a failed extract-list keeps the old output",
         ["extract-list", "-f", "missing.txt", "velk.gsl", "out.gsl"], 1,
         [re.compile("gsltool: extract-list: velk.gsl: gob 1e099[89].gob not in velk.gsl")] * 2),
    Case("extract-list of a repeated name", ["extract-list", "twice.txt", "velk.gsl", "new.gsl"],
         1, ["gsltool: extract-list: twice.txt: names 00000a.gob more than once"]),
    Case("extract-list", ["extract-list", "-f", "pick.txt", "velk.gsl", "out.gsl"],
         changed={"out.gsl": names(b"00000a.gob", b"00000b.gob")}),
    Case("split-list reports", ["split-list", "some.txt", "velk.gsl"],
         out="2 gobs split from velk.gsl (1 removed, 1 not present: 1e0999.gob)\n",
         changed={"velk.gsl": names(b"00000a.gob")}),
    Case("split-list of a list without names", ["split-list", "none.txt", "velk.gsl"], 1,
         [warning("split-list", "none.txt:1", "'hello' is 5 characters long, not a gob name of "
                  "10; skipped"),
          "gsltool: split-list: none.txt: the list names no gob"]),
    # Command-line hygiene.
    Case("an unknown option", ["list", "--bogus", "velk.gsl"], 2,
         ["gsltool: list: unknown option '--bogus' (see gsltool list --help)"]),
    Case("an unknown option before the verb", ["--bogus", "merge", "mygobs.gsl", "velk.gsl"], 2,
         [re.compile(r"gsltool: (merge: )?unknown option '--bogus' \(see gsltool")]),
    Case("an option of another verb", ["list", "-f", "velk.gsl"], 2,
         ["gsltool: list: unknown option '-f' (see gsltool list --help)"]),
    Case("an empty name", ["empty", "", "new.gob"], 2,
         ["gsltool: empty: NAME: the gob name is empty (see gsltool empty --help)"]),
    Case("an empty name to remove", ["remove", "", "velk.gsl"], 2,
         ["gsltool: remove: NAME: the gob name is empty (see gsltool remove --help)"]),
    Case("a long name is shortened", ["get", LONG, "velk.gsl", "new.gob"], 1,
         [re.compile("^gsltool: get: velk.gsl: gob x{30,40}\u2026x{30,40} not in velk.gsl$")]),
    Case("a long name for empty", ["empty", LONG, "new.gob"], 1,
         [re.compile("^gsltool: empty: new.gob: gob name 'x{30,40}\u2026x{30,40}' is longer "
                     "than 19 bytes$")]),
    Case("a long path is shortened", ["list", LONG + ".gsl"], 1,
         [re.compile("^gsltool: list: x{30,40}\u2026x{30,40}.gsl: cannot open: File name too "
                     "long$")], posix_only=True),
    # --backup keeps the library as it was.
    Case("merge --backup", ["merge", "--backup", "mygobs.gsl", "velk.gsl"],
         out="3 gobs merged into velk.gsl (0 replaced, 3 added)\n"
             "previous velk.gsl kept as velk.gsl.bak\n",
         changed={"velk.gsl": names(b"00000a.gob", b"00000b.gob", b"00000c.gob", b"00000d.gob",
                                    b"00000e.gob"),
                  "velk.gsl.bak": FIXTURE["velk.gsl"]}),
    Case("remove --backup", ["remove", "--backup", "00000a.gob", "velk.gsl"],
         out="previous velk.gsl kept as velk.gsl.bak\n",
         changed={"velk.gsl": names(b"00000b.gob"), "velk.gsl.bak": FIXTURE["velk.gsl"]}),
    Case("--backup with nothing to change", ["split", "--backup", "mygobs.gsl", "velk.gsl"],
         out="3 gobs split from velk.gsl (0 removed, 3 not present)\n"),
    # What the user did not choose is said, on standard error.
    Case("lay2gob names the gob it makes", ["lay2gob", "airfield.lay", "new.gob"],
         err=["gsltool: lay2gob: airfield.lay: 1e0630.gob"],
         changed={"new.gob": names(b"1e0630.gob")}),
    Case("-q keeps the name to itself", ["lay2gob", "-q", "airfield.lay", "new.gob"],
         changed={"new.gob": names(b"1e0630.gob")}),
    Case("insert-layout says what it replaces", ["insert-layout", "airfield.gsl", "airfield.lay"],
         err=["gsltool: insert-layout: airfield.lay: 1e0630.gob",
              "gsltool: insert-layout: airfield.gsl: holds 1e0630.gob already, with 1 object; it "
              "is replaced by the 2 of airfield.lay (gsltool insert-layout --help says how to "
              "keep both)"],
         changed={"airfield.gsl": lambda data: entry_names(data) == [b"1e0630.gob"] and
                  object_count(data) == 2}),
    # Gob lists: the lines the list operations skip are named.
    Case("a byte-order mark and a line that is no name",
         ["extract-list", "bom.txt", "velk.gsl", "new.gsl"],
         err=[warning("extract-list", "bom.txt:1", "the list starts with a UTF-8 byte-order "
                      "mark, which is read as part of the line: '00000a.gob' is skipped"),
              warning("extract-list", "bom.txt:2", "'placeholder' is 11 characters long, not a "
                      "gob name of 10; skipped")],
         changed={"new.gsl": names(b"00000b.gob")}),
    Case("gob list lines, strict", ["split-list", "--strict", "bom.txt", "velk.gsl"], 1,
         ["gsltool: split-list: bom.txt:1: the list starts with a UTF-8 byte-order mark, which "
          "is read as part of the line: '00000a.gob' is skipped",
          "gsltool: split-list: bom.txt:2: 'placeholder' is 11 characters long, not a gob name "
          "of 10; skipped"]),
    # Messages that point at the fix.
    Case("a trailing blank in a name", ["remove", "00000a.gob ", "velk.gsl"], 1,
         ["gsltool: remove: velk.gsl: gob '00000a.gob ' not in velk.gsl"], locked=["velk.gsl"]),
    Case("a name that would drive the terminal", ["get", "\x1b[2J", "velk.gsl", "new.gob"], 1,
         ["gsltool: get: velk.gsl: gob '\\x1b[2J' not in velk.gsl"]),
    Case("a TEMP folder that is missing", ["insert-layout", "-q", "velk.gsl", "airfield.lay"], 1,
         ["gsltool: insert-layout: TEMP folder no-such-tmp: cannot create: No such file or "
          "directory"], env={"TEMP": "no-such-tmp"}, locked=["velk.gsl"]),
    Case("insert-layout, swapped", ["insert-layout", "airfield.lay", "velk.gsl"], 1,
         ["gsltool: insert-layout: airfield.lay is a layout, not a library: did you mean "
          "`gsltool insert-layout velk.gsl airfield.lay`?"]),
    Case("extract-list, swapped", ["extract-list", "velk.gsl", "pick.txt", "new.gsl"], 1,
         ["gsltool: extract-list: velk.gsl is a library of 2 gobs, not a gob list: did you mean "
          "`gsltool extract-list pick.txt velk.gsl new.gsl`?"]),
    Case("a layout to standard output", ["gob2lay", "a.gob", "-"],
         out="V1.0,N35 30.0000,E139 15.0000\nmast,0.0,0.0,-45.0\n"),
    Case("a mission to standard output", ["extract-mission", "00000a.gob", "velk.gsl", "-", "T"],
         out=re.compile(r"^\[mission\]\n(.*\n)*name=mast\n\n$")),
    Case("a gob to standard output", ["lay2gob", "airfield.lay", "-"], 1,
         ["gsltool: lay2gob: -: a gob file or library goes to a file, not to standard output"]),
    Case("new", ["new", "new.gsl"], changed={"new.gsl": container([], length=32)}),
    Case("new over a file", ["new", "velk.gsl"], 1, [f"gsltool: new: velk.gsl: {EXISTS}"]),
    Case("add to a library that is not there", ["add", "a.gob", "new.gsl"], 1,
         ["gsltool: add: new.gsl: cannot open: No such file or directory; start a library with "
          "`gsltool new new.gsl`"]),
    # A verb refused for its arguments leaves the folder as it was: no lock
    # file beside a file that is not a library, nor beside one not there.
    Case("split-list, swapped", ["split-list", "velk.gsl", "pick.txt"], 1,
         ["gsltool: split-list: velk.gsl is a library of 2 gobs, not a gob list: did you mean "
          "`gsltool split-list pick.txt velk.gsl`?"]),
    Case("remove from a library that is not there", ["remove", "00000a.gob", "nothere.gsl"], 1,
         ["gsltool: remove: nothere.gsl: cannot open: No such file or directory"]),
    Case("merge into a gob list", ["merge", "mygobs.gsl", "pick.txt"], 1,
         [re.compile(r"gsltool: merge: pick.txt: not a library: ")]),
    Case("merge --layers into a text file", ["merge", "--layers", "mygobs.gsl", "text.gsl"], 1,
         [re.compile(r"gsltool: merge: text.gsl: not a library: ")]),
    Case("split from a library that is not there", ["split", "mygobs.gsl", "nothere.gsl"], 1,
         ["gsltool: split: nothere.gsl: cannot open: No such file or directory"]),
    Case("insert-layout of text into text", ["insert-layout", "pick.txt", "airfield.lay"], 1,
         [re.compile(r"gsltool: insert-layout: pick.txt: not a library: ")]),
    Case("lays2gob of a library", ["lays2gob", "velk.gsl", "airfield.lay", "new.gob"], 1,
         ["gsltool: lays2gob: velk.gsl: a container, not a layout"]),
    Case("lay2mis over a library", ["lay2mis", "airfield.lay", "velk.gsl", "T"], 1,
         [f"gsltool: lay2mis: velk.gsl: {EXISTS}"]),
    Case("extract-mission of a gob not there",
         ["extract-mission", "1e0999.gob", "velk.gsl", "new.mis", "T"], 1,
         ["gsltool: extract-mission: velk.gsl: gob 1e0999.gob not in velk.gsl"]),
    Case("extract-mission-head of a text file",
         ["extract-mission-head", "00000a.gob", "text.gsl", "new.mis", "T"], 1,
         [re.compile(r"gsltool: extract-mission-head: text.gsl: not a library: ")]),
    Case("layers of a gob list", ["layers", "pick.txt"], 1,
         [re.compile(r"gsltool: layers: pick.txt: not a library: ")]),
    Case("layers --base for a gob list", ["layers", "--base", "mygobs.gsl", "pick.txt"], 1,
         [re.compile(r"gsltool: layers: pick.txt: not a library: ")]),
    Case("plot of a gob list", ["plot", "pick.txt", "-o", "new.svg"], 1,
         [re.compile(r"gsltool: plot: pick.txt: not a library: ")]),
    Case("diff with a library that is not there", ["diff", "velk.gsl", "nothere.gsl"], 1,
         ["gsltool: diff: nothere.gsl: cannot open: No such file or directory"]),
]
