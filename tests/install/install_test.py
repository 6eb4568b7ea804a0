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


def anchors(markdown):
    """The anchors a Markdown viewer gives the headings of a text."""
    found = set()
    for line in markdown.splitlines():
        m = re.match(r"#+ (.*)", line)
        if m:
            slug = re.sub(r"[^\w\- ]", "", m.group(1).strip().lower()).replace(" ", "-")
            found.add(slug)
    return found


def broken_links(folder, names):
    """The relative links of the Markdown files `names` in `folder` that lead
    to no file there, or to no heading of it."""
    broken = []
    for name in names:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue  # a web address
            path, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(folder, os.path.dirname(name), path)) if path \
                else os.path.join(folder, name)
            if not os.path.exists(linked):
                broken.append(f"{name}: {target}")
            elif anchor and linked.endswith(".md"):
                with open(linked, encoding="utf-8") as f:
                    if anchor not in anchors(f.read()):
                        broken.append(f"{name}: {target}")
    return broken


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
            "share/bash-completion/completions/gsltool", "share/doc/kestav/gsltool.md",
            "share/doc/kestav/layout-format.md", "share/doc/kestav/layers.md"}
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

    def test_links_of_the_installed_guides_lead_somewhere(self):
        docs = self.at("share/doc/kestav")
        guides = sorted(n for n in os.listdir(docs) if n.endswith(".md"))
        self.assertEqual(broken_links(docs, guides), [])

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
    """The Debian packages that `cpack -G DEB` makes, one per install component."""

    PACKAGES = ["kestav", "libkestav-dev", "libkestav0"]
    # What lintian may still say, and why:
    LINTIAN_ACCEPTED = {
        # There is no Debian bug asking for the package; it is not uploaded there.
        "initial-upload-closes-no-bugs",
        # CPack's postinst and postrm call ldconfig beside the trigger, which
        # makes those calls redundant but harmless.
        "maintscript-calls-ldconfig",
    }

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestav-deb-")
        run([ARGS.cpack, "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"),
             "-B", cls.work])
        cls.debs = {}
        for f in sorted(os.listdir(cls.work)):
            if f.endswith(".deb"):
                cls.debs[f.split("_")[0]] = os.path.join(cls.work, f)
        cls.roots = {}
        for name, deb in cls.debs.items():
            cls.roots[name] = os.path.join(cls.work, "root-" + name)
            run(["dpkg-deb", "-x", deb, cls.roots[name]])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def files(self, package):
        """The regular files and links of a package, relative to its root."""
        root = self.roots[package]
        found = set()
        for folder, _, names in os.walk(root):
            found |= {os.path.relpath(os.path.join(folder, n), root) for n in names}
        return found

    def test_three_packages_split_as_debian_splits_a_library(self):
        self.assertEqual(sorted(self.debs), self.PACKAGES)  # no "Unspecified" package
        lib = f"usr/lib/{ARGS.multiarch}"
        expected = {
            "libkestav0": {f"{lib}/libkestav.so.0", f"{lib}/libkestav.so.{ARGS.version}"},
            "libkestav-dev": {"usr/include/kestav.h", f"{lib}/libkestav.so",
                              f"{lib}/pkgconfig/kestav.pc", f"{lib}/cmake/Kestav/KestavConfig.cmake",
                              f"{lib}/cmake/Kestav/KestavConfigVersion.cmake",
                              f"{lib}/cmake/Kestav/KestavTargets.cmake"},
            "kestav": {"usr/bin/gsltool", "usr/share/man/man1/gsltool.1.gz",
                       "usr/share/bash-completion/completions/gsltool",
                       "usr/share/doc/kestav/gsltool.md", "usr/share/doc/kestav/layout-format.md",
                       "usr/share/doc/kestav/layers.md"},
        }
        if ARGS.window:
            expected["kestav"] |= {"usr/bin/kestav", "usr/share/man/man1/kestav.1.gz",
                                   "usr/share/applications/kestav.desktop"}
        for package, files in expected.items():
            docs = {f"usr/share/doc/{package}/{f}"
                    for f in ["copyright", "changelog.gz", "changelog.Debian.gz"]}
            self.assertLessEqual(files | docs, self.files(package), package)
            others = set().union(*(self.files(p) for p in self.PACKAGES if p != package))
            self.assertEqual(self.files(package) & others, set(), package)
        self.assertEqual(os.readlink(os.path.join(self.roots["libkestav-dev"], lib, "libkestav.so")),
                         "libkestav.so.0")

    def test_control_fields(self):
        for package in self.PACKAGES:
            fields = run(["dpkg-deb", "-f", self.debs[package], "Package", "Version", "Source"])
            self.assertEqual(fields, f"Package: {package}\nVersion: {ARGS.version}-1\n"
                                     "Source: kestav\n")
        depends = {p: run(["dpkg-deb", "-f", self.debs[p], "Depends"]) for p in self.PACKAGES}
        for package in ["libkestav0", "kestav"]:  # from dpkg-shlibdeps
            self.assertRegex(depends[package], r"libc6 \(>= [0-9.]+\)", package)
            self.assertIn("libstdc++6", depends[package], package)
        self.assertEqual(depends["libkestav-dev"], f"libkestav0 (= {ARGS.version}-1)\n")
        # The record of layers hashes with nettle; the exported library does not keep one.
        self.assertIn("libnettle8", depends["kestav"])
        self.assertNotIn("nettle", depends["libkestav0"])
        control = os.path.join(self.work, "control")
        run(["dpkg-deb", "-e", self.debs["libkestav0"], control])
        with open(os.path.join(control, "shlibs")) as f:
            self.assertEqual(f.read(), f"libkestav 0 libkestav0 (>= {ARGS.version})\n")
        with open(os.path.join(control, "triggers")) as f:
            self.assertEqual(f.read(), "activate-noawait ldconfig\n")

    def test_documents_and_stripped_binaries(self):
        with open(os.path.join(self.roots["libkestav-dev"],
                               "usr/share/doc/libkestav-dev/copyright")) as f:
            self.assertIn("License: Expat", f.read())
        library = os.path.join(self.roots["libkestav0"], f"usr/lib/{ARGS.multiarch}",
                               f"libkestav.so.{ARGS.version}")
        for binary in [os.path.join(self.roots["kestav"], "usr/bin/gsltool"), library]:
            sections = run(["readelf", "-S", "-W", binary])
            self.assertNotIn(".symtab", sections, binary)
            self.assertNotIn(".debug_info", sections, binary)
        # Stripping keeps the exact names.
        out = run([sys.executable, os.path.join(ARGS.source, "tests/exports/ctypes_check.py"),
                   library, ARGS.names], env=dict(os.environ, TEMP=self.work))
        self.assertEqual(out, "resolved 37 names\n")

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_only_the_accepted_warnings(self):
        r = subprocess.run(["lintian", *self.debs.values()], capture_output=True, text=True,
                           timeout=300)
        tags = {m.group(1) for m in re.finditer(r"^[EW]: [^:]+: (\S+)", r.stdout, re.M)}
        self.assertLessEqual(tags, self.LINTIAN_ACCEPTED, r.stdout)
        self.assertNotIn("E: ", r.stdout)


