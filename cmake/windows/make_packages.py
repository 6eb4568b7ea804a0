#!/usr/bin/env python3
"""Installs a Windows build into a fresh staging folder and packs it as a
portable zip and, with wixl, as an MSI installer holding the same files.

Usage: make_packages.py --cmake CMAKE --build DIR --stage DIR --zip OUT.zip
                        [--msi OUT.msi --wixl WIXL --msibuild MSIBUILD
                         --wxs kestav.wxs --arch x64|x86 --version X.Y.Z]

The zip is the same bytes for the same files: entries in name order, each
dated SOURCE_DATE_EPOCH (else now) and stored with fixed attributes. An MSI
cannot be: every build carries a new package code. Its product code is one
per version and architecture, so that installing the same version again
finds the installed product instead of registering a second one.

Two columns that wixl fills wrongly or not at all are set afterwards with
msibuild: the Start-menu entry's registry key (Root -1: the user's or the
machine's hive, as ALLUSERS decides; wixl writes 4, which is no root), and
the version of the programs and the DLL (their version resources), by which
an upgrade replaces them.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
import zipfile
from xml.sax.saxutils import quoteattr


def staged_files(stage):
    """The staged files, relative with '/', in name order."""
    found = []
    for folder, _, names in os.walk(stage):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), stage).replace(os.sep, "/"))
    return sorted(found)


def write_zip(stage, files, path):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))
    # A zip dates its entries in local time from 1980 on, to two seconds.
    stamp = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    partial = path + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in files:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS attributes: a plain file
            info.external_attr = 0x20  # archive bit
            with open(os.path.join(stage, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, path)


def ident(kind, path):
    """An identifier for the MSI tables: letters, digits, '_' and '.'."""
    return kind + "_" + re.sub(r"[^A-Za-z0-9_.]", "_", path)


def wix_tree(files, win64):
    """The Directory, Component and File elements of the files (one
    component each, the file its key), and the ComponentRef elements."""
    refs = []

    def emit(prefix, indent):
        pad = " " * indent
        inside = [f[len(prefix):] for f in files if f.startswith(prefix)]
        out = []
        for folder in sorted({name.split("/")[0] for name in inside if "/" in name}):
            out.append(f'{pad}<Directory Id="{ident("d", prefix + folder)}" Name={quoteattr(folder)}>')
            out += emit(prefix + folder + "/", indent + 2)
            out.append(f"{pad}</Directory>")
        for name in (n for n in inside if "/" not in n):
            path = prefix + name
            refs.append(f'<ComponentRef Id="{ident("c", path)}"/>')
            out.append(f'{pad}<Component Id="{ident("c", path)}" Guid="*" Win64="{win64}">')
            out.append(f'{pad}  <File Id="{ident("f", path)}" Name={quoteattr(name)} '
                       f'Source={quoteattr(path)} KeyPath="yes"/>')
            out.append(f"{pad}</Component>")
        return out

    elements = "\n".join(emit("", 10)).lstrip()
    return elements, ("\n" + " " * 6).join(refs)


# The namespace of Kestav's product codes: uuid5 of it and "VERSION/ARCH".
PRODUCT_CODES = uuid.UUID("4b1f6c2e-9d0a-5e57-8c3b-6a1d2f0e7c45")


def product_code(version, arch):
    return str(uuid.uuid5(PRODUCT_CODES, f"{version}/{arch}")).upper()


def binary_version(version):
    """The four-part version of the binaries' resources (cmake/windows/version.rc.in)."""
    return ".".join((version.split(".") + ["0", "0", "0"])[:3] + ["0"])


def set_columns(msi, files, args):
    """Root -1 for the installer's registry value, and the binaries' versions."""
    queries = ["UPDATE `Registry` SET `Root` = -1 WHERE `Component_` = 'StartMenuEntry'"]
    for path in files:
        if path.endswith((".exe", ".dll")):
            queries.append(f"UPDATE `File` SET `Version` = '{binary_version(args.version)}', "
                           f"`Language` = '1033' WHERE `File` = '{ident('f', path)}'")
    for query in queries:
        r = subprocess.run([args.msibuild, msi, "-q", query], capture_output=True, text=True)
        if r.returncode != 0 or r.stderr.strip():
            sys.exit(f"make_packages: msibuild failed on {query}:\n{r.stdout}{r.stderr}")


def write_msi(stage, files, args):
    with open(args.wxs, encoding="utf-8") as f:
        source = f.read()
    elements, refs = wix_tree(files, "yes" if args.arch == "x64" else "no")
    source = source.replace("<!-- @FILES@ -->", elements).replace("<!-- @COMPONENT_REFS@ -->", refs)
    with tempfile.TemporaryDirectory() as work:
        wxs = os.path.join(work, "kestav.wxs")
        with open(wxs, "w", encoding="utf-8") as f:
            f.write(source)
        partial = args.msi + ".part"
        r = subprocess.run([args.wixl, "-a", args.arch, "-D", f"Version={args.version}",
                            "-D", f"Arch={args.arch}",
                            "-D", f"ProductCode={product_code(args.version, args.arch)}",
                            "-o", partial, wxs],
                           cwd=stage, capture_output=True, text=True)
        if r.returncode != 0 or r.stderr.strip():
            sys.exit(f"make_packages: wixl failed on {wxs}:\n{r.stdout}{r.stderr}")
        set_columns(partial, files, args)
        os.replace(partial, args.msi)


def main():
    parser = argparse.ArgumentParser()
    for option in ["cmake", "build", "stage", "zip", "msi", "wixl", "msibuild", "wxs", "arch",
                   "version"]:
        parser.add_argument(f"--{option}", default="")
    args = parser.parse_args()
    shutil.rmtree(args.stage, ignore_errors=True)
    r = subprocess.run([args.cmake, "--install", args.build, "--prefix", args.stage, "--strip"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"make_packages: cmake --install {args.build} failed:\n{r.stdout}{r.stderr}")
    files = staged_files(args.stage)
    if not files:
        sys.exit(f"make_packages: {args.stage}: nothing staged")
    write_zip(args.stage, files, args.zip)
    if args.msi:
        write_msi(args.stage, files, args)


if __name__ == "__main__":
    main()
