#!/usr/bin/python3
# Tests of the test server peer's durable mode, seen from clients over raw
# TCP with the handshake: a message served before comes again as a repeat
# (decoded, confirmed, not served), the server messages a client has not
# confirmed go again on its identity's next connection encoded on that
# connection's lists, and an older connection of the identity serves
# nothing once a newer one is live.

import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from peer_selftest import PeerProcess, hello, read_frame  # noqa: E402
from peer_service_test import Client  # noqa: E402
import values  # noqa: E402
import wire  # noqa: E402


HOLDERS = {"g": "natural", "e": "number"}


def word(n):
    return struct.pack("<I", n)


class DurableTest(unittest.TestCase):
    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)
        self.p.call(cmd="holders", holders=HOLDERS)
        self.p.call(cmd="config", handshake="auto", cipher=False, compress=True, durable=True)
        self.p.call(cmd="column", name="C", record="g", value="e", changable=True)

    def live(self, identity=None):
        """A client gone live: under a new identity, or under (signature,
        seed); the client and the reply event."""
        c = Client(self, self.p)
        c.holders.declare(HOLDERS)
        if identity is None:
            c.send(hello())
        else:
            c.send(hello(signature=identity[0], seed=identity[1], backends=1))
        reply = self.p.event("reply", c.conn)
        read_frame(c.sock)
        return c, reply

    def set(self, c, record, value, mid=None):
        """Sends a set of record to value (made on no version) with the next
        id, or mid; the id."""
        g, e = c.holders.get("g"), c.holders.get("e")
        ctx = c.context(1)
        body = (values.encode(g, values.from_json(g, record), ctx) + word(0) + word(0)
                + values.encode(e, values.from_json(e, value), ctx))
        if mid is not None:
            c.last = mid - 1
        return c.ask("C-CONNECT-SET-QUESTION", body)

    def answer(self, c):
        """Reads a set's answer: (id, record, version)."""
        head = c.read()
        self.assertEqual(head["endpoint"], "C-CONNECT-SET-ANSWER", head)
        r, ctx = wire.Reader(bytes.fromhex(head["body"])), c.context(1)
        values.decode_dependencies(r)
        g = c.holders.get("g")
        record = values.to_json(g, values.decode(g, r, ctx))
        version = r.word()
        self.assertEqual(values.decode_change(c.holders.get("e"), r, ctx), values.COPY)
        self.assertTrue(r.exhausted())
        return head["id"], record, version

    def confirmation(self, c):
        head = c.read()
        self.assertEqual(head["class"], "confirmation", head)
        return head["id"]

    def cells(self):
        return {r: (v, n) for r, v, n, _ in self.p.call(cmd="columndata", name="C")["cells"]}

    def test_repeats_are_confirmed_and_what_was_not_confirmed_goes_again(self):
        c1, reply = self.live()
        identity = (reply["signature"], reply["seed"])
        m1 = self.set(c1, 1, 5)
        self.assertEqual(self.answer(c1), (1, 1, 1))
        self.assertEqual(self.confirmation(c1), m1)
        m2 = self.set(c1, 2, 6)
        self.assertEqual(self.answer(c1), (2, 2, 1))
        self.assertEqual(self.confirmation(c1), m2)
        c1.send(wire.confirmation(1))  # the client confirms the first answer only
        self.p.wait(lambda e: e["ev"] == "token" and e["header"].get("class") == "confirmation")
        c1.sock.close()
        self.p.event("closed", c1.conn)

        # The next connection gets the second answer again, on its own lists,
        # with a confirmation that retires nothing.
        c2, reply = self.live(identity)
        self.assertEqual(reply["kind"], "accept")
        self.assertEqual(self.answer(c2), (2, 2, 1))
        self.assertEqual(self.confirmation(c2), 0)
        self.assertEqual(self.p.event("resend", c2.conn)["id"], 2)
        # The client sends its queue again: repeats, confirmed, not applied.
        for mid, record, value in [(m1, 1, 5), (m2, 2, 6)]:
            self.set(c2, record, value, mid)
            self.assertEqual(self.confirmation(c2), mid)
            self.assertEqual(self.p.event("repeat", c2.conn)["id"], mid)
        self.assertEqual(self.cells(), {1: (5, 1), 2: (6, 1)})
        # The repeats kept the lists in step: record 1 now goes as a list
        # position, and the new set is served.
        m3 = self.set(c2, 1, 7)
        self.assertEqual(self.answer(c2), (3, 1, 2))
        self.assertEqual(self.confirmation(c2), m3)
        self.assertEqual(self.cells()[1], (7, 2))
        c2.send(wire.confirmation(3))
        self.p.wait(lambda e: e["ev"] == "token" and e["conn"] == c2.conn and
                    e["header"].get("class") == "confirmation")

        # Everything was confirmed: a third connection gets nothing again.
        c3, _ = self.live(identity)
        m4 = self.set(c3, 3, 8, m3 + 1)
        self.assertEqual(self.answer(c3)[0], 4)
        self.assertEqual(self.confirmation(c3), m4)
        # A message that came again on another connection says the same,
        # however it was compressed.
        log = self.p.call(cmd="log", signature=identity[0])
        firsts = [e for e in log["messages"] if e["class"] == "message" and e["id"] == m1]
        self.assertEqual(len(firsts), 2)
        self.assertEqual(firsts[0]["body"], firsts[1]["body"])
        self.assertEqual((log["reused"], log["repeated"]), ([], []))

    def test_an_older_connection_serves_nothing_once_a_newer_one_is_live(self):
        c1, reply = self.live()
        identity = (reply["signature"], reply["seed"])
        c2, _ = self.live(identity)
        self.set(c1, 1, 5)
        self.assertEqual(self.p.event("closed", c1.conn)["how"], "error")
        self.assertEqual(self.cells(), {})
        m1 = self.set(c2, 1, 5)
        self.assertEqual(self.answer(c2), (1, 1, 1))
        self.assertEqual(self.confirmation(c2), m1)


if __name__ == "__main__":
    unittest.main()
