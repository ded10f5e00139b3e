#!/usr/bin/python3
"""Writes crypting_oracle.txt beside this file: seeded random keys and
buffers enciphered by two independent implementations, python3-cryptography
and `openssl enc -bf-ecb`, which must agree.

A line: the four key words (hex), the clear buffer (hex), the enciphered
buffer (hex). The cipher keyed with words k0..k3 is standard ECB keyed with
the 16 bytes of the words written most significant byte first; it reads each
4-byte half of a block little-endian (so each half is byte-reversed around
the standard cipher) and inverts the bytes after the last whole block."""
import os
import random
import subprocess

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes


def swap_halves(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def with_python(key, whole):
    enc = Cipher(Blowfish(key), modes.ECB()).encryptor()
    return enc.update(whole) + enc.finalize()


def with_openssl(key, whole):
    if not whole:
        return b""
    return subprocess.run(["openssl", "enc", "-bf-ecb", "-nopad", "-K", key.hex(), "-provider", "legacy",
                           "-provider", "default"], input=whole, capture_output=True, check=True).stdout


def main():
    rng = random.Random(20261214)
    lines = []
    for n in range(40):
        words = [rng.getrandbits(32) for _ in range(4)]
        key = b"".join(w.to_bytes(4, "big") for w in words)
        length = rng.choice([0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 64, 100])
        clear = bytes(rng.getrandbits(8) for _ in range(length))
        whole = length - length % 8
        block = swap_halves(clear[:whole])
        a = with_python(key, block)
        b = with_openssl(key, block)
        assert a == b, "the two implementations disagree"
        out = swap_halves(a) + bytes(x ^ 0xFF for x in clear[whole:])
        lines.append("%s %s %s" % (" ".join("%08X" % w for w in words), clear.hex() or "-", out.hex() or "-"))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "crypting_oracle.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
