#!/usr/bin/env python3
"""gsltool plot and gsltool diff on libraries made the way modders make them:
layouts turned into gobs by gsltool and gathered into libraries
(scenery_example.py), and on containers built byte by byte.

Usage: map_diff_test.py PATH_TO_GSLTOOL [TestClass ...]
"""

import json
import math
import os
import re
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import gsltool_test
import scenery_example
from gsl_bytes import MAST, container, library, record
from gsltool_test import GsltoolTest

SVG = "{http://www.w3.org/2000/svg}"
# The metres of one latitude band of a gob's area (16384 metres of the
# latitude encoding) in the metres of layout offsets.
BAND_METRES = 16384 * 111130.55555555556 / 111130.5528


# The most a character of a name takes, in ems, in the sans-serif faces a
# viewer is likely to draw it with (DejaVu Sans, Verdana, Arial, Liberation
# Sans): the room the map reckons a label needs, and the test with it.
NARROW, WIDE = set("fijlrtI!|.,:;' "), set("mwMW")


def char_width(c):
    if ord(c) > 127:
        return 1.1
    if c in NARROW:
        return 0.55
    if c in WIDE:
        return 1.0
    if c.isupper():
        return 0.8
    if c.islower() or c.isdigit() or c in "_-":
        return 0.65
    return 1.1


def text_box(x, baseline, text, size):
    """Where a label's letters may reach: from its baseline 0.95 of the size
    up (accents over capitals) and 0.25 down (descenders)."""
    return (x, baseline - 0.95 * size, x + size * sum(char_width(c) for c in text),
            baseline + 0.25 * size)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def polygon_meets_box(points, box):
    """Whether a convex polygon and a box share a point (separating axes)."""
    corners = [(box[0], box[1]), (box[2], box[1]), (box[2], box[3]), (box[0], box[3])]
    axes = [(1, 0), (0, 1)]
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        axes.append((y1 - y2, x2 - x1))
    for ax, ay in axes:
        a = [ax * x + ay * y for x, y in points]
        b = [ax * x + ay * y for x, y in corners]
        if max(a) <= min(b) or max(b) <= min(a):
            return False
    return True


def encoded_record(name, lat, lon, heading):
    """An object record at a position, in the stored fixed-point forms."""
    metres = lat * 3600 * 30.869598
    whole = math.floor(metres)
    angle = (lon % 360) / 360 * 2 ** 32
    return (struct.pack("<H", len(name)) + name +
            b"\xcd\xcd" + struct.pack("<Hi", int((metres - whole) * 65536), whole) +
            b"\xcd\xcd" + struct.pack("<HI", 0, int(angle) & 0xFFFFFFFF) +
            b"\xcd\xcd" + bytes(14) + struct.pack("<I", int(heading % 360 / 360 * 2 ** 32)))


def gob_name(lat, lon):
    """The name of the gob that covers a position (as gsltool forms it)."""
    band = int(lat * 1800 * 30.869598) & 0xFFE000
    angle = int((lon % 360) / 360 * 2 ** 32) & 0xFFFFFFFF
    return b"%06x.gob" % (band | (angle >> 21) << 1)


