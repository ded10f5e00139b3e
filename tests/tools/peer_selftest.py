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
import peer  # noqa: E402
import wire  # noqa: E402

PYTHON = "/usr/bin/python3"
DEADLINE = 10.0


def message(mid, ref, body=b"", backend=None):
    head = b"" if backend is None else bytes([backend])
    return head + struct.pack("<I", mid) + ref + body


def full_ref(name):
    return b"\xff" + struct.pack("<I", len(name)) + name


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

    def test_listen_addresses(self):
        for text, want in [("127.0.0.1:0", ("127.0.0.1", 0)), ("[::1]:8080", ("::1", 8080)),
                           ("::1:0", ("::1", 0)), ("0.0.0.0:0", None), ("localhost:0", None),
                           ("10.0.0.1:0", None), ("[::]:0", None), ("127.0.0.1", None),
                           ("127.0.0.1:70000", None), ("127.0.0.2:0", None)]:
            self.assertEqual(peer.parse_listen(text), want, text)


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

    def test_untrusted_client_fails_the_handshake(self):
        import websockets

        async def body():
            with self.assertRaises(ssl.SSLCertVerificationError):
                await websockets.connect(self.url(), ssl=ssl.create_default_context())
        self.run_async(body())


if __name__ == "__main__":
    unittest.main(verbosity=2)
