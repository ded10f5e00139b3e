# The test server peer's message cipher: Blowfish in ECB mode from
# python3-cryptography, keyed with the connection's signature and seed (key
# words 0 and 1) and the fixed shared value (words 2 and 3). A token is
# enciphered in whole 8-byte blocks whose two halves are little-endian words;
# the bytes after the last whole block are only inverted. It hides traffic
# from a casual look and nothing more: only wss:// is confidential.
#
# Written from the protocol alone; it shares nothing with the client.

import array
import struct
import warnings

with warnings.catch_warnings():
    # The library marks Blowfish deprecated; the servers speak it all the same.
    warnings.simplefilter("ignore")
    try:
        from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
    except ImportError:
        from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
    from cryptography.hazmat.primitives.ciphers import Cipher as _Cipher
    from cryptography.hazmat.primitives.ciphers import modes as _modes

BLOCK = 8
WORD_MASK = 0xFFFFFFFF
FIXED_MASK = 0xFFFFFFFFFFFFFFFF
# The fixed half of the key when no other is set: one value shared with the
# client's own default, so that both speak to each other out of the box.
FIXED_DEFAULT = 0x3C2D1E0F78695A4B

if array.array("I").itemsize != 4:
    raise ImportError("the cipher needs 4-byte array words")


def parse_fixed(text):
    """The fixed value from its text: 16 hexadecimal digits (an optional
    0x before them), the 64-bit number most significant digit first. None
    when the text is not that. The value itself is never echoed."""
    if not isinstance(text, str):
        return None
    digits = text[2:] if text[:2].lower() == "0x" else text
    if len(digits) != 16 or any(c not in "0123456789abcdefABCDEF" for c in digits):
        return None
    return int(digits, 16)


def key_bytes(signature, seed, fixed):
    """The 16 key bytes: words 0 to 3 (the signature, the seed, the low and
    the high half of the fixed value), each most significant byte first."""
    return struct.pack(">IIII", signature & WORD_MASK, seed & WORD_MASK, fixed & WORD_MASK,
                       (fixed >> 32) & WORD_MASK)


def _swap_words(data):
    """data (a multiple of 4 bytes long) with each 4-byte group reversed."""
    words = array.array("I", data)
    words.byteswap()
    return words.tobytes()


class Cipher:
    """The cipher of one connection. encrypt() and decrypt() take a whole
    token and give it back transformed, of the same length."""

    def __init__(self, signature, seed, fixed=FIXED_DEFAULT):
        algorithm = Blowfish(key_bytes(signature, seed, fixed))
        self._encryptor = _Cipher(algorithm, _modes.ECB()).encryptor()
        self._decryptor = _Cipher(algorithm, _modes.ECB()).decryptor()

    def _apply(self, context, data):
        data = bytes(data)
        whole = len(data) - len(data) % BLOCK
        out = b""
        if whole:
            # The block cipher reads its halves most significant byte first;
            # the protocol's halves are little-endian words.
            out = _swap_words(context.update(_swap_words(data[:whole])))
        return out + bytes(b ^ 0xFF for b in data[whole:])

    def encrypt(self, data):
        return self._apply(self._encryptor, data)

    def decrypt(self, data):
        return self._apply(self._decryptor, data)

    def encrypt_block(self, left, right):
        """One block given as its two words (L, R)."""
        out = self._encryptor.update(struct.pack(">II", left & WORD_MASK, right & WORD_MASK))
        return struct.unpack(">II", out)

    def decrypt_block(self, left, right):
        out = self._decryptor.update(struct.pack(">II", left & WORD_MASK, right & WORD_MASK))
        return struct.unpack(">II", out)