class MapTest(GsltoolTest):
    """Helpers: the example scenery and the parts of a plotted map."""

    def scenery(self):
        library_path, gobs = scenery_example.build_library(gsltool_test.GSLTOOL, self.dir, self.env)
        return library_path, gobs

    def plot(self, *args):
        self.ok("plot", *args, "-o", "map.svg")
        return ET.parse(self.path("map.svg")).getroot()  # fails unless well-formed

    @staticmethod
    def marks(root):
        """(x, y, heading) of every object's mark."""
        found = []
        for use in root.iter(SVG + "use"):
            if use.get("href") != "#o":
                continue  # the legend's
            m = re.fullmatch(r"translate\(([-\d.]+) ([-\d.]+)\) rotate\(([-\d.]+)\)",
                             use.get("transform"))
            found.append(tuple(float(v) for v in m.groups()))
        return found

    @staticmethod
    def pixels_per_metre(root):
        bar = root.find(f".//{SVG}line[@id='scale-bar']")
        label = root.find(f".//{SVG}text[@id='scale-label']").text
        number, unit = label.split()
        metres = float(number) * (1000 if unit == "km" else 1)
        return (float(bar.get("x2")) - float(bar.get("x1"))) / metres

    @staticmethod
    def frames(root):
        """{gob name: (x, y, width, height)} of the framed gobs, by the name
        each frame carries (the legend's sample frame carries none)."""
        return {r.find(SVG + "title").text: tuple(float(r.get(k)) for k in ("x", "y", "width",
                                                                            "height"))
                for r in root.iter(SVG + "rect")
                if r.get("class") == "gob" and r.find(SVG + "title") is not None}

    @staticmethod
    def labels(root, css_class="name"):
        """(text, box) of the names drawn: the room their letters may take."""
        found = []
        for t in root.iter(SVG + "text"):
            if t.get("class") == css_class:
                size = float(t.get("font-size", 10))
                found.append((t.text, text_box(float(t.get("x")), float(t.get("y")), t.text, size)))
        return found

    @staticmethod
    def arrows(root):
        """The shapes each mark draws, as convex polygons in the map's pixels:
        the arrow's line (its width included) and its head."""
        mark = root.find(f".//{SVG}g[@id='o']")
        size = float(mark.find(SVG + "circle").get("r")) / 3
        shapes = []
        for x, y, heading in MapTest.marks(root):
            turn = math.radians(heading)
            place = lambda px, py: (x + px * math.cos(turn) - py * math.sin(turn),
                                    y + px * math.sin(turn) + py * math.cos(turn))
            w = 0.75 * size
            shapes.append([place(-w, 0), place(w, 0), place(w, -11 * size), place(-w, -11 * size)])
            shapes.append([place(0, -15 * size), place(3.5 * size, -9 * size),
                           place(-3.5 * size, -9 * size)])
        return shapes

    def check_labels_clear(self, root):
        """Every name lies inside the map's frame and crosses no mark, arrow
        or other name; an object whose name is not drawn keeps it on hover."""
        [area] = [r for r in root.iter(SVG + "rect") if r.get("class") == "map"]
        x, y = float(area.get("x")), float(area.get("y"))
        frame = (x, y, x + float(area.get("width")), y + float(area.get("height")))
        labels = self.labels(root) + self.labels(root, "gobname")
        r = self.dot_radius(root)
        dots = [(mx - r, my - r, mx + r, my + r) for mx, my, _ in self.marks(root)]
        arrows = self.arrows(root)
        for i, (text, box) in enumerate(labels):
            self.assertTrue(frame[0] <= box[0] and box[2] <= frame[2] and
                            frame[1] <= box[1] and box[3] <= frame[3], (text, box, frame))
            for other_text, other in labels[i + 1:]:
                self.assertFalse(overlap(box, other), (text, other_text))
            for dot in dots:
                self.assertFalse(overlap(box, dot), (text, dot))
            for shape in arrows:
                self.assertFalse(polygon_meets_box(shape, box), (text, shape))
        drawn = {text for text, _ in labels}
        titles = [u.find(SVG + "title") for u in root.iter(SVG + "use") if u.get("href") == "#o"]
        self.assertTrue(all(t is not None and t.text for t in titles))
        return [t.text.split(": ")[0] for t in titles if t.text.split(": ")[0] not in drawn]

    @staticmethod
    def dot_radius(root):
        """The radius of a mark's dot, its outline included."""
        mark = root.find(f".//{SVG}g[@id='o']")
        circle = mark.find(SVG + "circle")
        return float(circle.get("r")) + float(circle.get("stroke-width")) / 2


