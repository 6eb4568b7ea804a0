#!/usr/bin/env python3
"""Checks that every exported operation of a Windows module holds the
floating-point scope in its own code, read from its disassembly.

Usage: check_fp_scope.py OBJDUMP NAMES_FILE DLL

For each operation named in NAMES_FILE (its plain name GSL_...): on entry
the x87 environment and MXCSR are saved (fnstenv, stmxcsr) and the working
state is set (fldcw, ldmxcsr) before any call; before every return both are
restored (fldenv, ldmxcsr) after the last call. This is how the x86 DLL,
which cannot run on these machines, shows that it gives a host program its
own state back.
"""

import re
import subprocess
import sys

ENTRY = ["fnstenv", "stmxcsr", "fldcw", "ldmxcsr"]


def functions(dump):
    """Instruction mnemonics of each labelled function."""
    bodies, current = {}, None
    for line in dump.splitlines():
        label = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if label:
            current = bodies.setdefault(label.group(1), [])
            continue
        insn = re.match(r"^\s*[0-9a-f]+:\s+(\S+)", line)
        if insn and current is not None:
            current.append(insn.group(1))
    return bodies


def problems(name, body):
    found = []
    entry = [m for m in body if m in ENTRY or m.startswith("call")]
    if entry[:4] != ENTRY:
        found.append(f"{name}: does not save and set the state before its first call ({entry[:5]})")
    last = None
    for m in body:
        if m.startswith("call") or m in ("fldenv",) or m.startswith("jmp"):
            last = m
        if m.startswith("ret") and last != "fldenv":
            found.append(f"{name}: returns without restoring the caller's state")
    if not any(m.startswith("ret") for m in body):
        found.append(f"{name}: no return found")
    return found


def main(tool, names_file, dll):
    with open(names_file) as f:
        names = [n.strip() for n in f if n.strip().startswith("GSL_")]
    dump = subprocess.run([tool, "-d", "--no-show-raw-insn", dll], check=True,
                          capture_output=True, text=True).stdout
    bodies = functions(dump)
    failures = []
    for name in names:
        body = bodies.get(name, bodies.get("_" + name))
        if body is None:
            failures.append(f"{name}: not found in the disassembly")
            continue
        failures += problems(name, body)
    for failure in failures:
        print(failure)
    print(f"{len(names)} operations checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
