#!/usr/bin/env python3
"""Kestav as installed: a staged `cmake --install`, programs of others built
against it, the Debian package, the man pages and the bash completion.

Usage: install_test.py --build DIR --source DIR [options] [TestClass ...]
"""

import argparse
import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None  # set from the command line


def run(argv, **kwargs):
    """Runs a command; a failure shows its output."""
    r = subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)
    if r.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, argv))} exited {r.returncode}:\n"
                             f"{r.stdout}{r.stderr}")
    return r.stdout


def gsltool_verbs():
    """The verbs `gsltool --help` lists, in order."""
    text = run([ARGS.gsltool, "--help"])
    section = text.split("Verbs:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in section.splitlines() if line.strip()]


def verb_options(verb):
    """The option names `gsltool VERB --help` lists."""
    text = run([ARGS.gsltool, verb, "--help"])
    names = set()
    for line in text.splitlines():
        m = re.match(r"\s+(-[^\s]+)", line)
        if m:
            names.update(m.group(1).split(","))
    return names


class StagedInstall(unittest.TestCase):
    """`cmake --install` into a fresh prefix, once for the class."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestav-install-")
        cls.prefix = os.path.join(cls.work, "prefix")
        run([ARGS.cmake, "--install", ARGS.build, "--prefix", cls.prefix])
        with open(os.path.join(ARGS.build, "install_manifest.txt")) as f:
            cls.installed = sorted(os.path.relpath(line.strip(), cls.prefix)
                                   for line in f if line.strip())
        # The library's directory: where GNUInstallDirs put kestav.pc, less "pkgconfig".
        pc = next(p for p in cls.installed if p.endswith("/pkgconfig/kestav.pc"))
        cls.libdir = os.path.join(cls.prefix, os.path.dirname(os.path.dirname(pc)))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="case-", dir=self.work)
        self.env = dict(os.environ, TEMP=self.dir, TMP="", TMPDIR="")

    def at(self, *parts):
        return os.path.join(self.prefix, *parts)

    def run_consumer(self, program):
        """Runs a consumer program and checks what it did and said."""
        gob = os.path.join(self.dir, "a.gob")
        missing = os.path.join(self.dir, "none.gsl")
        out = run([program, gob, missing], env=self.env)
        self.assertEqual(os.path.getsize(gob), 114)
        self.assertEqual(out, f"{missing}: cannot open: No such file or directory\n")


class InstallTest(StagedInstall):

    def test_installed_files(self):
        lib = os.path.relpath(self.libdir, self.prefix)
        expected = {
            "bin/gsltool", f"{lib}/libkestav.so", f"{lib}/libkestav.so.0",
            f"{lib}/libkestav.so.{ARGS.version}", "include/kestav.h",
            f"{lib}/pkgconfig/kestav.pc", f"{lib}/cmake/Kestav/KestavConfig.cmake",
            f"{lib}/cmake/Kestav/KestavConfigVersion.cmake",
            f"{lib}/cmake/Kestav/KestavTargets.cmake", "share/man/man1/gsltool.1.gz",
            "share/bash-completion/completions/gsltool"}
        if ARGS.window:
            expected |= {"bin/kestav", "share/man/man1/kestav.1.gz",
                         "share/applications/kestav.desktop",
                         "share/icons/hicolor/scalable/apps/kestav.svg"}
        self.assertLessEqual(expected, set(self.installed))
        self.assertEqual(os.readlink(self.at(lib, "libkestav.so")), "libkestav.so.0")
        soname = run(["readelf", "-d", self.at(lib, "libkestav.so.0")])
        self.assertIn("Library soname: [libkestav.so.0]", soname)
        with open(self.at(lib, "pkgconfig", "kestav.pc")) as f:
            self.assertIn(f"prefix={self.prefix}\n", f.read())

    def test_c_program_built_with_pkg_config(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.libdir, "pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "kestav"], env=env).split()
        libdir = run(["pkg-config", "--variable=libdir", "kestav"], env=env).strip()
        program = os.path.join(self.dir, "consumer")
        run(["cc", os.path.join(ARGS.source, "tests/install/consumer/consumer.c"), *flags,
             f"-Wl,-rpath,{libdir}", "-o", program])
        self.run_consumer(program)

    def test_c_program_built_with_find_package(self):
        build = os.path.join(self.dir, "build")
        run([ARGS.cmake, "-S", os.path.join(ARGS.source, "tests/install/consumer"), "-B", build,
             "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={self.prefix}"])
        run([ARGS.cmake, "--build", build])
        self.run_consumer(os.path.join(build, "consumer"))

    def test_ctypes_finds_the_exact_names(self):
        out = run([sys.executable, os.path.join(ARGS.source, "tests/exports/ctypes_check.py"),
                   os.path.join(self.libdir, "libkestav.so.0"), ARGS.names], env=self.env)
        self.assertEqual(out, "resolved 37 names\n")

    def test_installed_man_pages_render(self):
        for page in ["gsltool.1.gz"] + (["kestav.1.gz"] if ARGS.window else []):
            out = run(["man", "-l", self.at("share/man/man1", page)],
                      env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
            self.assertIn("NAME", out)

    def test_desktop_entry_starts_the_window_without_arguments(self):
        if not ARGS.window:
            self.skipTest("the window is not built")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.at("share/applications/kestav.desktop"))
        self.assertEqual(entry["Desktop Entry"]["Exec"], "kestav")
        self.assertEqual(entry["Desktop Entry"]["Icon"], "kestav")
        validate = shutil.which("desktop-file-validate")
        if validate:
            run([validate, self.at("share/applications/kestav.desktop")])


class PackageTest(unittest.TestCase):
    """The Debian package that `cpack -G DEB` makes."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestav-deb-")
        run([ARGS.cpack, "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"),
             "-B", cls.work])
        debs = [f for f in os.listdir(cls.work) if f.endswith(".deb")]
        cls.deb = os.path.join(cls.work, debs[0])
        cls.root = os.path.join(cls.work, "root")
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def test_control_fields(self):
        fields = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Depends"])
        self.assertIn("Package: kestav\n", fields)
        self.assertIn(f"Version: {ARGS.version}-1\n", fields)
        depends = re.search(r"Depends: (.*)", fields).group(1)
        self.assertRegex(depends, r"libc6 \(>= [0-9.]+\)")  # from dpkg-shlibdeps
        self.assertIn("libstdc++6", depends)

    def test_documents_and_stripped_binaries(self):
        doc = os.path.join(self.root, "usr/share/doc/kestav")
        self.assertEqual(sorted(os.listdir(doc)),
                         ["changelog.Debian.gz", "changelog.gz", "copyright"])
        with open(os.path.join(doc, "copyright")) as f:
            self.assertIn("License: Expat", f.read())
        library = self.library()
        for binary in [os.path.join(self.root, "usr/bin/gsltool"), library]:
            sections = run(["readelf", "-S", "-W", binary])
            self.assertNotIn(".symtab", sections, binary)
            self.assertNotIn(".debug_info", sections, binary)
        # Stripping keeps the exact names.
        out = run([sys.executable, os.path.join(ARGS.source, "tests/exports/ctypes_check.py"),
                   library, ARGS.names], env=dict(os.environ, TEMP=self.work))
        self.assertEqual(out, "resolved 37 names\n")

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_no_error(self):
        r = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True,
                           text=True, timeout=300)
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def library(self):
        for folder, _, files in os.walk(os.path.join(self.root, "usr/lib")):
            if f"libkestav.so.{ARGS.version}" in files:
                return os.path.join(folder, f"libkestav.so.{ARGS.version}")
        raise AssertionError("no libkestav.so in the package")


