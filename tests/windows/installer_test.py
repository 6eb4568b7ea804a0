#!/usr/bin/env python3
"""The Windows packages of one build: the MSI installer and the portable zip.

Usage: installer_test.py --arch x64|x86 --msi M --zip Z --names FILE --source DIR
                         --cc CC --dlltool DLLTOOL [--wine WINE_RUN --example EXE
                         --driver EXE --wixl WIXL --msibuild MSIBUILD] [TestClass ...]

- The MSI asks for a per-user installation (its Property table and summary,
  read with msiinfo) and holds exactly the files of the zip, which are the
  programs, the documents and the developer's kit.
- Its tables as Windows Installer reads them: the Start-menu entry's key path
  is a registry value under root -1 (the user's or the machine's hive, by
  ALLUSERS), the programs and the DLL carry the versions of their version
  resources, and the product code is the one of this version and
  architecture, under the fixed upgrade code with a major-upgrade rule.
- A C program builds against the kit: with its import library, and with one
  made from its module definition file; with --wine it runs, too.
- With --wine, in a fresh Wine prefix: the MSI installs silently with a
  Start-menu entry; the installed gsltool.exe lists a library and the
  installed kestav.exe, started without a folder as from the Start menu, asks
  for one (the window driver answers) and adds the custom libraries; the
  uninstall then leaves nothing but the folder the user chose. Installing
  the same package again, and then a newer version made from the same files,
  leaves one registered product each time, with the key path present.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

ARGS = None
KIT = ["kestav-sdk/include/kestav.h", "kestav-sdk/lib/kestav.def", "kestav-sdk/lib/kestav.dll.a",
       "kestav-sdk/pascal/Kestav.pas"]
PROGRAMS = ["gsltool.exe", "kestav.dll", "kestav.exe"]
DOCS = ["kestav-docs/CHANGELOG.md", "kestav-docs/LICENSE.txt", "kestav-docs/gsltool.md",
        "kestav-docs/layout-format.md"]


def run(argv, timeout=300, **kwargs):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kwargs)
    if r.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, argv))} exited {r.returncode}:\n{r.stdout}{r.stderr}")
    return r.stdout


def msi_table(name, msi=None):
    """The rows of an MSI table as dictionaries."""
    lines = run(["msiinfo", "export", msi or ARGS.msi, name]).splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]


def msi_files():
    """The files the MSI installs, as paths below its install folder."""
    folders = {row["Directory"]: row for row in msi_table("Directory")}

    def path(directory):
        if directory == "INSTALLDIR":
            return ""
        row = folders[directory]
        return path(row["Directory_Parent"]) + row["DefaultDir"].split("|")[-1] + "/"

    components = {row["Component"]: row["Directory_"] for row in msi_table("Component")}
    return sorted(path(components[row["Component_"]]) + row["FileName"].split("|")[-1]
                  for row in msi_table("File"))


def make_packages():
    """cmake/windows/make_packages.py, for its product codes and to make a newer MSI."""
    sys.path.insert(0, os.path.join(ARGS.source, "cmake", "windows"))
    import make_packages as module
    return module


def fixed_file_version(data):
    """The file version of a PE file's version resource (VS_FIXEDFILEINFO), as a.b.c.d."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def zip_files():
    with zipfile.ZipFile(ARGS.zip) as z:
        return sorted(z.namelist())


def answer_pauses(sync):
    """Lets the window driver go on at once where it waits for screenshots."""
    deadline = time.monotonic() + 180
    while time.monotonic() < deadline and not os.path.exists(os.path.join(sync, "result")):
        for name in os.listdir(sync):
            done = os.path.join(sync, name[:-len(".ready")] + ".done")
            if name.endswith(".ready") and not os.path.exists(done):
                open(done, "w").close()
        time.sleep(0.05)


def gobs_of(library):
    """A library's gobs: name -> the bytes of its block."""
    count = struct.unpack_from("<I", library, 12)[0]
    gobs = {}
    for i in range(count):
        offset, size = struct.unpack_from("<II", library, 24 + 32 * i)
        name = library[24 + 32 * i + 12:24 + 32 * i + 32].split(b"\0")[0].decode()
        gobs[name] = library[offset:offset + size]
    return gobs


