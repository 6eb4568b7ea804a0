#!/usr/bin/env python3
"""kestav.exe under wine64 on a virtual X server, driven by window messages.

Usage: window_test.py WINE_RUN EXAMPLE_EXE KESTAV_EXE DRIVER_EXE OUT_DIR

Writes the example scenery folder with kestav_example.exe, then runs the
driver (window_driver.cc) in a virtual desktop of Wine's own, which draws
the windows' frames itself and takes its display from this process; the
driver starts kestav.exe on the folder, checks the window and presses Add,
then Remove. Before Add and after each report is closed, the screen is
saved as OUT_DIR/kestav-win32-window.png, kestav-win32-added.png and
kestav-win32-removed.png (from xwd). The reports must say what happened to
each gob, word for word: the gob that airfield.gsl replaced is kept and put
back, and the stock gob it carries unchanged is found in place and left;
after the Remove velk.gsl must hold exactly the gobs it held before, and
velk.gsl.bak the library as the Add left it. Then the driver adds more
libraries and changes some, and the screen is saved with the marks of their
states (kestav-win32-states.png), with an item's tooltip
(kestav-win32-tooltip.png) and the Add button's (kestav-win32-tooltip-add.png),
with the question that velk.gsl was replaced by the simulator's update
(kestav-win32-update.png) and once the libraries are back on it
(kestav-win32-updated.png). The same again at 144 dpi (150 %): the window,
aware of each monitor's dpi by its manifest, scales its layout.
Started without a folder away from velk.gsl, the window asks for one in a
folder dialog, which the driver answers, and opens on it again at the next
start without asking.
"""

import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

WINE_RUN, EXAMPLE, PROGRAM, DRIVER, OUT_DIR = sys.argv[1:6]
# Wine's desktop at each dpi: the window with room beside it for a tooltip
# (the virtual X server is larger).
DESKTOP = {96: (800, 600), 144: (1200, 900)}
REMEMBERED = "HKCU\\Software\\Kestav\\kestav"  # where kestav.exe keeps the folder chosen
# The driver's pauses after the Remove, in order (window_states.h).
STATES_PICTURES = ["states", "tooltip", "tooltip-add", "update", "updated"]


def windows_path(path):
    """A Unix path as Wine's programs see it, on drive Z:."""
    return "Z:" + path.replace("/", "\\")


def entry_names(path):
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 12)[0]
    return [data[24 + 32 * i + 12:24 + 32 * i + 32].split(b"\0")[0].decode()
            for i in range(count)]


def gobs_of(path):
    """name -> (dataSize, dataLength, block) of a library's entries."""
    with open(path, "rb") as f:
        data = f.read()
    gobs = {}
    for i in range(struct.unpack_from("<I", data, 12)[0]):
        offset, size, length = struct.unpack_from("<III", data, 24 + 32 * i)
        name = data[24 + 32 * i + 12:24 + 32 * i + 32].split(b"\0")[0].decode()
        gobs[name] = (size, length, data[offset:offset + size])
    return gobs