class DocsTest(unittest.TestCase):
    """Man pages, completion and changelog agree with the programs."""

    def source(self, path):
        with open(os.path.join(ARGS.source, path), encoding="utf-8") as f:
            return f.read()

    def test_man_pages_render_without_warnings(self):
        for page in ["gsltool.1", "kestav.1"]:
            r = subprocess.run(["man", "--warnings", "-l",
                                os.path.join(ARGS.source, "docs/man", page)],
                               capture_output=True, text=True, timeout=60,
                               env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual(r.returncode, 0, page)
            self.assertEqual(r.stderr, "", page)
            self.assertIn("SYNOPSIS", r.stdout, page)

    def test_gsltool_page_names_every_verb_and_option(self):
        page = self.source("docs/man/gsltool.1")
        for verb in gsltool_verbs():
            self.assertRegex(page, r'\n\.BI "' + re.escape(verb.replace("-", r"\-")) + ' ', verb)
            for option in verb_options(verb):
                self.assertIn(option.replace("-", r"\-"), page, f"{verb} {option}")

    def complete(self, *words):
        """What the completion offers for the last of `words`."""
        script = os.path.join(ARGS.source, "data/gsltool.bash-completion")
        line = " ".join(f"'{w}'" for w in ("gsltool",) + words)
        out = run(["bash", "--norc", "-c",
                   f'source "{script}"; COMP_WORDS=({line}); COMP_CWORD={len(words)}; '
                   '_gsltool; printf "%s\\n" "${COMPREPLY[@]}"'])
        return [w for w in out.splitlines() if w]

    def test_completion_offers_the_verbs_and_their_options(self):
        self.assertEqual(self.complete(""), gsltool_verbs())
        self.assertEqual(self.complete("me"), ["merge-gobs", "merge-layouts", "merge"])
        self.assertEqual(self.complete("-q", "sh"), ["show"])
        for verb in gsltool_verbs():
            self.assertEqual(set(self.complete(verb, "-")), verb_options(verb) | {"-q", "--quiet"},
                             verb)

    def test_completion_offers_files_for_arguments(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name in ["velk.gsl", "my gobs.gsl"]:
                open(os.path.join(tmp, name), "w").close()
            self.assertEqual(sorted(self.complete("list", os.path.join(tmp, "v"))),
                             [os.path.join(tmp, "velk.gsl")])
            self.assertEqual(self.complete("merge", os.path.join(tmp, "my")),
                             [os.path.join(tmp, "my gobs.gsl")])

    def test_changelog_names_the_version_of_the_build(self):
        releases = re.findall(r"^## \[(\d[^\]]*)\] - \d{4}-\d\d-\d\d$",
                              self.source("CHANGELOG.md"), re.M)
        self.assertEqual(releases[0], ARGS.version)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ["build", "source", "cmake", "cpack", "gsltool", "version", "names"]:
        parser.add_argument(f"--{option}")
    parser.add_argument("--window", type=int, default=1)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
