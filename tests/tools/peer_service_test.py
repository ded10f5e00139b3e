#!/usr/bin/python3
# Tests of the test server peer's data services: schemas of askers, questions
# decoded on each connection's lists and answered with values, dependency
# lists and confirmations, the echo mode, and the change log with its
# notices, seen from a client over raw TCP (clear and enciphered) and ws://.

import asyncio
import os
import socket
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from peer_selftest import DEADLINE, PeerProcess, hello, read_frame  # noqa: E402
import cipher  # noqa: E402  (on the path through peer_selftest)
import values  # noqa: E402
import wire  # noqa: E402

HOLDERS = {"n": "number", "s": "string", "b": "bool", "p": ["pair", "n", "s"]}


class Client:
    """A client over raw TCP with its own endpoint and value lists: what it
    writes goes through its write lists, what it reads through its read
    lists, so the peer's lists must mirror them."""

    def __init__(self, test, p, backends=1, compress=True, seal=None):
        self.sock = socket.create_connection(("127.0.0.1", p.port), timeout=DEADLINE)
        test.addCleanup(self.sock.close)
        self.conn = p.event("open")["conn"]
        self.backends = backends
        self.compress = compress
        self.seal = seal  # the cipher once the connection enciphers
        self.refs = {}
        self.contexts = {}
        self.reader = wire.HeaderDecoder(backends, compress)
        self.holders = values.Holders()
        self.holders.declare(HOLDERS)
        self.last = 0

    def context(self, backend):
        return self.contexts.setdefault(backend if self.backends != 1 else 0, values.Context())

    def send(self, token):
        if self.seal is not None:
            token = self.seal.encrypt(token)
        self.sock.sendall(wire.frame_tcp(token))

    def ask(self, endpoint, body, backend=1):
        self.last += 1
        name = endpoint.encode()
        if self.compress:
            ref = self.refs.setdefault(backend, wire.MoveToFrontWriter()).reference(name)
        else:
            ref = wire.string(name)
        self.send(wire.server_message(self.last, ref, body, self.backends, backend))
        return self.last

    def question(self, name, holders, json_values, backend=1):
        """Sends a question; its id and body."""
        body = values.encode_body(values.fields(self.holders, holders), json_values, self.context(backend))
        return self.ask(name + "-QUESTION", body, backend), body

    def read(self):
        token = read_frame(self.sock)
        if self.seal is not None:
            token = self.seal.decrypt(token)
        return self.reader.decode(token)

    def answer(self, holders, deps=False, backend=1):
        """Reads an answer message: (header, dependency list, values)."""
        head = self.read()
        got = values.decode_body(values.fields(self.holders, holders), bytes.fromhex(head["body"]),
                                 self.context(backend), dependencies=deps)
        self.assert_ok(got, head)
        return head, got[0], got[1]

    @staticmethod
    def assert_ok(got, head):
        if got[2] is not None:
            raise AssertionError("%s in %r" % (got[2], head))


def notice(head):
    """(ranges, stamp) of a "CHANGES-ANSWER" body."""
    r = wire.Reader(bytes.fromhex(head["body"]))
    n = r.word()
    ranges = [[r.word(), r.word()] for _ in range(n)]
    stamp = r.word()
    assert r.exhausted() and stamp is not None, head
    return ranges, stamp


class PeerTest(unittest.TestCase):
    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)

    def fails(self, **command):
        tag = self.p.command(**command)
        return self.p.wait(lambda e: e.get("tag") == tag and e["ev"] in ("done", "error"))


