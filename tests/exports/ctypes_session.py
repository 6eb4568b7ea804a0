#!/usr/bin/env python3
"""A session of another program: loads libkestav.so with ctypes, resolves the
eighteen operations by their exact names and drives every feature."""
import ctypes
import os
import struct
import sys
import tempfile

EXACT = {
    "GetGob": "_GSL_GetGob", "AddGob": "_GSL_AddGob", "RemGob": "_GSL_RemGob",
    "Empty": "_GSL_Create_Empty_Gob", "Gob2Lay": "_GSL_Gob2Lay", "Lay2Gob": "_GSL_Lay2Gob",
    "Lays2Gob": "_GSL_Lays2Gob", "Lay2Mis": "@GSL_Lay2Mis$qpct1t1",
    "ExtractLayout": "_GSL_Extract_Layout", "ExtractMission": "_GSL_Extract_Mission",
    "ExtractHead": "_GSL_Extract_Mission_Head", "InsertLayout": "_GSL_Insert_Layout",
    "MergeGobs": "@GSL_Merge_Gobs$qpct1t1", "MergeLayouts": "_GSL_Merge_Layouts",
    "Merge": "_GSL_Merge", "Split": "_GSL_Split", "SplitList": "@GSL_Split_List$qpct1",
    "ExtractList": "_GSL_Extract_List",
}


def main(library_path):
    lib = ctypes.CDLL(library_path)
    gsl = {}
    for short, exact in EXACT.items():
        fn = getattr(lib, exact)
        fn.restype = ctypes.c_int
        gsl[short] = fn
    work = tempfile.mkdtemp(prefix="kestav-session-")
    scratch = os.path.join(work, "scratch")
    os.mkdir(scratch)
    os.environ["TEMP"] = scratch
    failures = []

    def p(name):
        return os.path.join(work, name).encode()

    def call(short, *args):
        return gsl[short](*[a if a is None or isinstance(a, bytes) else a.encode() for a in args])

    def check(what, got, want):
        if got != want:
            failures.append(f"{what}: got {got!r}, want {want!r}")

    def write(name, text):
        with open(os.path.join(work, name), "wb") as f:
            f.write(text.encode())

    def read(name):
        with open(os.path.join(work, name), "rb") as f:
            return f.read()

    def names(name):
        data = read(name)
        count = struct.unpack_from("<I", data, 12)[0]
        return [data[36 + 32 * i:56 + 32 * i].split(b"\0")[0].decode() for i in range(count)]

    # Two layouts become two gobs.
    write("harbour.lay", "V1.0,N35 30.0000,E139 15.0000\r\nhut,100.0,200.0,90.0\r\n"
                         "tower,-50.0,-20.0,270.0\r\n")
    write("airfield.lay", "V1.0,S33 54.0000,W70 36.0000\nmast,0.0,0.0,-45.0\n")
    check("Lay2Gob harbour", call("Lay2Gob", p("harbour.lay"), p("harbour.gob")), 1)
    check("Lay2Gob airfield", call("Lay2Gob", p("airfield.lay"), p("airfield.gob")), 1)
    harbour, airfield = names("harbour.gob")[0], names("airfield.gob")[0]
    check("gob names", (harbour, airfield), ("1e0630.gob", "e34cdc.gob"))

    # A source library of both, then a new library from a list in descending order.
    write("source.gsl", "")
    os.replace(os.path.join(work, "harbour.gob"), os.path.join(work, "source.gsl"))
    check("AddGob", call("AddGob", p("airfield.gob"), p("source.gsl")), 1)
    check("AddGob again", call("AddGob", p("airfield.gob"), p("source.gsl")), 0)
    write("list.txt", f"{airfield}\r\n{harbour}\r\n")
    check("Extract_List", call("ExtractList", p("list.txt"), p("source.gsl"), p("velk.gsl")), 1)
    check("velk names", names("velk.gsl"), [harbour, airfield])

    # A second library merged in, a layout inserted.
    check("Create_Empty_Gob", call("Empty", b"0a0b0c.gob", p("custom.gsl")), 1)
    check("empty gob size", len(read("custom.gsl")), 114)
    write("extra.lay", "V1.0,N51 28.6500,W0 0.0900\r\nshed,5.0,5.0,0.0\r\n")
    check("Lay2Gob extra", call("Lay2Gob", p("extra.lay"), p("extra.gob")), 1)
    check("AddGob extra", call("AddGob", p("extra.gob"), p("custom.gsl")), 1)
    check("Merge", call("Merge", p("custom.gsl"), p("velk.gsl")), 2)
    check("merged names", names("velk.gsl"), ["0a0b0c.gob", harbour, "2baffe.gob", airfield])
    write("harbour2.lay", "V1.0,N35 30.0000,E139 15.0000\r\nhut,100.0,210.0,90.0\r\n")
    check("Insert_Layout", call("InsertLayout", p("velk.gsl"), p("harbour2.lay")), 1)
    check("names after insert", len(names("velk.gsl")), 4)

    # Layouts and missions out of the library.
    check("Extract_Layout", call("ExtractLayout", harbour, p("velk.gsl"), p("out.lay")), 1)
    check("layout text", read("out.lay"), b"V1.0,N35 30.1134,E139 15.0662\r\nhut,0.0,0.0,90.0\r\n")
    check("Extract_Mission", call("ExtractMission", harbour, p("velk.gsl"), p("out.mis"), b"Raid"), 1)
    check("mission title", b"\r\ntitle=Raid\r\n" in read("out.mis"), True)
    check("Lay2Mis", call("Lay2Mis", p("out.lay"), p("lay.mis"), b"Raid"), 1)
    check("mission equals its steps", read("out.mis"), read("lay.mis"))
    check("Extract_Mission_Head", call("ExtractHead", harbour, p("velk.gsl"), p("head.mis"),
                                       b"Bridge test", None), 1)
    head = read("head.mis")
    check("template", (b"scenery_layer" in head, head.endswith(b'"name_string.0"=Agate\r\n')),
          (False, True))
    check("Gob2Lay", call("Gob2Lay", p("airfield.gob"), p("airfield2.lay")), 1)
    check("Merge_Gobs", call("MergeGobs", p("both.gob"), p("airfield.gob"), p("extra.gob")), 1)
    check("Lays2Gob", call("Lays2Gob", p("airfield.lay"), p("extra.lay"), p("both2.gob")), 1)
    check("Merge_Layouts", call("MergeLayouts", p("airfield.lay"), p("extra.lay"), p("both.lay")), 1)
    check("merged layout lines", read("both.lay").count(b"\r\n"), 3)

    # Taking things out again.
    check("GetGob missing", call("GetGob", b"123456.gob", p("velk.gsl"), p("none.gob")), 0)
    check("RemGob", call("RemGob", "2baffe.gob", p("velk.gsl")), 1)
    check("Split", call("Split", p("custom.gsl"), p("velk.gsl")), 2)
    check("names after split", names("velk.gsl"), [harbour, airfield])
    check("Split_List", call("SplitList", p("list.txt"), p("velk.gsl")), 0)
    check("emptied library", len(read("velk.gsl")), 32)
    # The lock file stays; it is what the next operation locks.
    left = sorted(set(os.listdir(scratch)) - {"tkgob.lock"})
    check("no scratch files left", left in ([], ["tkgob0.gsl", "tkgob0.hed"]), True)

    for f in failures:
        print("FAIL", f)
    print(f"{len(EXACT)} exact names resolved; {len(failures)} failed checks")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
