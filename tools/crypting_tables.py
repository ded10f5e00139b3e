#!/usr/bin/env python3
"""Writes src/util/crypting_tables.cpp: the cipher's initial subkeys and
substitution boxes, the hexadecimal digits of pi after the point, taken
eight digits to a word (18 subkey words, then 4 x 256 box words).

Usage: tools/crypting_tables.py [output]  (default: the source file)"""
import os
import sys

WORDS = 18 + 4 * 256


def pi_fraction_hex(digits):
    """The first `digits` hexadecimal digits of pi after the point (Machin)."""
    guard = 10
    one = 1 << (4 * (digits + guard))

    def arctan_inv(x):
        total, term, n, sign = 0, one // x, 1, 1
        x2 = x * x
        while term:
            total += sign * (term // n)
            term //= x2
            n += 2
            sign = -sign
        return total

    pi = 4 * (4 * arctan_inv(5) - arctan_inv(239))
    fraction = (pi - 3 * one) >> (4 * guard)
    return format(fraction, "0%dx" % digits)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "util", "crypting_tables.cpp")
    hexdigits = pi_fraction_hex(8 * WORDS)
    words = [int(hexdigits[8 * i:8 * i + 8], 16) for i in range(WORDS)]
    assert words[0] == 0x243F6A88 and words[17] == 0x8979FB1B and words[18] == 0xD1310BA6
    assert words[-1] == 0x3AC372E6

    def rows(values):
        lines = []
        for i in range(0, len(values), 6):
            lines.append("    " + ", ".join("0x%08X" % v for v in values[i:i + 6]) + ",")
        return "\n".join(lines)

    text = (
        "// The cipher's initial subkeys and substitution boxes: the hexadecimal\n"
        "// digits of pi after the point. Made by tools/crypting_tables.py; do not\n"
        "// edit by hand.\n"
        "#include \"util/crypting.h\"\n\n"
        "const uint32_t Crypting_P[18] = {\n" + rows(words[:18]) + "\n};\n\n"
        "const uint32_t Crypting_S[4 * 256] = {\n" + rows(words[18:]) + "\n};\n")
    with open(out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