class QuestionTest(PeerTest):
    def setUp(self):
        super().setUp()
        self.p.call(cmd="holders", holders=HOLDERS)
        self.p.call(cmd="schema", name="X", question=["n", "s"], answer=["p", {"plain": "n"}])

    def test_questions_decode_on_the_connections_lists_and_answers_carry_values(self):
        self.p.call(cmd="config", compress=True)
        c = Client(self, self.p)
        first, body = c.question("X", ["n", "s"], [2.5, "a"])
        self.assertEqual(body.hex(), "ffa025260000000000" + "ff0100000061")
        q = self.p.event("question", c.conn)
        self.assertEqual((q["name"], q["id"], q["values"], "error" in q), ("X", first, [2.5, "a"], False))
        # The same values again are positions: the peer's read lists kept step.
        second, body = c.question("X", ["n", "s"], [2.5, "a"])
        self.assertEqual(body, b"\x00\x00")
        self.assertEqual(self.p.event("question", c.conn)["values"], [2.5, "a"])
        c.question("X", ["n", "s"], [7, "a"])
        self.assertEqual(self.p.event("question", c.conn)["values"], [7, "a"])

        self.p.do(c.conn, {"op": "respond", "name": "X", "values": [[2.5, "a"], 1], "deps": [3, 9], "confirm": first})
        head, deps, got = c.answer(["p", {"plain": "n"}], deps=True)
        self.assertEqual((head["endpoint"], head["id"], deps, got), ("X-ANSWER", 1, [3, 9], [[2.5, "a"], 1]))
        self.assertEqual(head["body"], "03000000" "09000000" "00000000" "ff" "ffa025260000000000" "ff0100000061"
                         "40420f0000000000")
        self.assertEqual(c.read(), {"word": 0x80000000 | first, "class": "confirmation", "id": first})
        self.assertEqual(self.p.event("answer", c.conn)["confirm"], first)
        # Without deps and confirm: the pair is a position now, and ids go on.
        self.p.do(c.conn, {"op": "respond", "name": "X", "values": [[2.5, "a"], 2]})
        head, deps, got = c.answer(["p", {"plain": "n"}])
        self.assertEqual((head["ref"], head["id"], head["body"][:2], got), (0, 2, "00", [[2.5, "a"], 2]))

    def test_each_backend_and_each_connection_has_its_own_lists(self):
        self.p.call(cmd="config", compress=True, backends=3)
        c = Client(self, self.p, backends=3)
        for backend in (1, 2, 1):
            c.question("X", ["n", "s"], [1, "z"], backend=backend)
        got = [self.p.event("question", c.conn) for _ in range(3)]
        self.assertEqual([(q["backend"], q["values"], "error" in q) for q in got],
                         [(1, [1, "z"], False), (2, [1, "z"], False), (1, [1, "z"], False)])
        self.p.do(c.conn, {"op": "respond", "name": "X", "values": [[1, "z"], 1], "backend": 2})
        head, _, got = c.answer(["p", {"plain": "n"}], backend=2)
        self.assertEqual((head["backend"], got), (2, [[1, "z"], 1]))
        # A new connection starts empty: a position names nothing there.
        d = Client(self, self.p, backends=3)
        d.ask("X-QUESTION", b"\x00\x00", backend=1)
        q = self.p.event("question", d.conn)
        self.assertEqual((q["values"], q["error"]), ([], "n: position 0 beyond the 0 held"))

    def test_an_answer_sent_again_is_encoded_on_the_new_connections_lists(self):
        self.p.call(cmd="config", compress=True)
        c = Client(self, self.p)
        for _ in range(2):
            self.p.do(c.conn, {"op": "respond", "name": "X", "values": [[5, "v"], 1]})
        self.assertEqual([c.answer(["p", {"plain": "n"}])[0]["body"][:2] for _ in range(2)], ["ff", "00"])
        # The client comes back: the server repeats message 2 (which the
        # client reads again, read-only) and goes on with 3.
        d = Client(self, self.p)
        self.p.do(d.conn, {"op": "respond", "name": "X", "values": [[5, "v"], 1], "id": 2},
                  {"op": "respond", "name": "X", "values": [[5, "v"], 1]})
        again, following = d.answer(["p", {"plain": "n"}]), d.answer(["p", {"plain": "n"}])
        self.assertEqual([(h["id"], h["body"][:2], got) for h, _, got in (again, following)],
                         [(2, "ff", [[5, "v"], 1]), (3, "00", [[5, "v"], 1])])

    def test_faulty_questions_are_reported_with_what_was_read(self):
        self.p.call(cmd="config", compress=False)
        c = Client(self, self.p, compress=False)
        cases = [
            (b"\xff" + struct.pack("<q", 10**18), [], "number 1000000000000000000 out of range"),
            (b"\xff" + struct.pack("<q", 5) + b"\x03", [5e-06], "s: position 3 beyond the 0 held"),
            (b"\x00" + b"\x00", [5e-06], "s: position 0 beyond the 0 held"),
            (b"\x00" + b"\xff" + wire.string(b"ok") + b"!!", [5e-06, "ok"], "2 bytes after the last value"),
        ]
        for body, read, error in cases:
            c.ask("X-QUESTION", body)
            q = self.p.event("question", c.conn)
            self.assertEqual((q["values"], q.get("error")), (read, error), body.hex())
        # An asker without a schema is only a token; another endpoint is not a question.
        c.ask("Y-QUESTION", b"\x01")
        c.ask("X-ANSWER", b"\x01")
        c.ask("-QUESTION", b"")
        for _ in range(3):
            self.p.event("token", c.conn)
        self.p.call(cmd="ping")
        self.assertFalse([e for e in self.p.seen if e["ev"] == "question"])

    def test_automatic_answers_and_the_echo(self):
        self.p.call(cmd="schema", name="A", question=["n"], answer=["s"], auto={"values": ["yes"], "deps": [4]})
        self.p.call(cmd="config", compress=True, autoconfirm=True)
        c = Client(self, self.p)
        for _ in range(2):
            mid, _ = c.question("A", ["n"], [1])
            head, deps, got = c.answer(["s"], deps=True)
            self.assertEqual((head["endpoint"], deps, got), ("A-ANSWER", [4], ["yes"]))
            # Confirmed once, after the answer, although autoconfirm is on.
            self.assertEqual(c.read()["id"], mid)
        self.assertEqual(head["body"], "04000000" "00000000" "00")
        # Echo: a declared asker's values come back in the same form (so
        # in the same bytes); an undeclared one's body as it came.
        self.p.call(cmd="config", conn=c.conn, echo=True)
        c.question("X", ["n", "s"], [3, "q"])
        mid, body = c.question("X", ["n", "s"], [3, "r"])
        self.assertEqual(c.answer(["n", "s"])[2], [3, "q"])
        c.read()
        head, _, got = c.answer(["n", "s"])
        self.assertEqual((bytes.fromhex(head["body"]), got), (body, [3, "r"]))
        self.assertEqual(c.read()["id"], mid)
        mid = c.ask("TEST-QUESTION", b"\x01\x02\x03")
        head = c.read()
        self.assertEqual((head["endpoint"], head["body"]), ("TEST-ANSWER", "010203"))
        self.assertEqual(c.read(), {"word": 0x80000000 | mid, "class": "confirmation", "id": mid})
        # Nothing more: no second confirmation of any question.
        c.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.sock.recv(1)

    def test_server_message_ids_run_on_per_identity_and_backend(self):
        self.p.call(cmd="config", compress=False, backends=2)
        c = Client(self, self.p, backends=2, compress=False)
        self.p.do(c.conn, {"op": "respond", "name": "X", "values": [[1, "a"], 1]},
                  {"op": "message", "id": 7, "endpoint": "E", "backend": 1},
                  {"op": "respond", "name": "X", "values": [[1, "a"], 1]},
                  {"op": "respond", "name": "X", "values": [[1, "a"], 1], "backend": 2},
                  {"op": "message", "id": 5, "endpoint": "E", "backend": 2},
                  {"op": "respond", "name": "X", "values": [[1, "a"], 1], "backend": 2})
        self.assertEqual([(h["backend"], h["id"]) for h in (c.read() for _ in range(6))],
                         [(1, 1), (1, 7), (1, 8), (2, 1), (2, 5), (2, 6)])
        # A new connection of the same identity goes on where the last ended.
        d = Client(self, self.p, backends=2, compress=False)
        self.p.do(d.conn, {"op": "respond", "name": "X", "values": [[1, "a"], 1]})
        self.assertEqual(d.read()["id"], 9)
        self.assertEqual(self.p.call(cmd="lastid", backend=1, id=40)["id"], 40)
        self.p.do(d.conn, {"op": "respond", "name": "X", "body": "ee", "id": 41})
        self.assertEqual((d.read()["id"], self.p.call(cmd="lastid", conn=d.conn, backend=1)["id"]), (41, 41))

    def test_bad_commands_and_steps(self):
        for command, error in [
            (dict(cmd="holders", holders={"n": "string"}), "declared already"),
            (dict(cmd="holders", holders=["n"]), "name: definition"),
            (dict(cmd="schema", question=["n"]), "names its asker"),
            (dict(cmd="schema", name="Z", question=["nope"]), "no holder 'nope'"),
            (dict(cmd="schema", name="Z", answer=["n"], auto={"values": ["x"]}), "not a number"),
            (dict(cmd="schema", name="Z", answer=[7]), "a holder's name"),
        ]:
            e = self.fails(**command)
            self.assertEqual(e["ev"], "error", command)
            self.assertIn(error, e["what"], command)
        c = Client(self, self.p, compress=False)
        for step, error in [({"op": "respond", "name": "Q", "values": []}, "no schema 'Q'"),
                            ({"op": "respond", "name": "X", "values": [1]}, "2 values wanted"),
                            ({"op": "respond", "name": "X", "values": [[1, "a"], 0.5], "deps": [-1]},
                             "a dependency number"),
                            ({"op": "respond", "values": []}, "names its asker")]:
            e = self.fails(cmd="do", conn=c.conn, steps=[step])
            self.assertEqual(e["ev"], "error", step)
            self.assertIn(error, e["what"], step)


