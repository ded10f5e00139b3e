#!/usr/bin/python3
# Tests of the test server peer's change log: stamps, the ranges owed since
# a stamp, the answers to "CHANGES-QUESTION" and the notices pushed to the
# backends that asked, seen from a client over raw TCP.

import os
import random
import socket
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from peer_selftest import PeerProcess  # noqa: E402
from peer_service_test import Client, notice  # noqa: E402
import service  # noqa: E402

ALL = [[1, 0xFFFFFFFF]]


class LogTest(unittest.TestCase):
    def test_merging_ranges(self):
        for given, want in [
            ([], []),
            ([(5, 9), (7, 20)], [(5, 20)]),
            ([(7, 20), (5, 9)], [(5, 20)]),
            ([(5, 9), (10, 12)], [(5, 12)]),  # touching
            ([(5, 9), (11, 12)], [(5, 9), (11, 12)]),
            ([(1, 100), (3, 4), (50, 60)], [(1, 100)]),
            ([(9, 5), (3, 3)], [(3, 3)]),  # first above last names nothing
            ([(0xFFFFFFFF, 0xFFFFFFFF), (1, 1), (1, 1)], [(1, 1), (0xFFFFFFFF, 0xFFFFFFFF)]),
        ]:
            self.assertEqual(service.merge(given), want, given)

    def test_what_each_stamp_is_owed(self):
        log = service.ChangeLog()
        self.assertEqual((log.stamp, log.since(0), log.since(1), log.since(2)), (1, [], [], service.EVERYTHING))
        self.assertEqual(log.change([(5, 7), (20, 30)]), 2)
        self.assertEqual(log.change([(25, 40)]), 3)
        self.assertEqual(log.change([]), 4)
        for stamp, owed in [(0, []), (1, [(5, 7), (20, 40)]), (2, [(25, 40)]), (3, []), (4, []),
                            (5, service.EVERYTHING), (0xFFFFFFFF, service.EVERYTHING)]:
            self.assertEqual(log.since(stamp), owed, stamp)
        # A log started at a later stamp cannot place the ones before it.
        log.reset(50)
        self.assertEqual((log.since(49), log.since(50), log.change([(1, 1)]), log.since(50)),
                         (service.EVERYTHING, [], 51, [(1, 1)]))
        with self.assertRaises(ValueError):
            log.reset(0)
        # Stamps are 32-bit and never 0: past the highest the log starts over at 1.
        log.reset(0xFFFFFFFF)
        self.assertEqual((log.change([(2, 2)]), log.since(0xFFFFFFFF)), (2, service.EVERYTHING))

    def test_owed_ranges_against_a_brute_force_model(self):
        rng = random.Random(34)
        log = service.ChangeLog()
        changed = {1: set()}  # stamp -> numbers changed under it
        for _ in range(200):
            ranges = [(a, a + rng.randrange(-2, 6)) for a in (rng.randrange(1, 60) for _ in range(rng.randrange(4)))]
            stamp = log.change(ranges)
            changed[stamp] = {n for a, b in ranges for n in range(a, b + 1)}
        for since in range(1, log.stamp + 1):
            want = set().union(*(v for s, v in changed.items() if s > since))
            got = log.since(since)
            self.assertEqual({n for a, b in got for n in range(a, b + 1)}, want, since)
            # Merged: ascending, apart and not touching.
            self.assertTrue(all(x[1] + 1 < y[0] for x, y in zip(got, got[1:])), got)

    def test_notice_bodies(self):
        self.assertEqual(service.notice_body([], 7).hex(" "), "00 00 00 00 07 00 00 00")
        self.assertEqual(service.notice_body([(5, 9)], 2).hex(), "01000000" "05000000" "09000000" "02000000")
        self.assertEqual(service.notice_body([(5, 9)], 2, count=3)[:4].hex(), "03000000")
        for body, want in [("07000000", (7, None)), ("070000", (None, "stamp cut short")),
                           ("0700000000", (7, "1 bytes after the stamp")), ("", (None, "stamp cut short"))]:
            self.assertEqual(service.decode_stamp(bytes.fromhex(body)), want, body)


