#!/usr/bin/python3
# Tests of the test server peer (tools/peer): its codec against the protocol's
# own byte examples, its refusal of non-loopback addresses, and every scripted
# behaviour over raw TCP, ws:// and wss://, seen from plain sockets and from
# the websockets library's client.

import asyncio
import json
import os
import queue
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_DIR = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "peer")
PEER = os.path.join(PEER_DIR, "peer.py")
sys.dont_write_bytecode = True
sys.path.insert(0, PEER_DIR)
import cipher  # noqa: E402
import peer  # noqa: E402
import wire  # noqa: E402

PYTHON = "/usr/bin/python3"
DEADLINE = 10.0


def message(mid, ref, body=b"", backend=None):
    head = b"" if backend is None else bytes([backend])
    return head + struct.pack("<I", mid) + ref + body


def full_ref(name):
    return b"\xff" + struct.pack("<I", len(name)) + name


def hello(tier=b"T1", checksum=0x01020304, signature=0, seed=None, backends=None, fold=None, compress=1,
          name=b"", text=b"KWT1.2.4", fixed=1):
    """A client's opening token, built field by field from the handshake's
    table (the fields after the signature only when given)."""
    out = text + bytes([fixed, compress]) + struct.pack("<I", len(name)) + name
    out += struct.pack("<I", len(tier)) + tier + struct.pack("<II", checksum, signature)
    if seed is not None:
        out += struct.pack("<I", seed)
    if backends is not None:
        out += struct.pack("<I", backends)
    if fold is not None:
        out += bytes([fold])
    return out


