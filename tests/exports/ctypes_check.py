#!/usr/bin/env python3
"""Loads a library with ctypes and resolves every exported name.

usage: ctypes_check.py LIBRARY NAMES_FILE

NAMES_FILE lists the names, one a line. When the library exports
_GSL_Create_Empty_Gob, that function is also called once.
"""
import ctypes
import os
import sys
import tempfile


def main():
    library, names_file = sys.argv[1], sys.argv[2]
    with open(names_file, encoding="ascii") as f:
        names = [line.strip() for line in f if line.strip()]
    lib = ctypes.CDLL(library)
    missing = []
    for name in names:
        try:
            getattr(lib, name)
        except AttributeError:
            missing.append(name)
    if missing:
        print("not found:", " ".join(missing))
        return 1

    if "_GSL_Create_Empty_Gob" in names:
        create = getattr(lib, "_GSL_Create_Empty_Gob")
        create.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        create.restype = ctypes.c_int
        with tempfile.TemporaryDirectory() as tmp:
            os.environ["TEMP"] = tmp  # the scratch files go there
            gob = os.path.join(tmp, "a.gob").encode()
            if create(b"1e0630.gob", gob) != 1 or os.path.getsize(gob) != 114:
                print("_GSL_Create_Empty_Gob did not write the 114-byte gob")
                return 1
            if create(None, gob) != 0:
                print("_GSL_Create_Empty_Gob(NULL, ...) did not return 0")
                return 1
    print("resolved", len(names), "names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
