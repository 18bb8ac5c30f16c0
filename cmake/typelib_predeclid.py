#!/usr/bin/env python3
"""Marks every class of a type library (MSFT format, as widl writes it) as a
predeclared instance (TYPEFLAG_FPREDECLID), the flag widl's IDL does not
take. The file is changed in place; anything unexpected in its layout stops
the build with a message instead.

    typelib_predeclid.py LIBRARY.tlb
"""
import struct
import sys

MSFT = 0x5446534D
TKIND_COCLASS = 5
TYPEFLAG_FPREDECLID = 0x8
HEADER = 0x54           # the fixed header
TYPEINFO_SIZE = 0x64    # one MSFT_TypeInfoBase
FLAGS_AT = 0x30         # its TYPEFLAGS


def fail(message):
    sys.exit(f"typelib_predeclid: {sys.argv[1]}: {message}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = bytearray(open(sys.argv[1], "rb").read())
    if len(data) < HEADER or struct.unpack_from("<I", data, 0)[0] != MSFT:
        fail("not a type library in MSFT format")
    varflags = struct.unpack_from("<i", data, 0x10)[0]
    count = struct.unpack_from("<i", data, 0x20)[0]
    offsets_at = HEADER + (4 if varflags & 0x100 else 0)
    segments_at = offsets_at + 4 * count
    if count < 0 or segments_at + 16 > len(data):
        fail("the list of types runs past the end")
    offsets = struct.unpack_from(f"<{count}i", data, offsets_at)
    table, length = struct.unpack_from("<ii", data, segments_at)
    classes = 0
    for offset in offsets:
        base = table + offset
        if offset < 0 or offset + TYPEINFO_SIZE > length or base + TYPEINFO_SIZE > len(data):
            fail("a type lies outside its table")
        if struct.unpack_from("<i", data, base)[0] & 0xF != TKIND_COCLASS:
            continue
        flags = struct.unpack_from("<i", data, base + FLAGS_AT)[0]
        struct.pack_into("<i", data, base + FLAGS_AT, flags | TYPEFLAG_FPREDECLID)
        classes += 1
    if classes == 0:
        fail("no class to mark")
    open(sys.argv[1], "wb").write(data)


main()