class DocsTest(unittest.TestCase):
    """Man pages, completion and changelog agree with the programs."""

    def source(self, path):
        with open(os.path.join(ARGS.source, path), encoding="utf-8") as f:
            return f.read()

    def test_links_in_the_readme_and_the_guides_lead_somewhere(self):
        docs = [os.path.join("docs", n) for n in os.listdir(os.path.join(ARGS.source, "docs"))
                if n.endswith(".md")]
        self.assertEqual(broken_links(ARGS.source, ["README.md", *sorted(docs)]), [])

    def test_make_release_makes_a_snapshot_without_a_tag(self):
        if not os.path.isdir(os.path.join(ARGS.source, ".git")):
            self.skipTest("not a git checkout")
        tool = os.path.join(ARGS.source, "tools/make-release")
        version = run([tool, "--version"]).strip()
        self.assertRegex(version, r"^\d+\.\d+\.\d+~snapshot\.\d+\.g[0-9a-f]{7}$")
        release = version.split("~")[0]
        self.assertEqual(release, ARGS.version)
        # Debian sorts the snapshot before the release of its version.
        run(["dpkg", "--compare-versions", f"{version}-1", "lt", f"{release}-1"])
        r = subprocess.run([tool, "--version", "v99.0.0"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (1, "make-release: v99.0.0: no such tag "
                                                       "(without a tag, tools/make-release makes "
                                                       "a snapshot of HEAD)\n"))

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
    for option in ["build", "source", "cmake", "cpack", "gsltool", "version", "names",
                   "multiarch"]:
        parser.add_argument(f"--{option}")
    parser.add_argument("--window", type=int, default=1)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
