#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/TARGET/NAME) from the
worked examples and the test fixtures. Run it again after changing a seed;
the files it writes are committed."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
import gsl_bytes as g  # noqa: E402

WINDOWS_DATA = os.path.join(HERE, "..", "windows", "data")


def fixture(name):
    with open(os.path.join(WINDOWS_DATA, name), "rb") as f:
        return f.read()


def worked_example():
    """The library of the insertion example: 000000.gob (40 bytes) inserted
    in front of 000001.gob (100 bytes)."""
    a, b = bytes(range(1, 101)), bytes(range(101, 141))
    data = bytearray(8) + a + bytes(224 - 88 - 8 - 100) + b
    return g.container([(224, 40, 40, b"000000.gob"), (96, 100, 100, b"000001.gob")],
                       data=bytes(data))


def with_file_size(data, size):
    data = bytearray(data)
    struct.pack_into("<I", data, 16, size)
    return bytes(data)


def containers():
    example = worked_example()
    no_nul = bytearray(example)
    no_nul[36:56] = b"x" * 20
    placeholder = bytes([2] + [0] * 27) + b"\x06\x00bridge" + bytes(8) + b"\xf1\xd8\xff\xff\x00\x00"
    return {
        "worked-example.gsl": example,
        "gob-a.gob": g.gob(b"000001.gob", bytes(range(1, 101))),
        "empty-library.gsl": g.container([], data=bytes(8)),
        "empty-gob.gob": g.gob(b"0a1b2c.gob", placeholder),
        "three.gsl": g.library([(b"000001.gob", b"a" * 20), (b"00a0b0.gob", b"b" * 33),
                                (b"1e0630.gob", g.MAST)]),
        "size-and-length-apart.gsl": g.container([(64, 120, 100, b"000005.gob")], length=164),
        "name-without-nul.gsl": bytes(no_nul),
        "directory-past-end.gsl": with_file_size(g.container([], count=4000, data=bytes(8)), 32),
        "file-size-short.gsl": with_file_size(example, 40),
        "blocks-packed.gsl": g.container([(88, 20, 20, b"000002.gob"), (108, 30, 30, b"000004.gob")],
                                         data=bytes(range(50))),
        "polar.gob": fixture("polar.gob"),
    }


def gobs():
    names = [b"mast", b"old hut", b"a,b", b"x" * 70, b"line\nfeed"]
    return {
        "mast.gob": g.gob(b"1e0630.gob", g.MAST),
        "several.gob": g.gob(b"1e0630.gob", b"".join(g.record(n) for n in names)),
        "zero-length-record.gob": g.gob(b"1e0630.gob", g.MAST + b"\0\0" + g.MAST),
        "cut-record.gob": g.gob(b"1e0630.gob", g.MAST)[:-7],
        "polar.gob": fixture("polar.gob"),
    }


LAYOUTS = {
    "harbour.lay": b"V1.0,N35 30.0000,E139 15.0000\r\nmast,0.0,0.0,-45.0\r\nhut,100.0,200.0,90.0\r\n",
    "south-west.lay": b"V1.0,S12 05.5000,W077 02.2500\r\nhut,-3.5,1.0,90.0\r\nhut,4.0,0.0,0.0\r\n",
    "blank-separates.lay": b"V1.0,N35 30.0000,E139 15.0000\nhut 1.0,2.0,3.0\nold hut,1.0,2.0,3.0\n",
    "short-line.lay": b"V1.0,N35 30.0000,E139 15.0000\na,1,2,3\na,1,2\nb,1,2,3\n",
    "no-letter.lay": b"V1.0,45 30.0,s35 15.0\nhut,10.0,20.0,\n",
    "numbers.lay": b"V1.0,N1e1 0x10,E-0 nan\nx,inf,-1e400,1e-5\n\x1aafter",
    "long-line.lay": b"V1.0,N35 30.0000,E139 15.0000\n" + b"n" * 300 + b",1,2,3\n",
    "full-table.lay": b"V1.0,N60 10.0000,E024 56.0000\r\n"
                      + b"".join(b"crane%d,%d.0,5.0,10.0\r\n" % (i, i) for i in range(520)),
    "empty.lay": b"",
    "polar.lay": fixture("polar.lay"),
    "polar-back.lay": fixture("polar-back.lay"),
}

LISTS = {
    "names.txt": b"000300.gob\r\n1e0630.gob\r\nnot a gob\r\n000100.gob\r\n",
    "judged.txt": b"000001.gob\r\n000002.gob \n00003.gob\n\n" + b"x" * 254 + b"000004.gob\n000005.gob",
    "comments.txt": b"# gobs of the harbour\n\t\n01A2B3.gob\n000001.gob\n000001.gob\n",
    "empty.txt": b"",
}


def missions():
    return {
        "harbour.mis-input": b"Harbour\0" + LAYOUTS["harbour.lay"],
        "no-title.mis-input": b"\0" + LAYOUTS["south-west.lay"],
        "polar.mis-input": b"Polar\0" + fixture("polar.lay"),
        "first-line-only.mis-input": b"T\0V1.0,S35 30.0000,W139 15.0000\r\n",
    }


def main():
    corpora = {"container": containers(), "gob_records": gobs(), "layout": LAYOUTS,
               "gob_list": LISTS, "mission": missions()}
    for target, seeds in corpora.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
