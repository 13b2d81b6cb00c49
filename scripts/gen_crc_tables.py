#!/usr/bin/env python3
"""Writes platform/encodings/crc_tables.c: the slice-by-8 tables of the
three CRCs, as constant data so that no start-up work builds them.

Table 0, entry i, is the CRC register after byte i from a zero register; table k,
entry i, is the register after byte i followed by k zero bytes."""
import os


def reflected(poly):
    t0 = []
    for i in range(256):
        r = i
        for _ in range(8):
            r = (r >> 1) ^ poly if r & 1 else r >> 1
        t0.append(r)
    tables = [t0]
    for _ in range(7):
        prev = tables[-1]
        tables.append([(v >> 8) ^ t0[v & 0xFF] for v in prev])
    return tables


def msb_first(poly, width):
    top, mask = 1 << (width - 1), (1 << width) - 1
    t0 = []
    for i in range(256):
        r = i << (width - 8)
        for _ in range(8):
            r = ((r << 1) ^ poly) & mask if r & top else (r << 1) & mask
        t0.append(r)
    tables = [t0]
    for _ in range(7):
        prev = tables[-1]
        tables.append([((v << 8) & mask) ^ t0[v >> (width - 8)] for v in prev])
    return tables


def emit(out, ctype, name, tables, digits):
    out.append("const %s %s[8][256] = {" % (ctype, name))
    for t in tables:
        out.append("\t{")
        for row in range(0, 256, 8):
            out.append("\t\t" + ", ".join("0x%0*X" % (digits, v) for v in t[row:row + 8]) + ",")
        out.append("\t},")
    out.append("};")
    out.append("")


def main():
    out = ["/* Slice-by-8 tables of the CRCs; written by scripts/gen_crc_tables.py. */",
           "#include \"crc_tables.h\"", ""]
    emit(out, "uint32_t", "crc32_slice8", reflected(0xEDB88320), 8)
    emit(out, "uint32_t", "crc32_ogg_slice8", msb_first(0x04C11DB7, 32), 8)
    emit(out, "uint16_t", "crc16_ccitt_slice8", msb_first(0x1021, 16), 4)
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    path = os.path.join(top, "platform/encodings/crc_tables.c")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
