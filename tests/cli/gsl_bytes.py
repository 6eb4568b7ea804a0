"""Containers, gob files and object records built byte by byte, independently
of the code under test."""

import struct

MAGIC = b"BSGIAB3\0"

# One object record: "mast" at N35 30', E139 15', heading -45.
MAST = bytes.fromhex(
    "0400 6d617374"
    "cdcd d89f ae323c00"
    "cdcd b085 5bb00563"
    "cdcd 0000 00000000 00000000 00000000"
    "000000e0")
RECORD_TAIL = MAST[6:]  # position and heading, shared by the records below


def record(name):
    """An object record at the mast's position, under another name."""
    return struct.pack("<H", len(name)) + name + RECORD_TAIL


def container(entries, length=None, data=b"", count=None, file_size=None, magic=MAGIC):
    """A container: header, the entries (offset, size, length, name) and data.

    The data follows the directory; the file is zero-filled up to `length`.
    count and file_size default to the true values."""
    directory = b"".join(
        struct.pack("<III", off, size, ln) + name.ljust(20, b"\0")[:20]
        for off, size, ln, name in entries)
    body = directory + data
    total = max(24 + len(body), length or 0)
    body = body.ljust(total - 24, b"\0")
    head = magic + struct.pack(
        "<IIII", 100, len(entries) if count is None else count,
        total if file_size is None else file_size, 2560)
    return head + body


def library(gobs):
    """A sound library of (name, block) pairs, given in directory order.

    The blocks lie one after another on multiples of 32, after the 8 bytes
    that follow the directory; the file ends right after the last block."""
    position = 32 * (len(gobs) + 1)
    entries, data = [], bytearray(8)
    for i, (name, block) in enumerate(gobs):
        entries.append((position, len(block), len(block), name))
        data += block
        if i + 1 < len(gobs):
            data += b"\0" * (-len(block) % 32)
        position += len(block) + (-len(block) % 32)
    return container(entries, data=bytes(data))


def gob(name, block):
    return library([(name, block)])


def entry_names(data):
    """The names of a container's directory entries, in order."""
    count = struct.unpack_from("<I", data, 12)[0]
    return [data[24 + 32 * i + 12:24 + 32 * i + 32].split(b"\0")[0] for i in range(count)]


def object_count(data):
    """The object records in the block of a gob file's one entry."""
    offset, size = struct.unpack_from("<II", data, 24)
    position, count = offset, 0
    while position + 2 <= offset + size:
        n = struct.unpack_from("<H", data, position)[0]
        if n == 0:
            break
        position += n + 38
        count += 1
    return count