def xwd_to_png(xwd_path, png_path, size):
    """Converts a 24- or 32-bit ZPixmap window dump into a PNG file of its
    top left corner of `size` (width, height)."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    fields = struct.unpack_from(">25I", data, 0)
    header_size = fields[0]
    width, height = min(fields[4], size[0]), min(fields[5], size[1])
    byte_order, bits_per_pixel, line = fields[7], fields[11], fields[12]
    masks, colours = fields[13 + 1:13 + 4], fields[19]
    if bits_per_pixel not in (24, 32):
        raise ValueError(f"{xwd_path}: {bits_per_pixel} bits per pixel")
    start = header_size + 12 * colours
    step, endian = bits_per_pixel // 8, "little" if byte_order == 0 else "big"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        row = data[start + y * line:start + y * line + width * step]
        for x in range(0, width * step, step):
            pixel = int.from_bytes(row[x:x + step], endian)
            rows += bytes((pixel & m) >> s for m, s in zip(masks, shifts))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="kestav-window-")
        self.folder = os.path.join(self.temp.name, "scenery")
        self.sync = os.path.join(self.temp.name, "sync")
        os.mkdir(self.sync)
        os.makedirs(OUT_DIR, exist_ok=True)

    def tearDown(self):
        self.temp.cleanup()

    def wine(self, *args, **kwargs):
        return subprocess.run([WINE_RUN, *args], capture_output=True, text=True, timeout=120,
                              **kwargs)

    def screenshot(self, driver, name, suffix, check=None):
        ready = os.path.join(self.sync, name + ".ready")
        deadline = time.monotonic() + 60
        while not os.path.exists(ready):
            self.assertIsNone(driver.poll(), f"the driver ended before {name}")
            self.assertLess(time.monotonic(), deadline, f"no {name} within a minute")
            time.sleep(0.05)
        time.sleep(0.5)  # the last paint
        dump = os.path.join(OUT_DIR, f"kestav-win32-{name}{suffix}.xwd")
        subprocess.run(["xwd", "-root", "-silent", "-out", dump], check=True, timeout=30)
        xwd_to_png(dump, dump[:-4] + ".png", self.desktop)
        os.remove(dump)
        try:
            if check:
                check()
        finally:
            open(os.path.join(self.sync, name + ".done"), "w").close()

    def set_dpi(self, dpi):
        """The dots per inch Wine gives its programs (the prefix's setting)."""
        key = "HKCU\\Control Panel\\Desktop"
        args = (["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
                if dpi != 96 else ["reg", "delete", key, "/v", "LogPixels", "/f"])
        self.wine(*args)

    def run_window(self, dpi, mode=None, after_remove=None):
        """Runs the driver on the example folder (made anew unless it is
        there); the driver's summary. `mode`: the driver's --choose or
        --remembered; without one, the driver goes on to the states.
        `after_remove` is called while the driver waits after the Remove."""
        if not os.path.exists(self.folder):
            made = self.wine(EXAMPLE, self.folder)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        desktop = f"/desktop=kestav-test-{dpi},{DESKTOP[dpi][0]}x{DESKTOP[dpi][1]}"
        folder = self.folder if mode is None else windows_path(self.folder)
        for name in os.listdir(self.sync):
            os.remove(os.path.join(self.sync, name))
        self.desktop = DESKTOP[dpi]
        driver = subprocess.Popen(
            [WINE_RUN, "explorer", desktop, DRIVER, PROGRAM, folder, str(dpi), self.sync,
             *([mode] if mode else [])],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        suffix = ("" if dpi == 96 else f"-{dpi}dpi") + ("" if mode is None else f"-{mode[2:]}")
        try:
            self.screenshot(driver, "window", suffix)
            self.screenshot(driver, "added", suffix)
            self.screenshot(driver, "removed", suffix, after_remove)
            for name in STATES_PICTURES if mode is None else []:
                self.screenshot(driver, name, suffix)
            output, _ = driver.communicate(timeout=120)
        finally:
            if driver.poll() is None:
                driver.kill()
                driver.communicate()
        print(output)
        result = os.path.join(self.sync, "result")
        self.assertTrue(os.path.exists(result), "the driver did not finish")
        with open(result) as f:
            summary = f.read().replace("\r\n", "\n")
        self.assertIn("\n0 failed checks", summary)
        return summary

    def test_add_then_remove_gives_back_the_library(self):
        velk = os.path.join(self.folder, "velk.gsl")
        made = self.wine(EXAMPLE, self.folder)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        before = gobs_of(velk)

        def after_remove():
            self.assertEqual(gobs_of(velk), before)
            self.assertEqual(entry_names(velk + ".bak"), [
                "1e0630.gob", "1e0631.gob", "1e0632.gob", "1e0633.gob", "1f0630.gob",
                "1f0631.gob", "200640.gob", "200641.gob"])

        summary = self.run_window(96, after_remove=after_remove)
        self.assertIn(
            "REPORT 2 gob files processed\n\n6 gob areas inserted\n"
            "In velk.gsl: 4 added, 1 replaced, 1 already in place (6 gobs)\n\n"
            "The previous velk.gsl is kept as velk.gsl.bak.\n\n"
            "1e0631.gob: the earlier gob is kept and comes back when airfield.gsl is removed\n\n"
            "1e0630.gob: already in place with the same bytes; they stay when airfield.gsl is "
            "removed\nEND REPORT\n", summary)
        self.assertIn(
            "REMOVE REPORT 2 gob files processed\n\n6 gob areas removed\n"
            "In velk.gsl: 4 removed, 1 put back, 1 left as they are, 0 not present (6 gobs)\n\n"
            "The previous velk.gsl is kept as velk.gsl.bak.\n\n"
            "1e0631.gob: put back the earlier gob\n\n"
            "1e0630.gob: left as it is: it was there, with the same bytes, before airfield.gsl "
            "was added\nEND REPORT", summary)

    def remembered_folder(self):
        r = self.wine("reg", "query", REMEMBERED, "/v", "folder")
        return r.stdout.split("REG_SZ", 1)[1].strip() if r.returncode == 0 else None

    def test_asks_for_the_folder_away_from_velk_gsl_and_remembers_it(self):
        # The build's bin folder holds no velk.gsl, as the installed program's
        # folder does not: without an argument the window asks for a folder.
        self.wine("reg", "delete", REMEMBERED, "/f")
        try:
            self.run_window(96, "--choose")
            self.assertEqual(self.remembered_folder(), windows_path(self.folder) + "\\")
            self.run_window(96, "--remembered")
        finally:
            self.wine("reg", "delete", REMEMBERED, "/f")

    def test_the_layout_scales_at_150_percent(self):
        # The driver checks every control at 1.5 times its designed place and size.
        self.set_dpi(144)
        try:
            self.run_window(144)
        finally:
            self.set_dpi(96)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
