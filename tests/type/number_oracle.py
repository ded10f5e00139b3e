#!/usr/bin/python3
"""Writes number_oracle.txt: pairs of fixed-point numbers (raw values, the
value times 1,000,000) with their products and quotients, computed with IEEE
doubles by the system's rule and rounded half away from zero in the sixth
decimal. Run: /usr/bin/python3 tests/type/number_oracle.py > tests/type/number_oracle.txt
"""
import math
import random

ONE = 1000000
LIMIT = 10**18 - 1
INVALID = -10**18


def from_double(d):
    if not math.isfinite(d) or d < -1e18 or d > 1e18:
        return INVALID
    d = d + 0.5 if d >= 0 else d - 0.5
    r = int(d)  # truncates toward zero
    return r if -LIMIT <= r <= LIMIT else INVALID


def mult(a, b):
    return from_double((float(b) / 1e6) * float(a))


def div(a, b):
    if b == 0:
        return INVALID
    return from_double(float(a) / (float(b) / 1e6))


def magnitude(rng):
    """A raw value whose size is spread over every decade of the range."""
    digits = rng.randint(0, 18)
    value = rng.randint(0, 10**digits)
    if value > LIMIT:
        value = LIMIT
    return -value if rng.random() < 0.5 else value


def main():
    rng = random.Random(20240611)
    pairs = []
    edges = [0, 1, -1, 5, 499999, 500000, 500001, ONE, -ONE, 3 * ONE, 7 * ONE,
             100000, 1500000, -2500000, 10**12, 10**15, LIMIT, -LIMIT, INVALID,
             999999999999 * ONE, 123456789, -987654321]
    for a in edges:
        for b in edges:
            pairs.append((a, b))
    for _ in range(2500):
        pairs.append((magnitude(rng), magnitude(rng)))
    # Small operands, where the rounding of the sixth decimal decides.
    for _ in range(1000):
        pairs.append((rng.randint(-10 * ONE, 10 * ONE), rng.randint(-10 * ONE, 10 * ONE)))
    print("# a b a*b a/b (raw values; the invalid number is %d)" % INVALID)
    for a, b in pairs:
        print(a, b, mult(a, b), div(a, b))


main()