class PackageTest(unittest.TestCase):
    def test_msi_and_zip_hold_the_same_files(self):
        self.assertEqual(zip_files(), sorted(PROGRAMS + DOCS + KIT))
        self.assertEqual(msi_files(), zip_files())

    def test_msi_installs_for_the_user_alone(self):
        properties = {row["Property"]: row["Value"] for row in msi_table("Property")}
        self.assertEqual(properties["ALLUSERS"], "2")
        self.assertEqual(properties["MSIINSTALLPERUSER"], "1")
        summary = run(["msiinfo", "suminfo", ARGS.msi])
        # Word count bit 3: no administrator is needed; bit 1: files compressed.
        word_count = int(re.search(r"^Source: (\d+)", summary, re.M).group(1))
        self.assertEqual(word_count & 8, 8, summary)
        platform = "x64" if ARGS.arch == "x64" else "Intel"
        self.assertRegex(summary, rf"Template: {platform};1033")
        shortcuts = msi_table("Shortcut")
        self.assertEqual([(s["Directory_"], s["Name"], s["Target"]) for s in shortcuts],
                         [("ProgramMenuFolder", "Kestav", "[INSTALLDIR]kestav.exe")])

    def test_start_menu_key_path_is_under_the_installation_s_hive(self):
        # Root -1: HKCU for a per-user installation, HKLM for a per-machine one.
        rows = [r for r in msi_table("Registry") if r["Component_"] == "StartMenuEntry"]
        self.assertEqual([(r["Root"], r["Key"], r["Name"]) for r in rows],
                         [("-1", "Software\\Kestav\\Installer", "StartMenuEntry")])
        component = {r["Component"]: r for r in msi_table("Component")}["StartMenuEntry"]
        self.assertEqual(component["KeyPath"], rows[0]["Registry"])

    def test_programs_and_dll_carry_their_versions(self):
        properties = {row["Property"]: row["Value"] for row in msi_table("Property")}
        version = properties["ProductVersion"] + ".0"
        files = {row["FileName"].split("|")[-1]: row for row in msi_table("File")}
        with zipfile.ZipFile(ARGS.zip) as z:
            for name in PROGRAMS:
                self.assertEqual(fixed_file_version(z.read(name)), version, name)
                self.assertEqual(files[name]["Version"], version, name)
        self.assertEqual({n for n, row in files.items() if row["Version"]}, set(PROGRAMS))

    def test_one_product_code_per_version_under_a_fixed_upgrade_code(self):
        properties = {row["Property"]: row["Value"] for row in msi_table("Property")}
        code = make_packages().product_code(properties["ProductVersion"], ARGS.arch)
        self.assertEqual(properties["ProductCode"], "{" + code + "}")
        upgrade = {"x64": "{AECD84B5-CFBE-44B4-B586-342926806597}",
                   "x86": "{8B9AD115-2736-407F-B82B-4BAEB7D33307}"}[ARGS.arch]
        self.assertEqual(properties["UpgradeCode"].upper(), upgrade)
        # The major-upgrade rule: older versions of the upgrade code are found
        # and removed before the new files go in.
        self.assertIn(upgrade, [row["UpgradeCode"].upper() for row in msi_table("Upgrade")])
        actions = [row["Action"] for row in msi_table("InstallExecuteSequence")]
        self.assertIn("RemoveExistingProducts", actions)

    def test_window_asks_for_no_more_rights_than_the_user_has(self):
        # Its embedded manifest: a write to a protected folder then fails with
        # a reason instead of landing in a per-user copy of the folder.
        with zipfile.ZipFile(ARGS.zip) as z:
            program = z.read("kestav.exe")
        self.assertIn(b'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>', program)

    def test_module_definition_file_lists_the_exported_names(self):
        with zipfile.ZipFile(ARGS.zip) as z:
            definition = z.read("kestav-sdk/lib/kestav.def").decode()
        self.assertIn("LIBRARY kestav.dll\n", definition)
        listed = {line.strip().split("=")[0] for line in definition.split("EXPORTS\n", 1)[1].splitlines()}
        with open(ARGS.names) as f:
            self.assertEqual(listed, {line.strip() for line in f if line.strip()})