class NoticeTest(unittest.TestCase):
    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)

    def ask(self, c, stamp, backend=1):
        """Asks for the notices since stamp; the notice and the confirmation."""
        mid = c.ask("CHANGES-QUESTION", struct.pack("<I", stamp), backend)
        head = c.read()
        self.assertEqual(head["endpoint"], "CHANGES-ANSWER")
        self.assertEqual(c.read()["id"], mid)
        return notice(head)

    def test_questions_get_the_ranges_since_their_stamp(self):
        self.p.call(cmd="config", compress=True)
        c = Client(self, self.p)
        self.assertEqual(self.ask(c, 0), ([], 1))
        q = self.p.event("question", c.conn)
        self.assertEqual((q["name"], q["values"]), ("CHANGES", [0]))
        e = self.p.event("notice", c.conn)
        self.assertEqual((e["since"], e["ranges"], e["stamp"], "push" in e), (0, [], 1, False))
        # A change is pushed at once to the backend that asked.
        done = self.p.call(cmd="change", deps=[7, 5, 6], ranges=[[20, 30], [9, 8]])
        self.assertEqual((done["stamp"], done["pushed"]), (2, 1))
        self.assertEqual(notice(c.read()), ([[5, 7], [20, 30]], 2))
        self.assertTrue(self.p.event("notice", c.conn)["push"])
        self.p.call(cmd="change", ranges=[[25, 40]])
        self.assertEqual(notice(c.read()), ([[25, 40]], 3))
        # A client that comes back asks with the stamp it holds.
        d = Client(self, self.p)
        for stamp, owed in [(1, [[5, 7], [20, 40]]), (2, [[25, 40]]), (3, []), (0, []), (99, ALL)]:
            self.assertEqual(self.ask(d, stamp), (owed, 3), stamp)
        # A new peer can go on from a stamp a client holds.
        self.assertEqual(self.p.call(cmd="stamp", stamp=90)["stamp"], 90)
        self.assertEqual(self.ask(d, 90), ([], 90))
        self.assertEqual(self.ask(d, 3), (ALL, 90))
        self.assertEqual(self.p.call(cmd="stamp")["stamp"], 90)

    def test_notices_go_to_each_backend_that_asked(self):
        self.p.call(cmd="config", compress=False, backends=3)
        c = Client(self, self.p, backends=3, compress=False)
        quiet = Client(self, self.p, backends=3, compress=False)
        self.ask(c, 0, backend=2)
        self.ask(c, 0, backend=3)
        self.assertEqual(self.p.call(cmd="change", deps=[4])["pushed"], 2)
        got = sorted((h["backend"], notice(h)) for h in (c.read(), c.read()))
        self.assertEqual(got, [(2, ([[4, 4]], 2)), (3, ([[4, 4]], 2))])
        # Each backend's server ids run on their own.
        self.assertEqual(self.p.call(cmd="lastid", conn=c.conn, backend=2)["id"], 2)
        quiet.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            quiet.sock.recv(1)
        # A connection that went away is not written to.
        c.sock.close()
        self.p.event("closed", c.conn)
        self.assertEqual(self.p.call(cmd="change", deps=[5])["pushed"], 0)

    def test_a_question_behind_an_unconfirmed_message_waits_for_its_confirmation(self):
        self.p.call(cmd="config", compress=False)
        c = Client(self, self.p, compress=False)
        held = c.ask("X-QUESTION", b"", 1)  # no asker declared: left to the test
        self.p.event("token", c.conn)
        mid = c.ask("CHANGES-QUESTION", struct.pack("<I", 0), 1)
        # Decoded and reported at once, answered only after the earlier one.
        self.assertEqual(self.p.event("question", c.conn)["values"], [0])
        c.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.sock.recv(1)
        c.sock.settimeout(None)
        self.p.call(cmd="do", conn=c.conn, steps=[{"op": "confirm", "id": held}])
        self.assertEqual(c.read()["id"], held)
        head = c.read()
        self.assertEqual((head["endpoint"], notice(head)), ("CHANGES-ANSWER", ([], 1)))
        self.assertEqual(c.read()["id"], mid)

    def test_faults_and_the_switch(self):
        self.p.call(cmd="config", compress=False)
        c = Client(self, self.p, compress=False)
        for body, error in [(b"\x01\x00\x00", "stamp cut short"), (b"\x01\x00\x00\x00\x00", "1 bytes after the stamp")]:
            c.ask("CHANGES-QUESTION", body)
            self.assertEqual(self.p.event("question", c.conn)["error"], error)
        # Unanswered: and so not asked, no notice is pushed to it.
        self.assertEqual(self.p.call(cmd="change", deps=[1])["pushed"], 0)
        self.p.call(cmd="config", conn=c.conn, changes=False)
        c.ask("CHANGES-QUESTION", struct.pack("<I", 0))
        self.p.event("token", c.conn)
        c.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.sock.recv(1)
        c.sock.settimeout(5)
        # Scripted notices, also malformed ones, for the client's reader.
        self.p.do(c.conn, {"op": "notice", "ranges": [[3, 4]], "stamp": 9},
                  {"op": "notice", "deps": [6], "n": 5},
                  {"op": "notice", "stamp": 1, "extra": "ff"},
                  {"op": "notice", "stamp": 1, "cut": 25})
        got = [c.read() for _ in range(4)]
        self.assertEqual(notice(got[0]), ([[3, 4]], 9))
        self.assertEqual([h["body"] for h in got[1:]],
                         ["05000000" "06000000" "06000000" "02000000", "00000000" "01000000" "ff", "000000"])
        self.assertEqual([h["id"] for h in got], [1, 2, 3, 4])
        for command, error in [(dict(cmd="change", ranges=[[1]]), "[first, last]"),
                               (dict(cmd="change", deps=[-1]), "a dependency number"),
                               (dict(cmd="stamp", stamp=0), "nothing received")]:
            tag = self.p.command(**command)
            e = self.p.wait(lambda e: e.get("tag") == tag)
            self.assertEqual(e["ev"], "error", command)
            self.assertIn(error, e["what"], command)


if __name__ == "__main__":
    unittest.main()