class CodecTest(unittest.TestCase):
    def test_confirmations_are_the_documented_bytes(self):
        self.assertEqual(wire.confirmation(5).hex(" "), "05 00 00 80")
        self.assertEqual(wire.confirmation(5, pending=3).hex(" "), "05 00 00 c0 03 00 00 00")
        self.assertEqual(wire.confirmation(7, backends=3, backend=2).hex(" "), "02 07 00 00 80")
        self.assertEqual(wire.preferred_backend(2).hex(" "), "00 02")

    def test_server_tokens_decode_by_class(self):
        d = wire.HeaderDecoder()
        cases = [
            ("05000080", {"class": "confirmation", "id": 5}),
            ("050000c003000000", {"class": "confirmation-pending", "id": 5, "pending": 3}),
            ("09000040", {"class": "invalidation", "id": 9}),
            ("0500008001", {"class": "confirmation", "id": 5, "error": "bytes after the last field"}),
            ("050000", {"class": "malformed", "error": "no first word"}),
        ]
        for hexbytes, want in cases:
            head = d.decode(bytes.fromhex(hexbytes))
            for key, value in want.items():
                self.assertEqual(head.get(key), value, (hexbytes, key, head))

    def test_backend_byte_and_backend_request(self):
        d = wire.HeaderDecoder(backends=3)
        self.assertEqual(d.decode(b"\x00"), {"backend": 0, "class": "backend-request"})
        head = d.decode(b"\x02" + wire.confirmation(4))
        self.assertEqual((head["backend"], head["class"], head["id"]), (2, "confirmation", 4))
        self.assertIn("error", d.decode(b"\x00\x01"))
        # A single-backend connection has no backend byte.
        self.assertEqual(wire.HeaderDecoder().decode(b"\x01\x00\x00\x80")["id"], 1)

    def test_endpoint_references_through_move_to_front_lists(self):
        d = wire.HeaderDecoder(compress=True)
        a = d.decode(message(1, full_ref(b"A"), b"\x01\x02"))
        b = d.decode(message(2, full_ref(b"B")))
        a2 = d.decode(message(3, b"\x01"))
        self.assertEqual([(h["id"], h["ref"], h["endpoint"]) for h in (a, b, a2)],
                         [(1, 255, "A"), (2, 255, "B"), (3, 1, "A")])
        self.assertEqual(a["body"], "0102")
        self.assertEqual(d.lists[0].values, [b"A", b"B"])
        bad = d.decode(message(4, b"\x05"))
        self.assertIn("beyond 2", bad["error"])
        # Each backend has its own list; without compression the name is plain.
        d3 = wire.HeaderDecoder(backends=2, compress=True)
        d3.decode(message(1, full_ref(b"A"), backend=1))
        self.assertIn("error", d3.decode(message(1, b"\x00", backend=2)))
        plain = wire.HeaderDecoder().decode(message(1, struct.pack("<I", 3) + b"X-Q", b"zz"))
        self.assertEqual((plain["endpoint"], plain["body"]), ("X-Q", "7a7a"))

    def test_move_to_front_list_drops_the_least_recent(self):
        lst = wire.MoveToFront()
        for i in range(256):
            lst.full(b"%d" % i)
        self.assertEqual(len(lst.values), 255)
        self.assertEqual(lst.values[0], b"255")
        self.assertNotIn(b"0", lst.values)
        self.assertEqual(lst.at(254), b"1")
        self.assertEqual(lst.values[0], b"1")

    def test_tcp_frames(self):
        self.assertEqual(wire.frame_tcp(b"").hex(" "), "00 00 00 04")
        self.assertEqual(wire.frame_tcp(b"\xab").hex(" "), "00 00 00 05 ab")

    def test_tcp_prefix_bounds(self):
        for prefix, fault in [(3, "short"), (0, "short"), (4, None), (299_999_999, None),
                              (300_000_000, "big"), (0xFFFFFFFF, "big")]:
            d = wire.TcpDecoder()
            tokens = d.feed(struct.pack(">I", prefix))
            self.assertEqual(d.fault, fault, prefix)
            self.assertEqual(tokens, [b""] if prefix == 4 else [], prefix)

    def test_tcp_stream_cut_anywhere_gives_the_same_tokens(self):
        tokens = [b"", b"one", bytes(range(256)) * 3]
        stream = b"".join(wire.frame_tcp(t) for t in tokens)
        for at in range(len(stream) + 1):
            d = wire.TcpDecoder()
            self.assertEqual(d.feed(stream[:at]) + d.feed(stream[at:]), tokens, at)
        d = wire.TcpDecoder()
        self.assertEqual(d.feed(wire.frame_tcp(b"a") + wire.frame_tcp(b"b") + b"\x00\x00"), [b"a", b"b"])
        self.assertEqual(d.feed(b"\x00\x05c"), [b"c"])

    def test_ws_frame_lengths(self):
        for n, head in [(0, "8200"), (125, "827d"), (126, "827e007e"), (65535, "827effff"),
                        (65536, "827f0000000000010000")]:
            self.assertEqual(wire.frame_ws(b"x" * n)[:len(head) // 2].hex(), head, n)
            self.assertEqual(len(wire.frame_ws(b"x" * n)), len(head) // 2 + n)
        self.assertEqual(wire.frame_ws(b"hi", wire.WS_TEXT).hex(), "81026869")
        self.assertEqual(wire.fragments_ws(b"abcd", [1, 3]).hex(),
                         "0201" + "61" + "0002" + "6263" + "8001" + "64")

    def test_hello_fields(self):
        first = wire.parse_hello(hello())
        self.assertEqual(first, {"protocol": "KWT1.2.4", "fixed": 1, "compress": True, "name": "", "tier": "T1",
                                 "checksum": 0x01020304, "signature": 0})
        # 8 + 1 + 1 + 4 + (4 + 2) + 4 + 4 bytes, as the first connection of a tier sends.
        self.assertEqual(len(hello()), 28)
        self.assertEqual(hello()[:16].hex(), "4b5754312e322e340101000000000200")
        held = wire.parse_hello(hello(signature=0x11223344, seed=0x55667788, backends=1))
        self.assertEqual((held["seed"], held["backends"], "fold" in held), (0x55667788, 1, False))
        fold = wire.parse_hello(hello(signature=9, seed=1, backends=2, fold=1, compress=0))
        self.assertEqual((fold["backends"], fold["fold"], fold["compress"]), (2, True, False))

    def test_hello_faults(self):
        cases = [
            (b"", "cut short at the protocol text"),
            (hello(text=b"KWT1.2.5"), "the protocol text is 'KWT1.2.5'"),
            (hello(fixed=0), "the fixed flag is 0, not 1"),
            (hello(compress=2), "the compress flag byte is 2, not 0 or 1"),
            (hello()[:13], "cut short at the client name"),
            (hello()[:-1], "cut short at the signature"),
            (hello() + b"\x00", "1 bytes after the last field"),
            # A signature brings its seed and backend count; two or more backends the fold byte.
            (hello(signature=9), "cut short at the seed"),
            (hello(signature=9, seed=1), "cut short at the backends"),
            (hello(signature=9, seed=1, backends=2), "cut short at the fold flag"),
            (hello(signature=9, seed=1, backends=2, fold=3), "the fold flag byte is 3, not 0 or 1"),
            (hello(signature=9, seed=1, backends=1, fold=0), "1 bytes after the last field"),
            (hello(signature=9, seed=1, backends=0x80000002, fold=1), "the backend count 2147483650 has bit 31 set"),
            (b"KWT1.2.4\x01\x01" + struct.pack("<II", 0, 0xFFFFFFFF) + b"T1", "cut short at the tier name"),
        ]
        for token, error in cases:
            self.assertEqual(wire.parse_hello(token).get("error"), error, token.hex())

    def test_replies_are_the_documented_bytes(self):
        self.assertEqual(wire.reply_code(1, 100).hex(" "), "01 00 00 00 64 00 00 00")
        self.assertEqual(wire.reply_code(2).hex(" "), "02 00 00 00")
        self.assertEqual(wire.reply_code(3).hex(" "), "03 00 00 00")
        self.assertEqual(wire.reply_new(0x04030201, 0x08070605, 1, True, 7).hex(" "),
                         "01 02 03 04 05 06 07 08 01 00 00 00 07 00 00 00")
        self.assertEqual(wire.reply_new(4, 5, 3, True, 7).hex(" "),
                         "04 00 00 00 05 00 00 00 03 00 00 00 01 07 00 00 00")

    def test_new_identities_are_fresh_and_fold_only_with_backends(self):
        class Drawn:
            def __init__(self, values):
                self.values = list(values)

            def randint(self, low, high):
                value = self.values.pop(0)
                assert low <= value <= high, (low, value, high)
                return value

        p = peer.Peer(None)
        p.identities[4] = {"seed": 0, "backends": 1, "fold": False}
        p.random = Drawn([4, 5, 99])
        conn = type("C", (), {"decoder": wire.HeaderDecoder(backends=1), "fold": True})()
        self.assertEqual(p.new_identity({"new": True}, conn, hold=True),
                         {"signature": 5, "seed": 99, "backends": 1, "fold": False})
        self.assertEqual(sorted(p.identities), [4, 5])
        self.assertEqual(p.new_identity({"new": True, "signature": 6, "seed": 1, "backends": 2}, conn, hold=False),
                         {"signature": 6, "seed": 1, "backends": 2, "fold": True})
        self.assertEqual(sorted(p.identities), [4, 5])

    def test_listen_addresses(self):
        for text, want in [("127.0.0.1:0", ("127.0.0.1", 0)), ("[::1]:8080", ("::1", 8080)),
                           ("::1:0", ("::1", 0)), ("0.0.0.0:0", None), ("localhost:0", None),
                           ("10.0.0.1:0", None), ("[::]:0", None), ("127.0.0.1", None),
                           ("127.0.0.1:70000", None), ("127.0.0.2:0", None)]:
            self.assertEqual(peer.parse_listen(text), want, text)


# The cipher's own example: signature, seed and fixed value, and what they
# make of a block, of a ninth byte and of a 4-byte confirmation.
SIGNATURE = 0xF0E1D2C3
SEED = 0xB4A59687
FIXED = 0x3C2D1E0F78695A4B


class CipherTest(unittest.TestCase):
    def test_the_protocol_examples(self):
        c = cipher.Cipher(SIGNATURE, SEED, FIXED)
        self.assertEqual(c.encrypt(bytes.fromhex("98badcfe10325476")).hex(" "), "87 28 14 93 5c e1 3b ee")
        self.assertEqual(c.encrypt(bytes.fromhex("98badcfe1032547601")).hex(" "), "87 28 14 93 5c e1 3b ee fe")
        self.assertEqual(c.encrypt(bytes.fromhex("05000080")).hex(" "), "fa ff ff 7f")
        self.assertEqual(c.decrypt(bytes.fromhex("872814935ce13beefe")).hex(), "98badcfe1032547601")
        # The default fixed value is the example's.
        self.assertEqual(cipher.FIXED_DEFAULT, FIXED)
        self.assertEqual(cipher.Cipher(SIGNATURE, SEED).encrypt(bytes.fromhex("98badcfe10325476")).hex(),
                         "872814935ce13bee")
        # Key words most significant byte first: the signature, the seed,
        # then the fixed value's low and high halves.
        self.assertEqual(cipher.key_bytes(SIGNATURE, SEED, FIXED).hex(), "f0e1d2c3b4a5968778695a4b3c2d1e0f")

    def test_published_block_vectors_through_the_four_words(self):
        # An 8-byte key K keys the cipher as K twice: words 0 and 2 are K's
        # bytes 0 to 3, words 1 and 3 its bytes 4 to 7.
        vectors = [
            ("0000000000000000", "0000000000000000", "4ef997456198dd78"),
            ("ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"),
            ("3000000000000000", "1000000000000001", "7d856f9a613063f2"),
            ("1111111111111111", "1111111111111111", "2466dd878b963c9d"),
            ("0123456789abcdef", "1111111111111111", "61f9c3802281b096"),
            ("fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"),
            ("7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"),
        ]
        for key, plain, enciphered in vectors:
            high, low = struct.unpack(">II", bytes.fromhex(key))
            c = cipher.Cipher(high, low, (low << 32) | high)
            words = struct.unpack(">II", bytes.fromhex(plain))
            out = c.encrypt_block(*words)
            self.assertEqual(struct.pack(">II", *out).hex(), enciphered, key)
            self.assertEqual(c.decrypt_block(*out), words, key)
        # In a buffer the words are little-endian.
        zero = cipher.Cipher(0, 0, 0)
        self.assertEqual(zero.encrypt(bytes(8)).hex(), "4597f94e78dd9861")

    def test_lengths_blocks_and_keys(self):
        c = cipher.Cipher(SIGNATURE, SEED)
        data = bytes(range(1, 18))
        for n in (0, 7, 8, 9, 16, 17):
            out = c.encrypt(data[:n])
            self.assertEqual(len(out), n)
            self.assertEqual(c.decrypt(out), data[:n], n)
            tail = n % 8
            self.assertEqual(out[n - tail:], bytes(b ^ 0xFF for b in data[n - tail:n]), n)
            if n >= 8:
                self.assertNotEqual(out[:8], data[:8])
        # Each block on its own: equal blocks give equal blocks.
        twice = c.encrypt(b"ABCDEFGH" * 2)
        self.assertEqual(twice[:8], twice[8:])
        # Swapped key words, another fixed value: other ciphers.
        block = b"ABCDEFGH"
        self.assertNotEqual(cipher.Cipher(SEED, SIGNATURE).encrypt(block), c.encrypt(block))
        self.assertNotEqual(cipher.Cipher(SIGNATURE, SEED, FIXED ^ 1).encrypt(block), c.encrypt(block))
        # Round trips of random tokens.
        for n in (1, 63, 64, 65, 1000):
            token = os.urandom(n)
            self.assertEqual(c.decrypt(c.encrypt(token)), token)

    def test_against_openssl(self):
        # Debian's openssl on the same key, with each 4-byte half reversed
        # into its big-endian block order.
        token = os.urandom(64)
        swapped = b"".join(token[i:i + 4][::-1] for i in range(0, 64, 4))
        r = subprocess.run(["/usr/bin/openssl", "enc", "-bf-ecb", "-nopad", "-provider", "legacy", "-provider",
                            "default", "-K", cipher.key_bytes(SIGNATURE, SEED, FIXED).hex()],
                           input=swapped, capture_output=True, timeout=60)
        if r.returncode != 0:
            self.skipTest("openssl has no Blowfish here: %s" % r.stderr.decode(errors="replace"))
        want = b"".join(r.stdout[i:i + 4][::-1] for i in range(0, 64, 4))
        self.assertEqual(cipher.Cipher(SIGNATURE, SEED, FIXED).encrypt(token), want)

    def test_fixed_values(self):
        for text, value in [("3c2d1e0f78695a4b", FIXED), ("0x3C2D1E0F78695A4B", FIXED), ("0" * 16, 0),
                            ("f" * 16, (1 << 64) - 1), ("3c2d", None), ("3c2d1e0f78695a4b0", None),
                            ("3c2d1e0f78695a4g", None), ("", None), (None, None), (12, None),
                            ("0x", None), (" 3c2d1e0f78695a4b", None)]:
            self.assertEqual(cipher.parse_fixed(text), value, text)


class PeerProcess:
    """The peer as a child process: its port, commands in, events out."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([PYTHON, PEER, "--listen", "127.0.0.1:0", "--lifetime", "120"] + list(args),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.events = queue.Queue()
        self.seen = []
        first = self.proc.stdout.readline().decode()
        if not first.startswith("PORT "):
            raise RuntimeError("no port: %r %r" % (first, self.proc.stderr.read()))
        self.port = int(first.split()[1])
        threading.Thread(target=self._read, daemon=True).start()
        self.tag = 0

    def _read(self):
        for line in self.proc.stdout:
            self.events.put(json.loads(line))

    def command(self, **c):
        self.tag += 1
        c["tag"] = "t%d" % self.tag
        self.proc.stdin.write((json.dumps(c) + "\n").encode())
        self.proc.stdin.flush()
        return c["tag"]

    def call(self, **c):
        tag = self.command(**c)
        e = self.wait(lambda e: e.get("tag") == tag and e["ev"] in ("done", "error"))
        assert e["ev"] == "done", e
        return e

    def do(self, conn, *steps):
        return self.call(cmd="do", conn=conn, steps=list(steps))

    def wait(self, match, deadline=DEADLINE):
        for i, e in enumerate(self.seen):
            if match(e):
                return self.seen.pop(i)
        end = time.monotonic() + deadline
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("no such event; seen %r" % self.seen)
            try:
                e = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if match(e):
                return e
            self.seen.append(e)

    def event(self, name, conn=None):
        return self.wait(lambda e: e["ev"] == name and (conn is None or e.get("conn") == conn))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.proc.stdout.close()
        self.proc.stderr.close()


def recv_exactly(sock, n):
    data = b""
    while len(data) < n:
        piece = sock.recv(n - len(data))
        if not piece:
            break
        data += piece
    return data


class ProcessTest(unittest.TestCase):
    def test_refuses_addresses_off_the_loopback(self):
        for address in ["0.0.0.0:0", "[::]:0", "192.0.2.1:0", "localhost:0"]:
            r = subprocess.run([PYTHON, PEER, "--listen", address], capture_output=True, timeout=30)
            self.assertEqual(r.returncode, 2, address)
            self.assertIn(b"127.0.0.1 or ::1 only", r.stderr)
            self.assertEqual(r.stdout, b"")

    def test_listens_on_the_ipv6_loopback(self):
        try:
            with socket.socket(socket.AF_INET6) as s:
                s.bind(("::1", 0))
        except OSError:
            self.skipTest("no IPv6 loopback here")
        p = subprocess.Popen([PYTHON, PEER, "--listen", "[::1]:0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(p.stdout.readline().split()[1])
        with socket.create_connection(("::1", port), timeout=DEADLINE):
            self.assertIn(b'"ev":"open"', p.stdout.readline())
        p.stdin.close()
        self.assertEqual(p.wait(20), 0)
        p.stdout.close()

    def test_ends_when_its_input_closes_and_after_its_lifetime(self):
        p = subprocess.Popen([PYTHON, PEER, "--listen", "127.0.0.1:0", "--lifetime", "1"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.assertTrue(p.stdout.readline().startswith(b"PORT "))
        self.assertEqual(p.wait(20), 0)
        self.assertIn(b"lifetime", p.stdout.read())
        p.stdin.close()
        p.stdout.close()
        p = PeerProcess()
        p.proc.stdin.close()
        self.assertEqual(p.proc.wait(20), 0)
        p.stop()

    def test_bad_commands_are_reported(self):
        p = PeerProcess()
        self.addCleanup(p.stop)
        p.proc.stdin.write(b"not json\n[1]\n{\"cmd\":\"nonsense\"}\n{\"cmd\":\"do\",\"conn\":9}\n")
        p.proc.stdin.flush()
        for _ in range(4):
            self.assertEqual(p.event("error")["ev"], "error")


class TcpTest(unittest.TestCase):
    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.p.port), timeout=DEADLINE)
        self.addCleanup(s.close)
        return s, self.p.event("open")["conn"]

    def test_tokens_both_ways_with_headers(self):
        self.p.call(cmd="config", compress=True)
        s, c = self.connect()
        tokens = [message(1, full_ref(b"A"), b"q"), message(2, full_ref(b"B")), message(3, b"\x01"), b""]
        s.sendall(b"".join(wire.frame_tcp(t) for t in tokens))
        heads = [self.p.event("token", c) for _ in tokens]
        self.assertEqual([bytes.fromhex(e["hex"]) for e in heads], tokens)
        self.assertEqual([e["header"].get("endpoint") for e in heads], ["A", "B", "A", None])
        self.assertEqual([e["index"] for e in heads], [0, 1, 2, 3])
        big = os.urandom(1_000_000)
        s.sendall(wire.frame_tcp(big))
        self.assertEqual(bytes.fromhex(self.p.event("token", c)["hex"]), big)
        self.p.do(c, {"op": "answer", "tokens": ["", big.hex(), "05000080"]})
        self.assertEqual(recv_exactly(s, 4), b"\x00\x00\x00\x04")
        self.assertEqual(recv_exactly(s, 4 + len(big)), wire.frame_tcp(big))
        self.assertEqual(recv_exactly(s, 8), wire.frame_tcp(wire.confirmation(5)))

    def test_autoconfirm_and_autobackend(self):
        self.p.call(cmd="config", backends=3, autoconfirm=True, autobackend=2)
        s, c = self.connect()
        s.sendall(wire.frame_tcp(b"\x00") + wire.frame_tcp(message(7, struct.pack("<I", 1) + b"E", backend=3)))
        self.assertEqual(recv_exactly(s, 6), wire.frame_tcp(b"\x00\x02"))
        self.assertEqual(recv_exactly(s, 9), wire.frame_tcp(b"\x03\x07\x00\x00\x80"))

    def test_delay_split_and_coalesce(self):
        s, c = self.connect()
        start = time.monotonic()
        self.p.do(c, {"op": "delay", "ms": 300}, {"op": "answer", "tokens": ["aa"]})
        self.assertEqual(recv_exactly(s, 5), wire.frame_tcp(b"\xaa"))
        self.assertGreaterEqual(time.monotonic() - start, 0.3)
        frames = wire.frame_tcp(b"abc") + wire.frame_tcp(b"de")
        self.p.command(cmd="do", conn=c, steps=[{"op": "split", "tokens": ["616263", "6465"],
                                                  "at": [2, 6], "pausems": 300}])
        pieces = [s.recv(100) for _ in range(3)]
        self.assertEqual(pieces, [frames[:2], frames[2:6], frames[6:]])
        self.p.do(c, {"op": "coalesce", "tokens": ["01", "02", "03"]})
        time.sleep(0.2)
        self.assertEqual(s.recv(100), b"".join(wire.frame_tcp(bytes([i])) for i in (1, 2, 3)))

    def test_corruptions(self):
        s, c = self.connect()
        self.p.do(c, {"op": "corrupt", "how": "flip", "token": "00112233", "at": [1, 3]},
                  {"op": "corrupt", "how": "prefix", "prefix": 3, "then": "ab"},
                  {"op": "corrupt", "how": "bytes", "hex": "cafe"})
        self.assertEqual(recv_exactly(s, 8), wire.frame_tcp(bytes.fromhex("00ee22cc")))
        self.assertEqual(recv_exactly(s, 7), bytes.fromhex("00000003abcafe"))

    def test_close_mid_message_and_orderly_close(self):
        s, c = self.connect()
        self.p.do(c, {"op": "closemid", "token": "0102030405", "cut": 6})
        self.assertEqual(recv_exactly(s, 100), bytes.fromhex("000000090102"))
        self.assertEqual(self.p.event("closed", c)["how"], "local")
        s2, c2 = self.connect()
        self.p.do(c2, {"op": "close"})
        self.assertEqual(s2.recv(10), b"")

    def test_drop_resets(self):
        s, c = self.connect()
        self.p.do(c, {"op": "drop"})
        with self.assertRaises(ConnectionResetError):
            for _ in range(10):
                if s.recv(10) == b"":
                    break
                time.sleep(0.05)
        self.p.event("closed", c)

    def test_silent_reads_nothing_until_resumed(self):
        s, c = self.connect()
        self.p.do(c, {"op": "silent"})
        s.sendall(wire.frame_tcp(b"\x05"))
        time.sleep(0.3)
        self.assertFalse([e for e in self.p.seen if e["ev"] == "token"])
        self.assertTrue(self.p.events.empty())
        self.p.do(c, {"op": "resume"})
        self.assertEqual(self.p.event("token", c)["hex"], "05")
        # Silent from the start: set for new connections.
        self.p.call(cmd="config", silent=True)
        s2, c2 = self.connect()
        s2.sendall(wire.frame_tcp(b"\x06"))
        time.sleep(0.3)
        self.assertTrue(self.p.events.empty())

    def test_client_sending_a_bad_prefix_is_reported_and_cut(self):
        s, c = self.connect()
        s.sendall(wire.frame_tcp(b"ok") + struct.pack(">I", 300_000_000))
        self.assertEqual(self.p.event("token", c)["hex"], "6f6b")
        bad = self.p.event("bad", c)
        self.assertEqual((bad["what"], bad["value"]), ("token too big", 300_000_000))
        self.assertEqual(s.recv(10), b"")

    def test_refuse_closes_the_listener_and_reject_closes_connections(self):
        s, c = self.connect()
        self.p.call(cmd="reject", status=1)
        s2 = socket.create_connection(("127.0.0.1", self.p.port), timeout=DEADLINE)
        self.addCleanup(s2.close)
        self.p.event("rejected")
        self.assertEqual(s2.recv(10), b"")
        self.p.call(cmd="refuse")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.p.port), timeout=DEADLINE)
        # Connections made before live on.
        s.sendall(wire.frame_tcp(b"\x01"))
        self.assertEqual(self.p.event("token", c)["hex"], "01")


class HandshakeTest(unittest.TestCase):
    """The handshake over raw TCP: the header reported, the replies as the
    client receives them, identities kept across connections, the log."""

    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.p.port), timeout=DEADLINE)
        self.addCleanup(s.close)
        return s, self.p.event("open")["conn"]

    def reply(self, s, n):
        prefix = recv_exactly(s, 4)
        self.assertEqual(len(prefix), 4)
        token = recv_exactly(s, struct.unpack(">I", prefix)[0] - 4)
        return token

    def test_auto_hands_out_identities_and_knows_them_again(self):
        self.p.call(cmd="config", handshake="auto", backends=3, fold=True, usecount=9)
        s, c = self.connect()
        s.sendall(wire.frame_tcp(hello(compress=1)))
        h = self.p.event("hello", c)
        self.assertEqual((h["header"]["tier"], h["header"]["signature"], h["size"]), ("T1", 0, 28))
        r = self.p.event("reply", c)
        self.assertEqual((r["kind"], r["code"], r["backends"], r["fold"], r["usecount"]),
                         ("new", r["signature"], 3, True, 9))
        self.assertGreaterEqual(r["signature"], 4)
        token = self.reply(s, 17)
        self.assertEqual(token, struct.pack("<III", r["signature"], r["seed"], 3) + b"\x01" + struct.pack("<I", 9))
        # After the reply the connection reads the client's tokens with the
        # identity's backend byte and the header's compression, enciphered
        # under the identity's key.
        self.assertTrue(r["cipher"])
        sent = cipher.Cipher(r["signature"], r["seed"]).encrypt(message(1, full_ref(b"E"), b"x", backend=2))
        s.sendall(wire.frame_tcp(sent))
        t = self.p.event("token", c)
        self.assertEqual((t["index"], t["header"]["backend"], t["header"]["endpoint"]), (0, 2, "E"))
        self.assertEqual(t["wire"], sent.hex())

        # The client comes back with what it was given: accepted.
        s2, c2 = self.connect()
        s2.sendall(wire.frame_tcp(hello(signature=r["signature"], seed=r["seed"], backends=3, fold=1)))
        self.assertEqual(self.p.event("reply", c2)["kind"], "accept")
        self.assertEqual(self.reply(s2, 8), wire.reply_code(1, 9))
        # A different seed, an unknown signature: clash; soft clash when so set.
        for held, unknown, kind in [((r["signature"], r["seed"] ^ 1, 3, 1), 2, "clash"),
                                    ((77, 1, 1, None), 3, "softclash")]:
            self.p.call(cmd="config", unknown=unknown)
            s3, c3 = self.connect()
            s3.sendall(wire.frame_tcp(hello(signature=held[0], seed=held[1], backends=held[2], fold=held[3])))
            self.assertEqual(self.p.event("reply", c3)["kind"], kind)
            self.assertEqual(self.reply(s3, 4), wire.reply_code(unknown))
        # With one backend the fold flag does not travel, and is not asked for.
        self.p.call(cmd="identity", signature=78, seed=2, backends=1, fold=True)
        s6, c6 = self.connect()
        s6.sendall(wire.frame_tcp(hello(signature=78, seed=2, backends=1)))
        self.assertEqual(self.p.event("reply", c6)["kind"], "accept")
        # Set and forgotten by the test.
        self.p.call(cmd="identity", signature=77, seed=1, backends=1)
        self.p.call(cmd="config", unknown=2)
        s4, c4 = self.connect()
        s4.sendall(wire.frame_tcp(hello(signature=77, seed=1, backends=1)))
        self.assertEqual(self.p.event("reply", c4)["kind"], "accept")
        self.p.call(cmd="forget", signature=77)
        s5, c5 = self.connect()
        s5.sendall(wire.frame_tcp(hello(signature=77, seed=1, backends=1)))
        self.assertEqual(self.p.event("reply", c5)["kind"], "clash")
        for bad in [{"signature": 3}, {"signature": 0}, {"signature": 1 << 32}, {"signature": 9, "backends": -1}]:
            tag = self.p.command(cmd="identity", **bad)
            self.assertEqual(self.p.wait(lambda e: e.get("tag") == tag)["ev"], "error", bad)

    def test_a_bad_header_is_reported_and_never_answered(self):
        self.p.call(cmd="config", handshake="auto")
        s, c = self.connect()
        s.sendall(wire.frame_tcp(hello(text=b"KWT1.2.3")))
        self.assertIn("protocol text", self.p.event("hello", c)["header"]["error"])
        s.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            s.recv(10)

    def test_scripted_replies(self):
        self.p.call(cmd="config", handshake="manual", usecount=5)
        given = {"signature": 0xA1B2C3D4, "seed": 0x01020304, "backends": 2, "fold": True}
        cases = [
            ({"code": 1}, wire.reply_code(1, 5)),
            ({"code": 1, "usecount": 0}, wire.reply_code(1, 0)),
            ({"code": 2}, wire.reply_code(2)),
            ({"code": 3}, wire.reply_code(3)),
            (dict(new=True, **given), wire.reply_new(0xA1B2C3D4, 0x01020304, 2, True, 5)),
            ({"code": 1, "cut": 6}, wire.reply_code(1, 5)[:6]),
            (dict(new=True, cut=12, **given), wire.reply_new(0xA1B2C3D4, 0x01020304, 2, True, 5)[:12]),
        ]
        for step, want in cases:
            s, c = self.connect()
            s.sendall(wire.frame_tcp(hello()))
            self.p.event("hello", c)
            # Manual: nothing comes until the test answers.
            s.settimeout(0.2)
            with self.assertRaises(socket.timeout):
                s.recv(10)
            s.settimeout(DEADLINE)
            self.p.do(c, dict(op="reply", **step))
            self.assertEqual(self.reply(s, len(want)), want, step)
            r = self.p.event("reply", c)
            self.assertEqual(r["size"], len(want))
            self.assertEqual(r.get("cut"), step.get("cut"))
        # A reply and tokens in one write, the tokens enciphered.
        s, c = self.connect()
        s.sendall(wire.frame_tcp(hello(signature=5, seed=6, backends=1)))
        self.p.event("hello", c)
        self.p.do(c, {"op": "reply", "code": 1, "then": [bytes(9).hex(), "aabb"]})
        sealed = cipher.Cipher(5, 6)
        want = b"".join(wire.frame_tcp(t) for t in [wire.reply_code(1, 5), sealed.encrypt(bytes(9)), b"\x55\x44"])
        time.sleep(0.2)
        self.assertEqual(s.recv(100), want)
        self.assertEqual(self.p.event("reply", c)["then"], 2)
        # Reply codes other than 1 to 3 and new signatures 0 to 3 are refused.
        for step in [{"code": 4}, {"new": True, "signature": 3}]:
            tag = self.p.command(cmd="do", conn=c, steps=[dict(op="reply", **step)])
            self.assertEqual(self.p.wait(lambda e: e.get("tag") == tag)["ev"], "error", step)

    def test_log_of_client_ids_across_connections(self):
        self.p.call(cmd="config", handshake="auto", cipher=False)
        s, c = self.connect()
        s.sendall(wire.frame_tcp(hello()))
        r = self.p.event("reply", c)
        sig = r["signature"]
        tokens = [message(1, full_ref(b"E"), b"a"), message(2, b"\x00", b"b"), wire.confirmation(7)]
        s.sendall(b"".join(wire.frame_tcp(t) for t in tokens))
        for _ in tokens:
            self.p.event("token", c)
        s.close()
        self.p.event("closed", c)
        # The client restarts with its signature and sends its queue again,
        # then a new message; then one that reuses id 3 for another body,
        # and one that sends body "a" under a new id.
        s, c2 = self.connect()
        s.sendall(wire.frame_tcp(hello(signature=sig, seed=r["seed"], backends=1)))
        self.assertEqual(self.p.event("reply", c2)["kind"], "accept")
        tokens = [message(2, full_ref(b"E"), b"b"), message(3, b"\x00", b"c"), message(3, b"\x00", b"d"),
                  message(9, b"\x00", b"a"), message(8, b"\x00", b"e")]
        s.sendall(b"".join(wire.frame_tcp(t) for t in tokens))
        for _ in tokens:
            self.p.event("token", c2)
        log = self.p.call(cmd="log", signature=sig)
        self.assertEqual([(e["conn"], e["class"], e["id"]) for e in log["messages"]],
                         [(c, "message", 1), (c, "message", 2), (c, "confirmation", 7), (c2, "message", 2),
                          (c2, "message", 3), (c2, "message", 3), (c2, "message", 9), (c2, "message", 8)])
        self.assertEqual({e["endpoint"] for e in log["messages"] if e["class"] == "message"}, {"E"})
        self.assertEqual([(e["id"], e["seq"]) for e in log["reused"]], [(3, 5)])
        self.assertEqual([e["ids"] for e in log["repeated"]], [[1, 9]])
        self.assertEqual([(e["conn"], e["after"], e["id"]) for e in log["disorder"]], [(c2, 3, 3), (c2, 9, 8)])
        self.assertEqual(log["identities"], [{"signature": sig, "seed": r["seed"], "backends": 1, "fold": False}])
        self.assertEqual(self.p.call(cmd="log", signature=sig ^ 1)["messages"], [])


def read_frame(sock):
    """One raw-TCP token from the socket."""
    prefix = recv_exactly(sock, 4)
    if len(prefix) < 4:
        raise AssertionError("the connection ended")
    return recv_exactly(sock, struct.unpack(">I", prefix)[0] - 4)


class ServerTokenTest(unittest.TestCase):
    """The server's own tokens for the client's read path, in clear."""

    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.p.port), timeout=DEADLINE)
        self.addCleanup(s.close)
        return s, self.p.event("open")["conn"]

    def test_messages_through_write_lists_per_backend(self):
        self.p.call(cmd="config", compress=True, backends=3)
        s, c = self.connect()
        self.p.do(c, {"op": "message", "id": 1, "endpoint": "A", "body": "0a", "backend": 2},
                  {"op": "message", "id": 2, "endpoint": "B", "backend": 2},
                  {"op": "message", "id": 3, "endpoint": "A", "backend": 2},
                  {"op": "message", "id": 1, "endpoint": "A", "backend": 1},
                  {"op": "message", "id": 4, "endpoint": "B", "body": "ffff", "backend": 2})
        got = [read_frame(s) for _ in range(5)]
        self.assertEqual(got, [message(1, full_ref(b"A"), b"\x0a", backend=2), message(2, full_ref(b"B"), backend=2),
                               message(3, b"\x01", backend=2), message(1, full_ref(b"A"), backend=1),
                               message(4, b"\x01", b"\xff\xff", backend=2)])
        # The client's read lists, kept by the peer's own reader, agree.
        reader = wire.HeaderDecoder(backends=3, compress=True)
        self.assertEqual([reader.decode(t)["endpoint"] for t in got], ["A", "B", "A", "A", "B"])
        # Without compression the name goes plain, and one backend has no byte.
        self.p.call(cmd="config", compress=False, backends=1)
        s2, c2 = self.connect()
        self.p.do(c2, {"op": "message", "id": 7, "endpoint": "TEST-ANSWER", "body": "01"})
        self.assertEqual(read_frame(s2), message(7, struct.pack("<I", 11) + b"TEST-ANSWER", b"\x01"))

    def test_the_256th_name_drops_the_least_recent(self):
        self.p.call(cmd="config", compress=True)
        s, c = self.connect()
        self.p.do(c, *[{"op": "message", "id": i + 1, "endpoint": "E%d" % i} for i in range(256)])
        self.p.do(c, {"op": "message", "id": 257, "endpoint": "E1"},
                  {"op": "message", "id": 258, "endpoint": "E0"})
        got = [read_frame(s) for _ in range(258)]
        self.assertEqual(got[-2], message(257, b"\xfe"))
        self.assertEqual(got[-1], message(258, full_ref(b"E0")))

    def test_confirmations_invalidations_and_malformed_tokens(self):
        self.p.call(cmd="config", compress=True, backends=3)
        s, c = self.connect()
        self.p.do(c, {"op": "confirm", "id": 5, "backend": 1},
                  {"op": "confirm", "id": 5, "backend": 2, "pending": 3},
                  {"op": "invalidate", "id": 9, "backend": 3},
                  {"op": "prefer", "backend": 2},
                  {"op": "confirm", "id": 5, "backend": 1, "extra": "00"},
                  {"op": "confirm", "id": 5, "backend": 1, "pending": 3, "cut": 7},
                  {"op": "message", "id": 1, "endpoint": "A", "backend": 1, "cut": 5},
                  {"op": "message", "id": 2, "endpoint": "Z", "backend": 1, "ref": 200},
                  {"op": "message", "id": 3, "endpoint": "Q", "backend": 1, "ref": 255, "extra": "77"},
                  {"op": "message", "id": 4, "endpoint": "A", "backend": 1},
                  {"op": "prefer", "backend": 2, "extra": "01"})
        want = ["0105000080", "02050000c003000000", "0309000040", "0002", "010500008000", "01050000c00300",
                "0101000000", "0102000000c8", "0103000000ff0100000051" "77",
                # "A" went to the list though its token was cut; the forced
                # references left it alone.
                "010400000000", "000201"]
        self.assertEqual([read_frame(s).hex() for _ in want], want)
        for bad in [{"op": "confirm", "id": 1 << 30}, {"op": "confirm", "id": -1}, {"op": "confirm", "id": 1, "pending": 1 << 32},
                    {"op": "invalidate", "id": 1 << 30}, {"op": "message", "id": 1, "endpoint": 5},
                    {"op": "message", "id": 1, "endpoint": "A", "ref": 256}, {"op": "prefer", "backend": 256},
                    {"op": "confirm", "id": 1, "cut": 99}, {"op": "message", "endpoint": "A"}]:
            tag = self.p.command(cmd="do", conn=c, steps=[bad])
            self.assertEqual(self.p.wait(lambda e: e.get("tag") == tag)["ev"], "error", bad)


class CipherPeerTest(unittest.TestCase):
    """The cipher on the wire over raw TCP: from the reply on, both ways."""

    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)

    def connect(self, held=None):
        s = socket.create_connection(("127.0.0.1", self.p.port), timeout=DEADLINE)
        self.addCleanup(s.close)
        c = self.p.event("open")["conn"]
        if held is not None:
            s.sendall(wire.frame_tcp(hello(**held)))
            self.p.event("hello", c)
        return s, c

    def test_enciphered_both_ways_from_the_reply_on(self):
        self.p.call(cmd="config", handshake="manual", autoconfirm=True)
        s, c = self.connect(dict(signature=SIGNATURE, seed=SEED, backends=1, compress=0))
        block = "98badcfe1032547601"
        # Before the reply: clear.
        self.p.do(c, {"op": "answer", "tokens": [block]})
        self.assertEqual(read_frame(s).hex(), block)
        self.p.do(c, {"op": "reply", "code": 1, "then": [block]})
        self.assertTrue(self.p.event("reply", c)["cipher"])
        self.assertEqual(read_frame(s), wire.reply_code(1, 100))
        self.assertEqual(read_frame(s).hex(), "872814935ce13beefe")
        # Every step's tokens are enciphered.
        self.p.do(c, {"op": "confirm", "id": 5}, {"op": "message", "id": 1, "endpoint": "E"},
                  {"op": "coalesce", "tokens": [block]}, {"op": "split", "tokens": [block], "at": [3]},
                  {"op": "corrupt", "how": "flip", "token": "98badcfe10325476", "at": [8]},
                  {"op": "corrupt", "how": "flip", "token": "98badcfe10325476", "at": [0], "wire": True},
                  {"op": "corrupt", "how": "bytes", "hex": "0000000501"})
        seal = cipher.Cipher(SIGNATURE, SEED).encrypt
        self.assertEqual(read_frame(s).hex(), "faffff7f")
        self.assertEqual(read_frame(s), seal(message(1, struct.pack("<I", 1) + b"E")))
        self.assertEqual(read_frame(s).hex(), "872814935ce13beefe")
        self.assertEqual(read_frame(s).hex(), "872814935ce13beefe")
        self.assertEqual(read_frame(s).hex(), "872814935ce13bee")  # an offset past the token flips nothing
        self.assertEqual(read_frame(s).hex(), "782814935ce13bee")
        self.assertEqual(read_frame(s).hex(), "01")  # raw bytes as they are
        # What the client sends is deciphered; the automatic confirmation goes enciphered.
        sent = seal(message(3, struct.pack("<I", 1) + b"E", b"body"))
        s.sendall(wire.frame_tcp(sent))
        t = self.p.event("token", c)
        self.assertEqual((t["header"]["id"], t["header"]["endpoint"], t["wire"]), (3, "E", sent.hex()))
        self.assertEqual(read_frame(s), seal(wire.confirmation(3)))

    def test_backend_requests_and_answers_with_three_backends(self):
        self.p.call(cmd="config", handshake="auto", backends=3, autobackend=2)
        s, c = self.connect(dict(signature=0))
        r = self.p.event("reply", c)
        read_frame(s)
        # The request 00 goes as FF; the answer 00 02 as FF FD.
        s.sendall(wire.frame_tcp(b"\xff"))
        t = self.p.event("token", c)
        self.assertEqual((t["wire"], t["hex"], t["header"]["class"]), ("ff", "00", "backend-request"))
        self.assertEqual(read_frame(s).hex(), "fffd")
        seal = cipher.Cipher(r["signature"], r["seed"]).encrypt
        self.p.do(c, {"op": "confirm", "id": 7, "backend": 3, "pending": 1})
        self.assertEqual(read_frame(s), seal(bytes.fromhex("03070000c001000000")))

    def test_clear_until_a_reply_makes_the_connection_live(self):
        self.p.call(cmd="config", handshake="manual")
        for step in [{"code": 2}, {"code": 3}, {"code": 1, "cut": 4},
                     {"new": True, "signature": 4, "seed": 5, "cut": 9}]:
            s, c = self.connect(dict(signature=SIGNATURE, seed=SEED, backends=1))
            self.p.do(c, dict(op="reply", then=["98badcfe10325476"], **step))
            self.assertNotIn("cipher", self.p.event("reply", c))
            read_frame(s)
            self.assertEqual(read_frame(s).hex(), "98badcfe10325476", step)
        # Connections without the handshake stay clear.
        self.p.call(cmd="config", handshake="off")
        s, c = self.connect()
        s.sendall(wire.frame_tcp(b"\x05\x00\x00\x80"))
        self.assertNotIn("wire", self.p.event("token", c))

    def test_the_key_is_the_identity_the_client_goes_live_with(self):
        self.p.call(cmd="config", handshake="manual")
        block = "98badcfe10325476"
        cases = [
            # A new signature to a client that holds none: the new one.
            (dict(signature=0), {"new": True, "signature": 4, "seed": 5}, (4, 5)),
            # A client that holds one replaces it, with its backend count.
            (dict(signature=SIGNATURE, seed=SEED, backends=1), {"new": True, "signature": 4, "seed": 5,
                                                               "backends": 2}, (4, 5)),
            (dict(signature=SIGNATURE, seed=SEED, backends=1), {"code": 1}, (SIGNATURE, SEED)),
            # Accepted without a signature: words 0 and 1 are 0.
            (dict(signature=0), {"code": 1}, (0, 0)),
        ]
        for held, step, key in cases:
            s, c = self.connect(held)
            self.p.do(c, dict(op="reply", then=[block], **step))
            self.p.event("reply", c)
            read_frame(s)
            self.assertEqual(read_frame(s), cipher.Cipher(*key).encrypt(bytes.fromhex(block)), step)
            if step.get("backends") == 2:
                # The new backend count holds: a backend byte before each token.
                s.sendall(wire.frame_tcp(cipher.Cipher(*key).encrypt(b"\x02" + wire.confirmation(1))))
                self.assertEqual(self.p.event("token", c)["header"]["backend"], 2)

    def test_settings_of_the_cipher(self):
        self.p.call(cmd="config", handshake="auto", cipher=False)
        s, c = self.connect(dict(signature=0))
        r = self.p.event("reply", c)
        self.assertFalse(r["cipher"])
        read_frame(s)
        s.sendall(wire.frame_tcp(b"\x05\x00\x00\x80"))
        self.assertNotIn("wire", self.p.event("token", c))
        # Turned on for the connection with the key it went live with, and another fixed value.
        self.p.call(cmd="config", conn=c, cipher=True, fixed="0123456789abcdef")
        self.p.do(c, {"op": "answer", "tokens": ["98badcfe10325476"]})
        self.assertEqual(read_frame(s), cipher.Cipher(r["signature"], r["seed"], 0x0123456789ABCDEF).encrypt(
            bytes.fromhex("98badcfe10325476")))
        # A key of the test's own; off again.
        self.p.call(cmd="config", conn=c, key=[SIGNATURE, SEED], fixed="3c2d1e0f78695a4b")
        self.p.do(c, {"op": "answer", "tokens": ["98badcfe10325476"]})
        self.assertEqual(read_frame(s).hex(), "872814935ce13bee")
        self.p.call(cmd="config", conn=c, cipher=False)
        self.p.do(c, {"op": "answer", "tokens": ["98badcfe10325476"]})
        self.assertEqual(read_frame(s).hex(), "98badcfe10325476")
        # Bad settings are refused, change nothing and never echo the value.
        for bad in [dict(fixed="3c2d"), dict(fixed=5), dict(conn=c, fixed="zz" * 8), dict(conn=c, key=[1]),
                    dict(conn=c, key=[1, 1 << 32]), dict(key=[1, 2])]:
            tag = self.p.command(cmd="config", **bad)
            e = self.p.wait(lambda e: e.get("tag") == tag)
            self.assertEqual(e["ev"], "error", bad)
            self.assertNotIn("zz", e["what"])
        self.p.do(c, {"op": "answer", "tokens": ["98badcfe10325476"]})
        self.assertEqual(read_frame(s).hex(), "98badcfe10325476")

    def test_the_fixed_value_from_the_command_line(self):
        for bad in ["3c2d", "secretsecretsecr", "0x"]:
            r = subprocess.run([PYTHON, PEER, "--listen", "127.0.0.1:0", "--fixed", bad], capture_output=True,
                               timeout=30)
            self.assertEqual(r.returncode, 2, bad)
            self.assertIn(b"16 hexadecimal digits", r.stderr)
            self.assertNotIn(bad.encode(), r.stderr + r.stdout)
        p = PeerProcess("--fixed", "0123456789ABCDEF")
        self.addCleanup(p.stop)
        s = socket.create_connection(("127.0.0.1", p.port), timeout=DEADLINE)
        self.addCleanup(s.close)
        c = p.event("open")["conn"]
        p.call(cmd="config", conn=c, key=[SIGNATURE, SEED])
        p.do(c, {"op": "answer", "tokens": ["98badcfe10325476"]})
        self.assertEqual(read_frame(s), cipher.Cipher(SIGNATURE, SEED, 0x0123456789ABCDEF).encrypt(
            bytes.fromhex("98badcfe10325476")))

    def test_nothing_on_standard_error(self):
        # The library's notice that Blowfish is deprecated stays out of the way.
        self.p.call(cmd="config", handshake="auto")
        s, c = self.connect(dict(signature=0))
        self.assertTrue(self.p.event("reply", c)["cipher"])
        self.p.call(cmd="quit")
        self.assertEqual(self.p.proc.wait(20), 0)
        self.assertEqual(self.p.proc.stderr.read(), b"")


class WebSocketBase:
    """The same behaviours over ws:// (and, derived, wss://) with the
    websockets library's client as the outside implementation."""

    scheme = "ws"

    def peer_args(self):
        return ["--ws"]

    def url(self):
        # The test certificate names localhost; the peer listens on 127.0.0.1.
        host = "localhost" if self.scheme == "wss" else "127.0.0.1"
        return "%s://%s:%d/" % (self.scheme, host, self.p.port)

    def client_ssl(self):
        return None

    def setUp(self):
        self.p = PeerProcess(*self.peer_args())
        self.addCleanup(self.p.stop)
        self.loop = asyncio.new_event_loop()
        self.addCleanup(self.loop.close)

    def run_async(self, coroutine):
        async def closing():
            try:
                return await asyncio.wait_for(coroutine, 60)
            finally:
                for ws in self.clients:
                    ws.transport.abort()
                    await asyncio.wait_for(ws.wait_closed(), DEADLINE)

        self.clients = []
        return self.loop.run_until_complete(closing())

    async def connect(self, **kw):
        import websockets

        ws = await websockets.connect(self.url(), ssl=self.client_ssl(), max_size=None, ping_interval=None,
                                      compression=None, **kw)
        self.clients.append(ws)
        e = await asyncio.get_running_loop().run_in_executor(None, self.p.event, "open")
        return ws, e["conn"]

    async def do(self, conn, *steps):
        return await asyncio.get_running_loop().run_in_executor(None, lambda: self.p.do(conn, *steps))

    async def event(self, name, conn=None):
        return await asyncio.get_running_loop().run_in_executor(None, self.p.event, name, conn)

    def test_messages_both_ways(self):
        async def body():
            ws, c = await self.connect()
            for size in (0, 1, 65_536, 1_000_000):
                data = os.urandom(size)
                await ws.send(data)
                e = await self.event("token", c)
                self.assertEqual(bytes.fromhex(e["hex"]), data)
                await self.do(c, {"op": "answer", "tokens": [data.hex()]})
                self.assertEqual(await ws.recv(), data)
            await ws.send("hello")
            self.assertEqual((await self.event("text", c))["text"], "hello")
            await ws.close()
            self.assertEqual((await self.event("closed", c))["code"], 1000)
        self.run_async(body())

    def test_split_coalesce_and_fragment_arrive_whole(self):
        async def body():
            ws, c = await self.connect()
            await self.do(c, {"op": "split", "tokens": ["616263", "6465"], "at": [1, 3, 5], "pausems": 20},
                          {"op": "coalesce", "tokens": ["01", "02"]},
                          {"op": "fragment", "token": "0102030405", "at": [2, 4]})
            got = [await ws.recv() for _ in range(5)]
            self.assertEqual(got, [b"abc", b"de", b"\x01", b"\x02", bytes.fromhex("0102030405")])
        self.run_async(body())

    def test_text_message_and_flip(self):
        async def body():
            ws, c = await self.connect()
            await self.do(c, {"op": "corrupt", "how": "text", "text": "no"},
                          {"op": "corrupt", "how": "flip", "token": "0000", "at": [1]})
            self.assertEqual(await ws.recv(), "no")
            self.assertEqual(await ws.recv(), b"\x00\xff")
        self.run_async(body())

    def test_close_mid_message_drop_and_close(self):
        import websockets

        async def body():
            for steps, clean in [([{"op": "closemid", "token": "00" * 300, "cut": 100}], False),
                                 ([{"op": "drop"}], False), ([{"op": "close"}], True)]:
                ws, c = await self.connect()
                await self.do(c, *steps)
                with self.assertRaises(websockets.exceptions.ConnectionClosed) as caught:
                    await ws.recv()
                self.assertEqual(isinstance(caught.exception, websockets.exceptions.ConnectionClosedOK), clean)
                await self.event("closed", c)
        self.run_async(body())

    def test_quiet_peer_answers_pings_silent_one_does_not(self):
        async def body():
            ws, c = await self.connect()
            pong = await ws.ping(b"p1")
            await asyncio.wait_for(pong, DEADLINE)
            self.assertEqual((await self.event("ping", c))["hex"], "7031")
            await self.do(c, {"op": "silent"})
            pong = await ws.ping()
            with self.assertRaises(asyncio.TimeoutError):
                await asyncio.wait_for(asyncio.shield(pong), 1.0)
            await self.do(c, {"op": "resume"})
            await asyncio.wait_for(pong, DEADLINE)
        self.run_async(body())

    def test_handshake_then_tokens(self):
        async def body():
            await asyncio.get_running_loop().run_in_executor(
                None, lambda: self.p.call(cmd="config", handshake="manual", backends=2))
            ws, c = await self.connect()
            await ws.send(hello(compress=0))
            self.assertEqual((await self.event("hello", c))["header"]["compress"], False)
            await self.do(c, {"op": "reply", "new": True, "signature": 4, "seed": 0, "backends": 2, "fold": False,
                              "usecount": 1, "then": ["0002"]})
            self.assertEqual(await ws.recv(), wire.reply_new(4, 0, 2, False, 1))
            # Enciphered from the reply on, except on wss://.
            sealed = cipher.Cipher(4, 0) if self.scheme == "ws" else None
            seal = sealed.encrypt if sealed else bytes
            self.assertEqual(await ws.recv(), seal(b"\x00\x02"))
            sent = seal(b"\x01" + message(1, struct.pack("<I", 1) + b"E"))
            await ws.send(sent)
            t = await self.event("token", c)
            self.assertEqual((t["header"]["backend"], t["header"]["endpoint"]), (1, "E"))
            self.assertEqual(t.get("wire"), sent.hex() if sealed else None)
            await self.do(c, {"op": "message", "id": 1, "endpoint": "A", "body": "0102030405"})
            self.assertEqual(await ws.recv(), seal(b"\x01" + message(1, struct.pack("<I", 1) + b"A", b"\x01\x02\x03\x04\x05")))
        self.run_async(body())

    def test_reject_upgrade_and_refuse(self):
        import websockets

        async def body():
            await asyncio.get_running_loop().run_in_executor(None, lambda: self.p.call(cmd="reject", status=403))
            with self.assertRaises(websockets.exceptions.InvalidStatusCode) as caught:
                await websockets.connect(self.url(), ssl=self.client_ssl())
            self.assertEqual(caught.exception.status_code, 403)
            await self.event("rejected")
            await asyncio.get_running_loop().run_in_executor(None, lambda: self.p.call(cmd="refuse"))
            with self.assertRaises(OSError):
                await websockets.connect(self.url(), ssl=self.client_ssl())
        self.run_async(body())


class WsTest(WebSocketBase, unittest.TestCase):
    pass


class WssTest(WebSocketBase, unittest.TestCase):
    scheme = "wss"

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="peer_selftest_")
        run = lambda *a: subprocess.run(["/usr/bin/openssl"] + list(a), cwd=cls.dir, check=True,
                                        capture_output=True, timeout=60)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=test ca",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        run("req", *ec, "-keyout", "key.pem", "-out", "server.csr", "-subj", "/CN=localhost")
        with open(os.path.join(cls.dir, "server.ext"), "w") as f:
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "cert.pem", "-days", "2", "-extfile", "server.ext")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def peer_args(self):
        return ["--wss", os.path.join(self.dir, "cert.pem"), os.path.join(self.dir, "key.pem")]

    def client_ssl(self):
        context = ssl.create_default_context(cafile=os.path.join(self.dir, "ca.pem"))
        return context

    def test_never_enciphered(self):
        async def body():
            ws, c = await self.connect()
            for bad in [{"cipher": True}, {"key": [1, 2]}]:
                tag = self.p.command(cmd="config", conn=c, **bad)
                e = await asyncio.get_running_loop().run_in_executor(
                    None, lambda: self.p.wait(lambda e: e.get("tag") == tag))
                self.assertEqual(e["ev"], "error", bad)
            await self.do(c, {"op": "answer", "tokens": ["98badcfe10325476"]})
            self.assertEqual((await ws.recv()).hex(), "98badcfe10325476")
        self.run_async(body())

    def test_untrusted_client_fails_the_handshake(self):
        import websockets

        async def body():
            with self.assertRaises(ssl.SSLCertVerificationError):
                await websockets.connect(self.url(), ssl=ssl.create_default_context())
        self.run_async(body())


if __name__ == "__main__":
    unittest.main(verbosity=2)
