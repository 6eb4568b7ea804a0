#!/usr/bin/env python3
"""A small scenery made the way a modder makes one: layouts written by hand,
turned into gobs by gsltool and gathered into a library.

As a script: scenery_example.py GSLTOOL DIR writes DIR/scenery.gsl and the
map of it, DIR/scenery.svg (the picture in docs/ comes from here).
"""

import math
import os
import shutil
import subprocess
import sys

# Each area: a reference point (degrees and minutes) and its objects as
# (name, metres east, metres north, heading).
AREAS = {
    "airfield": ("N35 25.0000", "E139 16.0000", [
        *[(f"light{i}", round(300 * i * math.sin(math.radians(60)), 1),
           round(300 * i * math.cos(math.radians(60)), 1), 60.0) for i in range(10)],
        ("tower", 1500.0, -900.0, 240.0),
        ("hangar1", 2400.0, -700.0, 150.0),
        ("hangar2", 2900.0, -450.0, 150.0),
        ("fuel", 600.0, -1800.0, 0.0),
        ("radar", -2200.0, 1600.0, 90.0),
        ("bunker", -1500.0, -2500.0, 200.0),
    ]),
    "harbour": ("N35 26.0000", "E139 28.0000", [
        ("pier", 0.0, 0.0, 90.0),
        ("crane1", 1200.0, 300.0, 180.0),
        ("crane2", 2400.0, 300.0, 180.0),
        ("store1", 900.0, -1500.0, 0.0),
        ("store2", 2600.0, -1500.0, 0.0),
        ("ship", 3500.0, 3000.0, 45.0),
        ("lighthouse", -2500.0, 4200.0, 0.0),
    ]),
    "village": ("N35 34.0000", "E139 19.0000", [
        ("church", 0.0, 0.0, 270.0),
        *[(f"house{i}", -3000.0 + 1200.0 * (i % 5), -1800.0 + 1500.0 * (i // 5), 30.0 * i)
          for i in range(10)],
        ("mill", 4500.0, 3000.0, 315.0),
        ("bridge", -5000.0, 2500.0, 100.0),
    ]),
}


def layout_text(area):
    lat, lon, objects = AREAS[area]
    lines = [f"V1.0,{lat},{lon}"] + [f"{n},{e},{north},{h}" for n, e, north, h in objects]
    return "\r\n".join(lines) + "\r\n"


def build_library(gsltool, directory, env=None):
    """Writes one layout and one gob per area and the library scenery.gsl of
    them all; gives the library's path and the gob file of each area."""
    gobs = {}
    for area in AREAS:
        layout = os.path.join(directory, f"{area}.lay")
        with open(layout, "w", newline="") as f:
            f.write(layout_text(area))
        gobs[area] = os.path.join(directory, f"{area}.gob")
        subprocess.run([gsltool, "lay2gob", "-q", "-f", layout, gobs[area]], check=True,
                       env=env)
    library = os.path.join(directory, "scenery.gsl")
    shutil.copy(gobs["airfield"], library)  # a gob file is a library of one
    for area in ("harbour", "village"):
        subprocess.run([gsltool, "add", gobs[area], library], check=True, env=env)
    return library, gobs


if __name__ == "__main__":
    gsltool, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    library, _ = build_library(gsltool, out)
    subprocess.run([gsltool, "plot", "-f", library, "-o", os.path.join(out, "scenery.svg")],
                   check=True)
