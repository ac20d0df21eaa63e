#!/usr/bin/env python3
"""Prints what add-linemender.sh checks of a Windows PE file, one fact a line:

    pe no               the file is no PE image (no MZ header, or no PE signature where it points)
    machine 014c        the COFF machine, in hex (014c: i386; 8664: x64)
    magic 010b          the optional header's magic (010b: PE32; 020b: PE32+)
    dll yes             whether the characteristics carry the DLL bit (yes or no)
    export NAME         each name of the export table
    debug NAME SIZE     each .debug_* section, with its size in the file

A file cut short or inconsistent is read as far as it holds together.

    read-pe.py FILE
"""
import struct
import sys

IMAGE_FILE_DLL = 0x2000
SYMBOL_SIZE = 18
SECTION_SIZE = 40


class Image:
    def __init__(self, data):
        self.data = data

    def u16(self, at):
        return self._unpack("<H", at, 2)

    def u32(self, at):
        return self._unpack("<I", at, 4)

    def _unpack(self, form, at, size):
        if at < 0 or at + size > len(self.data):
            raise ValueError("past the end of the file")
        return struct.unpack_from(form, self.data, at)[0]

    def text(self, at, limit=4096):
        if at < 0 or at >= len(self.data):
            raise ValueError("past the end of the file")
        end = self.data.find(b"\0", at, at + limit)
        return self.data[at:end if end >= 0 else at + limit].decode("latin-1")


def sections(image, coff, optional_size):
    """(name, virtual address, virtual size, file offset, file size) of each section. Names longer
    than eight characters (every .debug_* but .debug_info) are /N, an offset into the string table
    after the COFF symbols."""
    count = image.u16(coff + 2)
    strings = image.u32(coff + 8) + image.u32(coff + 12) * SYMBOL_SIZE
    at = coff + 20 + optional_size
    for _ in range(count):
        raw = image.data[at:at + 8].rstrip(b"\0").decode("latin-1")
        if raw.startswith("/") and raw[1:].isdigit() and image.u32(coff + 8):
            raw = image.text(strings + int(raw[1:]))
        yield raw, image.u32(at + 12), image.u32(at + 8), image.u32(at + 20), image.u32(at + 16)
        at += SECTION_SIZE


def file_offset(table, rva):
    for _, address, size, offset, raw_size in table:
        if address <= rva < address + max(size, raw_size):
            return offset + rva - address
    raise ValueError("an address outside every section")


def export_names(image, optional, magic, table):
    directories = optional + (96 if magic == 0x10B else 112)
    if image.u32(directories - 4) < 1:
        return
    rva = image.u32(directories)
    if rva == 0:
        return
    directory = file_offset(table, rva)
    names = file_offset(table, image.u32(directory + 32))
    for i in range(image.u32(directory + 24)):
        yield image.text(file_offset(table, image.u32(names + 4 * i)))


def describe(image):
    if image.data[:2] != b"MZ":
        print("pe no")
        return
    signature = image.u32(0x3C)
    if image.data[signature:signature + 4] != b"PE\0\0":
        print("pe no")
        return
    coff = signature + 4
    optional = coff + 20
    magic = image.u16(optional)
    print("machine %04x" % image.u16(coff))
    print("magic %04x" % magic)
    print("dll %s" % ("yes" if image.u16(coff + 18) & IMAGE_FILE_DLL else "no"))
    table = list(sections(image, coff, image.u16(coff + 16)))
    for name, _, _, _, raw_size in table:
        if name.startswith(".debug_"):
            print("debug %s %d" % (name, raw_size))
    if magic in (0x10B, 0x20B):
        for name in export_names(image, optional, magic, table):
            print("export %s" % name)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        image = Image(f.read())
    try:
        describe(image)
    except ValueError:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
