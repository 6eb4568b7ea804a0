#!/usr/bin/env python3
"""The README's Install section, word for word, on a fresh Debian 12 root,
and the three Debian packages on another.

Usage: fresh_root_test.py --source DIR --work DIR [--mirror URL]

Needs root, debootstrap and Debian's mirror. A minimal bookworm root is made
once per run with debootstrap; a copy of it gets the checked-out source
files (as a clone has them) in /root/kestav, where each shell block of the
README's "## Install" section runs as written, as root, in a clean
environment. The build must print no warning and no "Could NOT find"; the
installed programs, man pages, pkg-config file and CMake package must work.
The .debs the second block made then go onto a second fresh copy with
`apt-get install ./…deb`, where the programs, man pages, documents and both
kinds of consumer are tried again. The logs stay in the work folder.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

ARGS = None
SUITE = "bookworm"


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def install_blocks(readme):
    """The shell blocks of the README's Install section, as written."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Install\n", 1)[1].split("\n## ", 1)[0]
    section = section.split("\n### ", 1)[0]
    return re.findall(r"```sh\n(.*?)```", section, re.S)


class Root:
    """A Debian root to chroot into, with /proc, /sys and /dev mounted."""

    def __init__(self, path, log_path, archives):
        self.path = path
        self.log_path = log_path
        self.archives = archives  # bound over /var/cache/apt/archives
        self.mounts = []

    def __enter__(self):
        for kind, target in [("proc", "proc"), ("sysfs", "sys")]:
            subprocess.run(["mount", "-t", kind, kind, os.path.join(self.path, target)], check=True)
            self.mounts.append(os.path.join(self.path, target))
        subprocess.run(["mount", "--rbind", "/dev", os.path.join(self.path, "dev")], check=True)
        subprocess.run(["mount", "--make-rslave", os.path.join(self.path, "dev")], check=True)
        self.mounts.append(os.path.join(self.path, "dev"))
        cache = os.path.join(self.path, "var/cache/apt/archives")
        subprocess.run(["mount", "--bind", self.archives, cache], check=True)
        self.mounts.append(cache)
        shutil.copy("/etc/resolv.conf", os.path.join(self.path, "etc/resolv.conf"))
        return self

    def __exit__(self, *exc):
        for target in reversed(self.mounts):
            subprocess.run(["umount", "-R", "-l", target])

    def sh(self, script, cwd="/root", check=True, timeout=3600):
        """Runs a bash script in the root as root with a clean environment;
        its output, which also goes to the log."""
        env = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
               "HOME": "/root", "LANG": "C.UTF-8", "TERM": "dumb"}
        with open(self.log_path, "a") as logf:
            logf.write(f"\n$ (in {cwd}) {script}\n")
            logf.flush()
            r = subprocess.run(["chroot", self.path, "/bin/bash", "-eo", "pipefail", "-c",
                                f"cd {cwd}\n{script}"],
                               env=env, capture_output=True, text=True, timeout=timeout)
            logf.write(r.stdout + r.stderr)
        if check and r.returncode != 0:
            raise AssertionError(f"in {self.path}: {script!r} exited {r.returncode}:\n"
                                 f"{(r.stdout + r.stderr)[-4000:]}")
        return r.stdout + r.stderr


class FreshRootTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARGS.work, exist_ok=True)
        cls.pristine = os.path.join(ARGS.work, f"{SUITE}.tar")
        if not os.path.exists(cls.pristine):
            made = os.path.join(ARGS.work, "debootstrap")
            shutil.rmtree(made, True)
            log(f"debootstrap {SUITE} from {ARGS.mirror}")
            subprocess.run(["debootstrap", "--variant=minbase", SUITE, made, ARGS.mirror],
                           check=True, capture_output=True, timeout=3600)
            subprocess.run(["tar", "-C", made, "-cf", cls.pristine + ".part", "."], check=True)
            os.replace(cls.pristine + ".part", cls.pristine)
            shutil.rmtree(made)
        # The packages one root downloads serve the other too.
        cls.archives = os.path.join(ARGS.work, "apt-archives")
        os.makedirs(os.path.join(cls.archives, "partial"), exist_ok=True)

    def fresh_root(self, name):
        path = os.path.join(ARGS.work, name)
        if os.path.exists(path):
            for mounted in ["dev", "proc", "sys", "var/cache/apt/archives"]:
                subprocess.run(["umount", "-R", "-l", os.path.join(path, mounted)], capture_output=True)
            with open("/proc/mounts") as f:  # never remove through a mount of the host's /dev
                still = [line.split()[1] for line in f if line.split()[1].startswith(path + "/")]
            if still:
                raise AssertionError(f"{path}: still mounted: {still}")
            shutil.rmtree(path)
        os.makedirs(path)
        subprocess.run(["tar", "-C", path, "-xf", self.pristine], check=True)
        return path

    def copy_source(self, root):
        """The tracked files of the checkout, as a clone has them."""
        files = subprocess.run(["git", "-C", ARGS.source, "ls-files", "-z"], check=True,
                               capture_output=True).stdout.decode().split("\0")
        target = os.path.join(root, "root/kestav")
        for name in filter(None, files):
            source = os.path.join(ARGS.source, name)
            if os.path.lexists(source):
                os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
                shutil.copy2(source, os.path.join(target, name), follow_symlinks=False)

    def check_programs_and_consumers(self, root, prefix):
        """The installed programs, man pages, pkg-config file and CMake package."""
        self.assertRegex(root.sh("gsltool --version"), r"gsltool \d+\.\d+\.\d+")
        self.assertIn("Usage: kestav", root.sh("kestav --help"))
        for page in ["gsltool", "kestav"]:
            # (Debian's /usr/local/man leads to /usr/local/share/man.)
            found = root.sh(f"realpath $(man -w {page})").strip()
            self.assertEqual(found, f"{prefix}/share/man/man1/{page}.1.gz")
            self.assertIn("SYNOPSIS", root.sh(f"MANWIDTH=80 man {page} | cat"))
        self.assertTrue(os.path.exists(f"{root.path}{prefix}/share/doc/kestav/gsltool.md"))
        self.assertTrue(os.path.exists(f"{root.path}{prefix}/share/doc/kestav/layout-format.md"))
        root.sh("mkdir -p /tmp/use && cp /root/consumer/consumer.c /root/consumer/CMakeLists.txt /tmp/use/")
        out = root.sh("cc /tmp/use/consumer.c $(pkg-config --cflags --libs kestav) -o /tmp/use/by-pc && "
                      "TEMP=/tmp/use /tmp/use/by-pc /tmp/use/a.gob /tmp/use/none.gsl")
        self.assertEqual(out, "/tmp/use/none.gsl: cannot open: No such file or directory\n")
        out = root.sh("cmake -S /tmp/use -B /tmp/use/build -G Ninja >/dev/null && cmake --build /tmp/use/build "
                      ">/dev/null && TEMP=/tmp/use /tmp/use/build/consumer /tmp/use/b.gob /tmp/use/none.gsl")
        self.assertEqual(out, "/tmp/use/none.gsl: cannot open: No such file or directory\n")
        self.assertEqual(os.path.getsize(f"{root.path}/tmp/use/b.gob"), 114)

    def test_install_section_word_for_word_then_the_packages_on_another_root(self):
        blocks = install_blocks(os.path.join(ARGS.source, "README.md"))
        self.assertEqual(len(blocks), 2, blocks)
        build_log = os.path.join(ARGS.work, "install-section.log")
        open(build_log, "w").close()
        path = self.fresh_root("root-readme")
        self.copy_source(path)
        shutil.copytree(os.path.join(ARGS.source, "tests/install/consumer"),
                        os.path.join(path, "root/consumer"))
        with Root(path, build_log, self.archives) as root:
            started = time.monotonic()
            log("README Install, first block (install-deps, build, cmake --install)")
            out = root.sh(blocks[0], cwd="/root/kestav")
            log(f"first block done after {time.monotonic() - started:.0f} s")
            self.assertNotIn("Could NOT find", out)
            self.assertNotRegex(out, r"(?m)^\S+:\d+:\d+: warning:|CMake Warning")
            self.check_programs_and_consumers(root, "/usr/local")
            log("README Install, second block (cpack, apt-get install ./…deb)")
            root.sh(blocks[1], cwd="/root/kestav")
            for package in ["libkestav0", "libkestav-dev", "kestav"]:
                self.assertIn("Status: install ok installed", root.sh(f"dpkg -s {package}"))
            debs = sorted(f for f in os.listdir(os.path.join(path, "root/kestav/build"))
                          if f.endswith(".deb"))
            log(f"section done after {time.monotonic() - started:.0f} s")

        packages_log = os.path.join(ARGS.work, "packages.log")
        open(packages_log, "w").close()
        second = self.fresh_root("root-packages")
        os.makedirs(os.path.join(second, "root/debs"))
        for deb in debs:
            shutil.copy(os.path.join(path, "root/kestav/build", deb), os.path.join(second, "root/debs"))
        shutil.copytree(os.path.join(ARGS.source, "tests/install/consumer"),
                        os.path.join(second, "root/consumer"))
        with Root(second, packages_log, self.archives) as root:
            log(f"apt-get install of {', '.join(debs)} on a fresh root")
            root.sh("apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                    + " ".join(f"./{d}" for d in debs), cwd="/root/debs")
            # What the checks use, installed after the packages: they bring
            # in their own dependencies, nothing of the build.
            root.sh("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "
                    "man-db gcc libc6-dev pkg-config cmake ninja-build")
            self.check_programs_and_consumers(root, "/usr")
            log("packages checked")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--mirror", default="http://deb.debian.org/debian")
    ARGS, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        sys.exit("fresh_root_test: needs root (debootstrap, chroot, mount)")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
