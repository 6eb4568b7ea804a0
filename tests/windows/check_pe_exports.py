#!/usr/bin/env python3
"""Checks a Windows module built by the project, with objdump -p.

Usage: check_pe_exports.py OBJDUMP NAMES_FILE DLL [EXE ...]

- DLL (or a program that exports, such as kestav.exe) exports exactly the
  names of NAMES_FILE (one a line): nothing missing, nothing else;
- DLL and every EXE import only system DLLs: the C and C++ runtimes and the
  thread library are linked in, so a user needs no MinGW DLL beside them.
"""

import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
               "shell32.dll", "comctl32.dll", "comdlg32.dll", "ole32.dll", "ws2_32.dll",
               "bcrypt.dll"}


def objdump(tool, path):
    return subprocess.run([tool, "-p", path], check=True, capture_output=True, text=True).stdout


def exported_names(dump):
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return set()
    names = set()
    for line in table[1].splitlines()[1:]:
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
        if not m:
            break
        names.add(m.group(1))
    return names


def imported_dlls(dump):
    return {m.group(1) for m in re.finditer(r"DLL Name:\s*(\S+)", dump)}


def main(tool, names_file, dll, *exes):
    failures = []
    with open(names_file) as f:
        expected = {line.strip() for line in f if line.strip()}
    dump = objdump(tool, dll)
    got = exported_names(dump)
    for name in sorted(expected - got):
        failures.append(f"{dll}: missing export {name}")
    for name in sorted(got - expected):
        failures.append(f"{dll}: unexpected export {name}")
    for module, text in [(dll, dump)] + [(exe, objdump(tool, exe)) for exe in exes]:
        for imported in sorted(imported_dlls(text)):
            if imported.lower() not in SYSTEM_DLLS:
                failures.append(f"{module}: depends on {imported}, not a system DLL")
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(got)} exports checked against {len(expected)} expected names")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
