#!/usr/bin/env python3
"""gsltool stopped by a signal, or waiting for another program.

Usage: interrupt_test.py PATH_TO_GSLTOOL PATH_TO_STALL_FSYNC_SO

A stopped gsltool leaves neither scratch files nor a half-written library
behind and frees the scratch lock; a gsltool that finds the scratch files in
use waits, says so, and goes on when they are free.
"""

import fcntl
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

GSLTOOL = None
STALL_FSYNC = None


def gob(name, block):
    """A gob file: header, one entry, eight zero bytes, the block."""
    size = 64 + len(block)
    head = b"BSGIAB3\0" + struct.pack("<4I", 100, 1, size, 2560)
    entry = struct.pack("<3I", 64, len(block), len(block)) + name.encode().ljust(20, b"\0")
    return head + entry + bytes(8) + block


def wait_for(predicate, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return False


class InterruptTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gsltool-interrupt-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)
        self.env = dict(os.environ, TEMP=self.tmp, TMP="", TMPDIR="")
        self.library = gob("000001.gob", bytes(range(100)))
        self.write("lib.gsl", self.library)
        self.write("c.gob", gob("000002.gob", bytes(70)))

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def start(self, env, *args):
        return subprocess.Popen([GSLTOOL, *args], cwd=self.dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def test_stopped_in_the_middle_of_a_replacement(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                mark = os.path.join(self.dir, "stalled")
                env = dict(self.env, LD_PRELOAD=STALL_FSYNC, KESTAV_STALL_MARK=mark,
                           ASAN_OPTIONS="verify_asan_link_order=0:"
                                        + os.environ.get("ASAN_OPTIONS", ""))
                p = self.start(env, "add", "c.gob", "lib.gsl")
                self.assertTrue(wait_for(lambda: os.path.exists(mark)), "gsltool never synced")
                # The moment the test wants: scratch files and the new library on disk.
                self.assertIn("tkgob0.hed", os.listdir(self.tmp))
                self.assertTrue(any(".new-" in n for n in os.listdir(self.dir)))
                p.send_signal(sig)
                p.communicate(timeout=20)
                self.assertEqual(p.returncode, -sig)
                self.assertEqual(os.listdir(self.tmp), ["tkgob.lock"])
                self.assertEqual([n for n in os.listdir(self.dir) if ".new-" in n], [])
                self.assertEqual(self.read("lib.gsl"), self.library)
                os.remove(mark)
        # The lock was freed with the process: the next call runs at once.
        started = time.monotonic()
        r = subprocess.run([GSLTOOL, "add", "c.gob", "lib.gsl"], cwd=self.dir, env=self.env,
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertLess(time.monotonic() - started, 5)

    def test_waits_for_another_program_and_says_so(self):
        with open(os.path.join(self.tmp, "tkgob.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            p = self.start(self.env, "add", "c.gob", "lib.gsl")
            time.sleep(1.5)
            self.assertIsNone(p.poll(), "gsltool did not wait")
            fcntl.flock(lock, fcntl.LOCK_UN)
            out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(err, "gsltool: add: waiting for another operation to finish with "
                              + self.tmp + "\n")
        self.assertNotEqual(self.read("lib.gsl"), self.library)


if __name__ == "__main__":
    GSLTOOL, STALL_FSYNC = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