class EncipheredTest(PeerTest):
    def test_services_through_the_handshake_and_the_cipher(self):
        self.p.call(cmd="holders", holders=HOLDERS)
        self.p.call(cmd="schema", name="X", question=["s"], answer=["s"])
        self.p.call(cmd="config", handshake="auto", echo=True)
        c = Client(self, self.p)
        c.send(hello())
        reply = read_frame(c.sock)
        signature, seed = struct.unpack("<II", reply[:8])
        c.seal = cipher.Cipher(signature, seed)
        for text in ("secret", "secret", "other"):
            mid, _ = c.question("X", ["s"], [text])
            self.assertEqual(self.p.event("question", c.conn)["values"], [text])
            self.assertEqual(c.answer(["s"])[2], [text])
            self.assertEqual(c.read()["id"], mid)
        # The answers' ids count under the identity handed out.
        self.assertEqual(self.p.call(cmd="lastid", signature=signature)["id"], 3)


class WebSocketTest(unittest.TestCase):
    def test_echo_over_ws(self):
        import websockets

        p = PeerProcess("--ws")
        self.addCleanup(p.stop)
        p.call(cmd="holders", holders=HOLDERS)
        p.call(cmd="schema", name="TEST", question=["p"], answer=["p"])
        p.call(cmd="config", echo=True, compress=True)
        holders = values.Holders()
        holders.declare(HOLDERS)
        fields = values.fields(holders, ["p"])
        mine, theirs = values.Context(), values.Context()
        refs, reader = wire.MoveToFrontWriter(), wire.HeaderDecoder(compress=True)

        async def body():
            async with websockets.connect("ws://127.0.0.1:%d/" % p.port, max_size=None, ping_interval=None,
                                          compression=None) as ws:
                for i, value in enumerate([[1, "a"], [2, "a"], [1, "a"]]):
                    data = values.encode_body(fields, [value], mine)
                    await ws.send(wire.server_message(i + 1, refs.reference(b"TEST-QUESTION"), data))
                    head = reader.decode(await ws.recv())
                    got = values.decode_body(fields, bytes.fromhex(head["body"]), theirs)
                    self.assertEqual((head["endpoint"], got), ("TEST-ANSWER", (None, [value], None)))
                    self.assertEqual(reader.decode(await ws.recv())["id"], i + 1)
                self.assertEqual(head["body"], "01")
        asyncio.new_event_loop().run_until_complete(asyncio.wait_for(body(), 60))


if __name__ == "__main__":
    unittest.main()