class KitTest(unittest.TestCase):
    """A C program built against the unpacked zip's kit, as a user would."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestav-kit-")
        self.addCleanup(shutil.rmtree, self.work, True)
        with zipfile.ZipFile(ARGS.zip) as z:
            z.extractall(self.work)
        self.kit = os.path.join(self.work, "kestav-sdk")

    def build(self, library_dir, name):
        program = os.path.join(self.work, name)
        run([ARGS.cc, "-Wall", "-Werror", os.path.join(ARGS.source, "tests/install/consumer/consumer.c"),
             f"-I{self.kit}/include", f"-L{library_dir}", "-lkestav", "-o", program])
        return program

    def check_runs(self, program):
        if not ARGS.wine:
            return
        gob = os.path.join(self.work, "a.gob")
        env = dict(os.environ, TEMP=self.work)
        out = run([ARGS.wine, program, gob, os.path.join(self.work, "none.gsl")], env=env)
        self.assertEqual(os.path.getsize(gob), 114)
        self.assertIn("none.gsl: cannot open", out)

    def test_links_with_the_import_library(self):
        program = self.build(os.path.join(self.kit, "lib"), "consumer.exe")
        self.check_runs(program)

    def test_links_with_a_library_made_from_the_definition_file(self):
        made = os.path.join(self.work, "from-def")
        os.mkdir(made)
        run([ARGS.dlltool, "-d", os.path.join(self.kit, "lib", "kestav.def"),
             "-l", os.path.join(made, "libkestav.a")])
        program = self.build(made, "consumer-def.exe")
        self.check_runs(program)


class WineInstallTest(unittest.TestCase):
    """Install and uninstall in a fresh Wine prefix."""

    @classmethod
    def setUpClass(cls):
        if not ARGS.wine:
            raise unittest.SkipTest("no wine64")
        cls.work = tempfile.mkdtemp(prefix="kestav-msi-")
        cls.prefix = os.path.join(cls.work, "prefix")
        # No menu entries on the host for the Start-menu entry.
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                       WINEDLLOVERRIDES="winemenubuilder.exe=d")
        cls.wine(["wineboot", "-i"])

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["/usr/lib/wine/wineserver64", "-k"], env=cls.env, capture_output=True)
        shutil.rmtree(cls.work, True)

    @classmethod
    def wine(cls, argv, **kwargs):
        out = run([ARGS.wine, *argv], env=cls.env, **kwargs)
        # The registry reaches its files when the server has flushed it.
        subprocess.run(["/usr/lib/wine/wineserver64", "-w"], env=cls.env, timeout=120)
        return out

    def drive_files(self):
        drive = os.path.join(self.prefix, "drive_c")
        found = set()
        for folder, dirs, names in os.walk(drive):
            for name in dirs + names:
                found.add(os.path.relpath(os.path.join(folder, name), drive).lower())
        return found

    def registry_entries(self):
        """(key, value name) of every registry value that mentions Kestav."""
        entries = set()
        for hive in ["system.reg", "user.reg"]:
            key = ""
            with open(os.path.join(self.prefix, hive), encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("["):
                        key = line[1:line.rindex("]")]
                    elif "kestav" in (key + line).lower() and line.startswith('"'):
                        entries.add((key.replace("\\\\", "\\"), line.split("=")[0].strip('"')))
        return entries

    def installed_folder(self):
        """The folder the MSI put kestav.dll in, as Windows names it (C:\\...)."""
        drive = os.path.join(self.prefix, "drive_c")
        found = [os.path.relpath(folder, drive) for folder, _, names in os.walk(drive)
                 if "kestav.dll" in names and os.path.basename(folder).lower() == "kestav"]
        self.assertEqual(len(found), 1, found)
        return "C:\\" + found[0].replace("/", "\\")

    def registrations(self):
        """The product codes Windows Installer holds as installed Kestav
        products: the Uninstall entries and the installer's own product keys."""
        keys = {}
        for hive in ["system.reg", "user.reg"]:
            key = None
            with open(os.path.join(self.prefix, hive), encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("["):
                        key = line[1:line.rindex("]")].replace("\\\\", "\\")
                        keys.setdefault(key, "")
                    elif key is not None:
                        keys[key] += line
        uninstall = {k.rsplit("\\", 1)[1] for k, values in keys.items()
                     if "\\Uninstall\\{" in k and '"DisplayName"="Kestav' in values}
        products = {k.rsplit("\\", 1)[1] for k, values in keys.items()
                    if re.search(r"\\Installer\\Products\\[0-9A-F]{32}$", k)
                    and '"ProductName"="Kestav' in values}
        return uninstall, len(products)

    def key_path_present(self):
        """The Start-menu entry's key path, in the hive root -1 names for the
        installation: the user's for a per-user one, the machine's for a
        per-machine one (which wine's installer may make of ALLUSERS=2)."""
        for hive in ["user.reg", "system.reg"]:
            with open(os.path.join(self.prefix, hive), encoding="utf-8", errors="replace") as f:
                text = f.read()
            if re.search(r'^\[Software\\\\(Wow6432Node\\\\)?Kestav\\\\Installer\][^\[]*'
                         r'"StartMenuEntry"=dword:00000001', text, re.M):
                return True
        return False

    def assert_one_registration(self, msi):
        code = {row["Property"]: row["Value"] for row in msi_table("Property", msi)}["ProductCode"]
        self.assertEqual(self.registrations(), ({code}, 1))
        self.assertTrue(self.key_path_present())

    def newer_msi(self):
        """The same files as a newer version, made as the build makes its MSI."""
        packages = make_packages()
        version = {row["Property"]: row["Value"] for row in msi_table("Property")}["ProductVersion"]
        major, minor, patch = version.split(".")
        newer = f"{major}.{minor}.{int(patch) + 1}"
        stage = os.path.join(self.work, "newer-stage")
        with zipfile.ZipFile(ARGS.zip) as z:
            z.extractall(stage)
        msi = os.path.join(self.work, f"kestav-{newer}.msi")
        packages.write_msi(stage, packages.staged_files(stage), argparse.Namespace(
            wxs=os.path.join(ARGS.source, "cmake", "windows", "kestav.wxs"), arch=ARGS.arch,
            version=newer, wixl=ARGS.wixl, msibuild=ARGS.msibuild, msi=msi))
        return msi

    def test_install_run_and_uninstall(self):
        before = self.drive_files()
        self.wine(["msiexec", "/i", ARGS.msi, "/qn"])
        installed = self.drive_files() - before
        folder = self.installed_folder()
        relative = folder[3:].replace("\\", os.sep).lower()
        expected = {os.path.join(relative, f.replace("/", os.sep)).lower() for f in zip_files()}
        self.assertLessEqual(expected, installed)
        self.assertTrue(any(f.endswith(os.path.join("start menu", "programs", "kestav.lnk"))
                            for f in installed), sorted(installed))
        self.assert_one_registration(ARGS.msi)
        chosen = self.run_installed_programs(folder)
        # The same package again, then a newer version over it: one product.
        self.wine(["msiexec", "/i", ARGS.msi, "/qn"])
        self.assert_one_registration(ARGS.msi)
        newer = self.newer_msi()
        self.wine(["msiexec", "/i", newer, "/qn"])
        self.assert_one_registration(newer)
        self.assertLessEqual(expected, self.drive_files() - before)
        self.wine(["msiexec", "/x", newer, "/qn"])
        self.assertEqual(self.registrations(), (set(), 0))
        # Windows Installer keeps its own folder of cached packages (emptied
        # again); the operations the user ran left their scratch lock in the
        # user's temporary folder, and the folder the window was pointed at
        # stays remembered. Nothing else is left.
        left = self.drive_files() - before - {os.path.join("windows", "installer")}
        self.assertEqual(left, {os.path.join("users", os.environ.get("USER", "root"), "temp",
                                             "tkgob.lock")})
        self.assertEqual(self.registry_entries(), {("Software\\Kestav\\kestav", "folder")})
        self.assertTrue(chosen)

    def run_installed_programs(self, folder):
        scenery = os.path.join(self.work, "scenery")
        self.wine([ARGS.example, scenery])
        chosen = "Z:" + scenery.replace("/", "\\")
        listed = self.wine([folder + "\\gsltool.exe", "list", chosen + "\\velk.gsl"])
        self.assertIn("1e0630.gob", listed)
        with open(os.path.join(scenery, "velk.gsl"), "rb") as f:
            stock = f.read()
        # Started without a folder, as the Start-menu entry starts it: the
        # window asks for one, and the driver chooses the scenery folder.
        sync = os.path.join(self.work, "sync")
        os.mkdir(sync)
        answering = threading.Thread(target=answer_pauses, args=(sync,), daemon=True)
        answering.start()
        driver = subprocess.run(
            [ARGS.wine, "explorer", "/desktop=kestav-msi,800x600", ARGS.driver,
             folder + "\\kestav.exe", chosen, "96", sync, "--choose"],
            env=self.env, capture_output=True, text=True, timeout=180)
        with open(os.path.join(sync, "result")) as f:
            summary = f.read().replace("\r\n", "\n")
        self.assertIn("\n0 failed checks", summary, driver.stdout)
        self.assertIn("REPORT 2 gob files processed\n\n6 gob areas inserted\n"
                      "In velk.gsl: 4 added, 1 replaced, 1 already in place (6 gobs)", summary)
        self.assertIn("REMOVE REPORT 2 gob files processed\n\n6 gob areas removed\n"
                      "In velk.gsl: 4 removed, 1 put back, 1 left as they are", summary)
        # The Add, then the Remove, give back the gobs of the library as it
        # shipped, each byte for byte (where in the file each lies may differ).
        with open(os.path.join(scenery, "velk.gsl"), "rb") as f:
            self.assertEqual(gobs_of(f.read()), gobs_of(stock))
        return chosen


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ["arch", "msi", "zip", "names", "source", "cc", "dlltool", "wine", "example",
                   "driver", "wixl", "msibuild"]:
        parser.add_argument(f"--{option}", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
