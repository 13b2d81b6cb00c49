#!/usr/bin/env python3
"""Writes platform/string/rstrtod_pow5.c: 5^q for q from -342 to 308
as 128-bit values {high, low}, scaled by a power of two so that bit 127 is set.

Positive powers are truncated to their top 128 bits. Negative powers are the
reciprocal 2^b / 5^-q: rounded up while 5^-q still fits in 64 bits (q >= -27),
computed with twice the bits and truncated below that."""
import os

LO, HI = -342, 308


def entry(q):
    if q >= 0:
        v = 5 ** q
        while v < 1 << 127:
            v <<= 1
        while v >= 1 << 128:
            v >>= 1
        return v
    p = 5 ** -q
    z = p.bit_length()
    if q >= -27:
        v = (1 << (z + 127)) // p + 1
    else:
        v = (1 << (2 * z + 128)) // p + 1
    while v >= 1 << 128:
        v >>= 1
    return v


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "platform", "string", "rstrtod_pow5.c")
    lines = ["/* Powers of five for the decimal parser; written by scripts/gen_pow5_table.py.",
             " * Entry q + 342 is 5^q, q from -342 to 308, scaled so that bit 127 is set. */",
             '#include "rstrtod_internal.h"', "",
             "const uint64_t rstrtod_pow5[RSTRTOD_POW5_COUNT][2] = {"]
    for q in range(LO, HI + 1):
        v = entry(q)
        assert (1 << 127) <= v < (1 << 128)
        lines.append("\t{0x%016XULL, 0x%016XULL}, /* %d */" % (v >> 64, v & ((1 << 64) - 1), q))
    lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