class PlotTest(MapTest):

    def test_marks_lie_where_the_layouts_put_them(self):
        lib, _ = self.scenery()
        root = self.plot(lib)
        marks = self.marks(root)
        self.assertEqual(len(marks), sum(len(a[2]) for a in scenery_example.AREAS.values()))
        scale = self.pixels_per_metre(root)
        # Gobs lie in name order in the library and keep their layout's order.
        start = 0
        for area in sorted(scenery_example.AREAS,
                           key=lambda a: {"airfield": 0, "harbour": 1, "village": 2}[a]):
            objects = scenery_example.AREAS[area][2]
            ours = marks[start:start + len(objects)]
            start += len(objects)
            x0, y0 = ours[0][0] - objects[0][1] * scale, ours[0][1] + objects[0][2] * scale
            for (name, east, north, heading), (x, y, turned) in zip(objects, ours):
                with self.subTest(area=area, name=name):
                    self.assertAlmostEqual(x, x0 + east * scale, delta=1.0)
                    self.assertAlmostEqual(y, y0 - north * scale, delta=1.0)  # north is up
                    self.assertAlmostEqual((turned - heading) % 360, 0, delta=0.01)

    def test_frames_scale_bar_north_arrow_and_names(self):
        lib, _ = self.scenery()
        root = self.plot(lib)
        self.assertEqual(root.tag, SVG + "svg")
        self.assertEqual(root.find(SVG + "title").text, "scenery.gsl: 3 gobs, 36 objects")
        self.assertIsNotNone(root.find(f".//{SVG}path[@id='north-arrow']"))
        self.assertIsNotNone(root.find(f".//{SVG}g[@id='legend']"))
        # Each gob's objects are framed, and the frame carries the gob's name.
        marks = self.marks(root)
        frames = self.frames(root)
        self.assertEqual(sorted(frames), ["1e0630.gob", "1e0632.gob", "1e2630.gob"])
        start = 0
        for name, area in (("1e0630.gob", "airfield"), ("1e0632.gob", "harbour"),
                           ("1e2630.gob", "village")):
            x, y, width, height = frames[name]
            count = len(scenery_example.AREAS[area][2])
            for mx, my, _ in marks[start:start + count]:
                self.assertTrue(x < mx < x + width and y < my < y + height, (name, mx, my))
            start += count
        names = [text for text, _ in self.labels(root)]
        self.assertIn("lighthouse", names)  # alone: its name fits
        self.assertEqual(len(names), len(set(names)))
        # Each name lies beside its own mark.
        by_name = dict(zip([o[0] for a in ("airfield", "harbour", "village")
                            for o in scenery_example.AREAS[a][2]], marks))
        for text, (x0, y0, x1, y1) in self.labels(root):
            mx, my, _ = by_name[text]
            self.assertLess(math.hypot((x0 + x1) / 2 - mx, (y0 + y1) / 2 - my),
                            12 + 6 * len(text), text)

    def test_cells_frame_the_gobs_areas(self):
        lib, _ = self.scenery()
        root = self.plot("--cells", lib)
        scale = self.pixels_per_metre(root)
        frames = self.frames(root)
        for name, (x, y, width, height) in frames.items():
            self.assertAlmostEqual(height / scale, BAND_METRES, delta=BAND_METRES * 0.002, msg=name)
        # 1e0630 and 1e0632 are neighbours east and west; 1e2630 lies north of 1e0630.
        a, b, c = frames["1e0630.gob"], frames["1e0632.gob"], frames["1e2630.gob"]
        self.assertAlmostEqual(a[0] + a[2], b[0], delta=0.05)
        self.assertAlmostEqual(c[1] + c[3], a[1], delta=0.05)

    def check_nothing_overlaps(self, root):
        """No two marks' dots overlap, and no name overlaps a dot or a name;
        every mark names its object on hover."""
        r = self.dot_radius(root)
        dots = [(x, y) for x, y, _ in self.marks(root)]
        for i, (x, y) in enumerate(dots):
            for u, v in dots[i + 1:]:
                self.assertGreaterEqual(math.hypot(x - u, y - v), 2 * r, (x, y, u, v))
        boxes = [box for _, box in self.labels(root) + self.labels(root, "gobname")]
        dot_boxes = [(x - r, y - r, x + r, y + r) for x, y in dots]
        overlap = lambda a, b: a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
        for i, box in enumerate(boxes):
            for other in boxes[i + 1:] + dot_boxes:
                self.assertFalse(overlap(box, other), (box, other))
        uses = [u for u in root.iter(SVG + "use") if u.get("href") == "#o"]
        self.assertTrue(all(u.find(SVG + "title") is not None for u in uses))
        return uses

    def test_at_an_airfields_scale_and_a_librarys_nothing_overlaps(self):
        lib, gobs = self.scenery()
        # The airfield again with 35 objects, some 30 m apart, as a modder's.
        lat, lon, objects = scenery_example.AREAS["airfield"]
        more = [(f"post{i}", 200.0 + 30 * (i % 5), -300.0 - 30 * (i // 5), 0.0) for i in range(19)]
        self.write("airfield35.lay", f"V1.0,{lat},{lon}\r\n" + "".join(
            f"{n},{e},{north},{h}\r\n" for n, e, north, h in objects + more))
        self.ok("-q", "lay2gob", "airfield35.lay", "airfield35.gob")
        for args in (["airfield35.gob"], [lib]):
            with self.subTest(args=args):
                root = self.plot("-f", *args)
                uses = self.check_nothing_overlaps(root)
                self.check_labels_clear(root)
                names = {t for t, _ in self.labels(root)}
                titles = {u.find(SVG + "title").text.split(":")[0] for u in uses}
                self.assertLessEqual(names, titles)
        # The airfield fills the map: not 140 pixels of a 16 km cell.
        root = self.plot("-f", "airfield35.gob")
        x, y, width, height = self.frames(root)["1e0630.gob"]
        self.assertGreater(max(width, height), 850)

    def test_labels_fit_inside_the_frame_and_cross_no_arrow(self):
        # A crowd on a grid 60 m apart, every heading, wide and long names,
        # some on the map's edges: names where they fit, the rest on hover.
        names = ["HANGAR_A_%d" % i for i in range(8)] + ["WWWWWW", "mmmm", "lighthouse",
                 "\u00c9COLE", "%%%%", "i", "tower", "Radar_Mast_2"]
        objects = [(names[i % len(names)] + ("" if i < len(names) else str(i)),
                    60.0 * (i % 7), 60.0 * (i // 7), 45.0 * (i % 8)) for i in range(35)]
        objects += [("FAR_EAST_HANGAR", 1200.0, 120.0, 90.0), ("FAR_WEST_HANGAR", -800.0, 60.0, 270.0),
                    ("NORTHERN_LIGHT", 180.0, 900.0, 0.0), ("SOUTHERN_LIGHT", 180.0, -700.0, 180.0)]
        self.write("crowd.lay", "V1.0,N35 30.0000,E139 15.0000\r\n" + "".join(
            f"{n},{e},{north},{h}\r\n" for n, e, north, h in objects))
        self.ok("-q", "lay2gob", "crowd.lay", "crowd.gob")
        root = self.plot("crowd.gob")
        unplaced = self.check_labels_clear(root)
        drawn = {text for text, _ in self.labels(root)}
        self.assertTrue(unplaced and drawn, (unplaced, drawn))
        self.assertIn("FAR_EAST_HANGAR", drawn)  # room on its left, inside the frame
        for args in (["--cells", "crowd.gob"], [self.scenery()[0]]):
            self.check_labels_clear(self.plot("-f", *args))

    def test_a_placeholder_is_left_out_and_counted(self):
        lib, _ = self.scenery()
        self.ok("empty", "1f0000.gob", "e.gob")
        self.ok("add", "e.gob", lib)
        root = self.plot(lib)
        self.assertEqual(len(self.marks(root)), 36)
        self.assertEqual(root.find(f".//{SVG}text[@id='left-out']").text,
                         "1 placeholder object of empty gobs left out")
        self.assertNotIn("1f0000.gob", self.frames(root))
        # The map keeps the scale of the scenery, not of N0 E0.
        self.assertLess(1 / self.pixels_per_metre(root), 50)
        self.assertEqual(self.plot("-f", "e.gob").find(f".//{SVG}text[@id='left-out']").text,
                         "1 placeholder object of empty gobs left out")

    def test_chosen_gobs_and_gob_files(self):
        lib, gobs = self.scenery()
        root = self.plot(lib, "1e0632.gob", "1e0630.gob", "1e0632.gob")
        self.assertEqual(len(self.marks(root)), 7 + 16)
        self.assertEqual(sorted(self.frames(root)), ["1e0630.gob", "1e0632.gob"])
        root = self.plot("-f", gobs["village"])
        self.assertEqual(len(self.marks(root)), 13)
        self.assertEqual(root.find(SVG + "title").text, "village.gob: 1 gob, 13 objects")

    def test_names_are_escaped_and_a_gob_without_objects_is_framed(self):
        self.write("odd.gsl", library([(b"1e0630.gob", record(b"a<b&c\"d\x01\xff") + MAST),
                                       (b"1e0634.gob", b"\0\0"), (b"x", b"\0\0")]))
        root = self.plot("odd.gsl")
        names = [t.text for t in root.iter(SVG + "text") if t.get("class") == "name"]
        self.assertIn('a<b&c"d\\x01\\xff', names)
        self.assertEqual(sorted(self.frames(root)), ["1e0630.gob"])
        self.assertEqual(sorted(self.frames(self.plot("-f", "--cells", "odd.gsl"))),
                         ["1e0630.gob", "1e0634.gob"])

    def test_a_map_across_the_180th_meridian_stays_in_one_piece(self):
        east, west = (10.0, 179.95), (10.0, -179.95)
        self.write("dateline.gsl", library(sorted(
            (gob_name(*p), encoded_record(b"post", *p, 0.0)) for p in (east, west))))
        root = self.plot("dateline.gsl")
        (x1, y1, _), (x2, y2, _) = self.marks(root)
        metres = abs(x1 - x2) / self.pixels_per_metre(root)
        self.assertAlmostEqual(metres, 0.1 * 111319.5 * math.cos(math.radians(10)), delta=50)
        self.assertAlmostEqual(y1, y2, delta=0.01)
        # A gob whose objects lie on both sides: all inside its frame and the map.
        east = [encoded_record(b"e%d" % i, -16.78, 179.9 + 0.02 * i, 90.0) for i in range(5)]
        west = [encoded_record(b"w%d" % i, -16.78, -179.99 + 0.02 * i, 90.0) for i in range(5)]
        self.write("strip.gsl", library([(gob_name(-16.78, 179.9), b"".join(east + west))]))
        root = self.plot("-f", "strip.gsl")
        [(fx, fy, fw, fh)] = self.frames(root).values()
        [area] = [r for r in root.iter(SVG + "rect") if r.get("class") == "map"]
        ax, aw = float(area.get("x")), float(area.get("width"))
        xs = [x for x, _, _ in self.marks(root)]
        self.assertTrue(all(fx < x < fx + fw and ax < x < ax + aw for x in xs), xs)
        self.assertEqual(xs, sorted(xs))  # west to east, over the meridian
        self.check_nothing_overlaps(root)

    def test_failures(self):
        lib, _ = self.scenery()
        self.write("empty.gsl", container([], length=32))
        self.write("notes.txt", "not a library\n")
        self.write("map.svg", "old")
        cases = [
            (["scenery.gsl", "1e0999.gob", "-o", "new.svg"],
             "gsltool: plot: scenery.gsl: gob 1e0999.gob not in scenery.gsl"),
            (["scenery.gsl", "-o", "map.svg"],
             "gsltool: plot: map.svg: exists; not replaced (use -f to replace it)"),
            (["-f", "scenery.gsl", "-o", "scenery.gsl"],
             "gsltool: plot: scenery.gsl: is also an input; not replaced"),
            (["empty.gsl", "-o", "new.svg"],
             "gsltool: plot: empty.gsl: nothing to plot: no object and no gob area"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(self.fails("plot", *args), [message])
        self.assertEqual(self.read("map.svg"), b"old")
        self.assertFalse(os.path.exists(self.path("new.svg")))
        self.assertIn("not a library", self.fails("plot", "notes.txt", "-o", "new.svg")[0])
        self.assertIn("--output is required", self.fails("plot", "scenery.gsl", code=2)[0])

    def test_thousands_of_gobs(self):
        gobs = {}
        for i in range(3000):
            lat, lon = 30.07 + (i // 60) * 0.1474, 130.08 + (i % 60) * 0.17578125
            gobs[gob_name(lat, lon)] = b"".join(
                encoded_record(b"obj%d" % k, lat + (k % 5 - 2) * 0.02, lon + (k // 5 - 2) * 0.03,
                               k * 15.0) for k in range(25))
        self.write("big.gsl", library(sorted(gobs.items())))
        root = self.plot("big.gsl")
        self.assertEqual(len(self.marks(root)), 75000)
        self.assertEqual(len(self.frames(root)), 3000)


class DiffTest(MapTest):

    def modded(self):
        """The example scenery and a custom copy: the harbour's layout edited
        and put back, the village gone, an empty gob added."""
        lib, _ = self.scenery()
        custom = self.path("custom.gsl")
        with open(lib, "rb") as f:
            self.write("custom.gsl", f.read())
        self.write("harbour2.lay", "V1.0,N35 26.0000,E139 28.0000\r\npier,0.0,0.0,90.0\r\n"
                                   "crane1,1200.0,300.0,180.0\r\ncrane3,2400.0,300.0,90.0\r\n")
        self.ok("-q", "insert-layout", "custom.gsl", "harbour2.lay")
        self.ok("remove", "1e2630.gob", "custom.gsl")
        self.ok("empty", "1f0000.gob", "e.gob")
        self.ok("add", "e.gob", "custom.gsl")
        return lib, custom

    def test_what_a_custom_library_changes(self):
        self.modded()
        self.assertEqual(self.ok("diff", "scenery.gsl", "custom.gsl").splitlines(), [
            "only in scenery.gsl: 1e2630.gob",
            "only in custom.gsl: 1f0000.gob",
            "differs: 1e0632.gob, 7 objects in scenery.gsl, 3 in custom.gsl",
            "  removed  crane2      N35 26.1620  E139 29.5876  -180.0",
            "  removed  store1      N35 25.1901  E139 28.5954     0.0",
            "  removed  store2      N35 25.1901  E139 29.7199     0.0",
            "  removed  ship        N35 27.6197  E139 30.3153    45.0",
            "  removed  lighthouse  N35 28.2676  E139 26.3462     0.0",
            "  added    crane3      N35 26.1620  E139 29.5876    90.0",
            "scenery.gsl and custom.gsl: 1 gob only in scenery.gsl, 1 only in custom.gsl, "
            "1 differ, 1 the same"])

    def test_json_and_the_other_way_round(self):
        self.modded()
        doc = json.loads(self.ok("diff", "--json", "custom.gsl", "scenery.gsl"))
        self.assertEqual((doc["a"], doc["b"]), ("custom.gsl", "scenery.gsl"))
        self.assertEqual((doc["onlyInA"], doc["onlyInB"], doc["same"]),
                         (["1f0000.gob"], ["1e2630.gob"], 1))
        [harbour] = doc["differ"]
        self.assertEqual((harbour["name"], harbour["objectsInA"], harbour["objectsInB"]),
                         ("1e0632.gob", 3, 7))
        self.assertEqual([o["name"] for o in harbour["removed"]], ["crane3"])
        self.assertEqual([o["name"] for o in harbour["added"]],
                         ["crane2", "store1", "store2", "ship", "lighthouse"])
        crane3 = harbour["removed"][0]
        self.assertAlmostEqual(crane3["latitude"], 35 + 26.1620 / 60, places=5)
        self.assertAlmostEqual(crane3["longitude"], 139 + 29.5876 / 60, places=5)
        self.assertEqual(crane3["heading"], 90.0)

    def test_objects_moved_within_a_tolerance(self):
        lib, _ = self.scenery()
        with open(lib, "rb") as f:
            self.write("custom.gsl", f.read())
        harbour = scenery_example.layout_text("harbour")
        self.write("harbour2.lay", harbour.replace("crane1,1200.0,300.0", "crane1,1200.4,300.0")
                   .replace("crane2,2400.0,300.0", "crane2,2450.0,300.0")
                   .replace("pier,0.0,0.0,90.0", "pier,0.0,0.0,95.0"))
        self.ok("-q", "insert-layout", "custom.gsl", "harbour2.lay")
        lines = self.ok("diff", "--tolerance", "1", "scenery.gsl", "custom.gsl").splitlines()
        self.assertEqual(lines[0], "differs: 1e0632.gob, 7 objects in scenery.gsl, 7 in "
                                   "custom.gsl; 2 moved by 1 m or less")
        self.assertEqual([line.split()[:2] for line in lines[1:5]],
                         [["removed", "crane2"], ["added", "crane2"], ["moved", "pier"],
                          ["moved", "crane1"]])
        self.assertTrue(lines[3].endswith("95.0  by 0.00 m, heading was 90.0"), lines[3])
        self.assertTrue(lines[4].endswith("by 0.40 m"), lines[4])
        doc = json.loads(self.ok("diff", "--json", "--tolerance", "1", "scenery.gsl",
                                 "custom.gsl"))
        [crane1] = [m for m in doc["differ"][0]["moved"] if m["name"] == "crane1"]
        self.assertAlmostEqual(crane1["metres"], 0.4, delta=0.02)
        self.assertAlmostEqual(crane1["from"]["longitude"], crane1["longitude"], delta=1e-5)
        # Without a tolerance a move is a removal and an addition.
        self.assertIn("  removed  crane1", self.ok("diff", "scenery.gsl", "custom.gsl"))
        self.assertIn("--tolerance", self.fails("diff", "--tolerance", "-1", "a", "b", code=2)[0])

    def test_gobs_that_differ_in_other_ways(self):
        hut = record(b"hut")
        self.write("a.gsl", library([(b"00000a.gob", MAST + hut + hut), (b"00000b.gob", MAST),
                                     (b"00000c.gob", MAST)]))
        self.write("b.gsl", library([(b"00000a.gob", MAST + hut), (b"00000b.gob", MAST + bytes(8)),
                                     (b"00000c.gob", MAST)]))
        self.assertEqual(self.ok("diff", "a.gsl", "b.gsl").splitlines(), [
            "differs: 00000a.gob, 3 objects in a.gsl, 2 in b.gsl",
            "  removed  hut  N35 30.0000  E139 15.0000  -45.0",
            "differs: 00000b.gob, 1 object in a.gsl, 1 in b.gsl",
            "  the same objects; other bytes of the gob differ",
            "a.gsl and b.gsl: 0 gobs only in a.gsl, 0 only in b.gsl, 2 differ, 1 the same"])
        self.assertTrue(self.ok("diff", "a.gsl", "a.gsl").endswith("0 differ, 3 the same\n"))

    def test_failures(self):
        self.write("a.gsl", library([(b"00000a.gob", MAST)]))
        self.write("notes.txt", "not a library\n")
        self.assertEqual(self.fails("diff", "a.gsl", "none.gsl"),
                         ["gsltool: diff: none.gsl: cannot open: No such file or directory"])
        self.assertIn("not a library", self.fails("diff", "notes.txt", "a.gsl")[0])
        self.fails("diff", "a.gsl", code=2)


if __name__ == "__main__":
    gsltool_test.GSLTOOL = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
