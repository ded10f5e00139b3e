#!/usr/bin/python3
# Tests of the test server peer's data for imported objects: bag parts with
# continuations, inserts and removals; column reads and sets with versions;
# method invocations; and the notices their changes push, seen from clients
# over raw TCP.

import os
import socket
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from peer_selftest import PeerProcess  # noqa: E402
from peer_service_test import Client, notice  # noqa: E402
import values  # noqa: E402
import wire  # noqa: E402

HOLDERS = {"g": "natural", "e": "number", "s": "string"}
CONTINUED = 0x80000000


def word(n):
    return struct.pack("<I", n)


class ImportedTest(unittest.TestCase):
    def setUp(self):
        self.p = PeerProcess()
        self.addCleanup(self.p.stop)
        self.p.call(cmd="holders", holders=HOLDERS)
        self.p.call(cmd="config", compress=True)

    def client(self):
        c = Client(self, self.p)
        c.holders.declare(HOLDERS)
        return c

    def body(self, c, holders, json_values):
        return values.encode_body(values.fields(c.holders, holders), json_values, c.context(1))

    def reader(self, c, head):
        """A reader over an answer's body and the client's read lists."""
        return wire.Reader(bytes.fromhex(head["body"])), c.context(1)

    def subscribe(self, c):
        c.ask("CHANGES-QUESTION", word(0))
        c.read()
        c.read()

    def quiet(self, c):
        c.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.sock.recv(1)
        c.sock.settimeout(5)


class BagTest(ImportedTest):
    def setUp(self):
        super().setUp()
        self.p.call(cmd="bag", name="B", group="g", element="e")
        self.dep = self.p.call(cmd="bagdata", name="B", group=1, elements=list(range(1, 21)))["dep"]

    def part(self, c, group, size, start=None):
        """Asks for a part; (dependencies, start, group, count word, records)."""
        body = self.body(c, ["g"], [group]) + word(size | (CONTINUED if start is not None else 0))
        if start is not None:
            body += self.body(c, ["e"], [start])
        mid = c.ask("B-CONNECT-NEXT-PART-QUESTION", body)
        head = c.read()
        self.assertEqual(head["endpoint"], "B-CONNECT-NEXT-PART-ANSWER")
        self.assertEqual(c.read()["id"], mid)
        r, ctx = self.reader(c, head)
        e, g = c.holders.get("e"), c.holders.get("g")
        deps = values.decode_dependencies(r)
        flag = r.word()
        got_start = values.to_json(e, values.decode(e, r, ctx)) if flag else None
        got_group = values.decode(g, r, ctx)
        count = r.word()
        n = 0 if count == 0xFFFFFFFF else count & ~CONTINUED
        records = [values.to_json(e, values.decode(e, r, ctx)) for _ in range(n)]
        self.assertTrue(r.exhausted())
        return deps, got_start, got_group, count, records

    def test_parts_with_continuations(self):
        c = self.client()
        self.assertEqual(self.part(c, 1, 8), ([self.dep], None, 1, 8 | CONTINUED, list(range(1, 9))))
        q = self.p.event("question", c.conn)
        self.assertEqual((q["name"], q["values"]), ("B-CONNECT-NEXT-PART", [1, 8, None]))
        self.assertEqual(self.part(c, 1, 8, start=8), ([self.dep], 8, 1, 8 | CONTINUED, list(range(9, 17))))
        self.assertEqual(self.part(c, 1, 8, start=16)[3:], (4, [17, 18, 19, 20]))
        # A start the group lacks: the records after it; past the end: none.
        self.assertEqual(self.part(c, 1, 3, start=4.5)[3:], (3 | CONTINUED, [5, 6, 7]))
        self.assertEqual(self.part(c, 1, 8, start=20)[3:], (0, []))
        # A group the peer does not hold is empty, with a dependency of its own.
        deps, _, _, count, records = self.part(c, 2, 16384)
        self.assertEqual((count, records), (0, []))
        self.assertNotEqual(deps, [self.dep])
        self.p.call(cmd="bag", name="B", group="g", element="e", answer="off")
        self.assertEqual(self.part(c, 1, 8)[3:], (0xFFFFFFFF, []))
        # Declared again with other settings, the bag keeps its data.
        self.p.call(cmd="bag", name="B", group="g", element="e", answer="manual")
        mid = c.ask("B-CONNECT-NEXT-PART-QUESTION", self.body(c, ["g"], [1]) + word(8))
        q = self.p.wait(lambda e: e["ev"] == "question" and e["id"] == mid)
        self.assertEqual(q["values"], [1, 8, None])
        self.quiet(c)
        self.assertEqual(self.p.call(cmd="bagdata", name="B", group=1)["elements"], list(range(1, 21)))

    def test_inserts_and_removals_change_the_data_and_notify_the_others(self):
        c, other = self.client(), self.client()
        self.subscribe(c)
        self.subscribe(other)
        for endpoint, element, elements in [("INSERT", 2.5, [1, 2, 2.5, 3]), ("REMOVE", 2, [1, 2.5, 3]),
                                            ("REMOVE", 2, [1, 2.5, 3])]:
            mid = c.ask("B-CONNECT-%s-QUESTION" % endpoint, self.body(c, ["e", "g"], [element, 1]))
            head = c.read()
            r, ctx = self.reader(c, head)
            got = (values.to_json(c.holders.get("e"), values.decode(c.holders.get("e"), r, ctx)),
                   values.decode(c.holders.get("g"), r, ctx))
            self.assertEqual((head["endpoint"], got, r.exhausted()), ("B-CONNECT-%s-ANSWER" % endpoint, (element, 1), True))
            self.assertEqual(c.read()["id"], mid)
            self.assertEqual(self.p.call(cmd="bagdata", name="B", group=1)["elements"][:len(elements)], elements)
        # Two of the three changed the group: the other client heard of each.
        self.assertEqual([notice(other.read())[0] for _ in range(2)], [[[self.dep, self.dep]]] * 2)
        self.quiet(other)
        self.quiet(c)
        # A test's own change of the data reaches every client.
        done = self.p.call(cmd="bagdata", name="B", group=1, insert=[0.5])
        self.assertEqual((done["pushed"], done["elements"][:2]), (2, [0.5, 1]))
        self.assertEqual(notice(c.read()), ([[self.dep, self.dep]], done["stamp"]))

    def test_faulty_questions(self):
        c = self.client()
        c.ask("B-CONNECT-NEXT-PART-QUESTION", self.body(c, ["g"], [1]) + word(8 | CONTINUED))
        self.assertEqual(self.p.event("question", c.conn)["error"], "e: no list position")
        c.ask("B-CONNECT-INSERT-QUESTION", self.body(c, ["e"], [1]))
        self.assertEqual(self.p.event("question", c.conn)["error"], "natural cut short")
        self.quiet(c)


class ColumnTest(ImportedTest):
    def setUp(self):
        super().setUp()
        self.p.call(cmd="column", name="C", record="g", value="s", changable=True)
        cells = self.p.call(cmd="columndata", name="C", values=[[1, "a"], [2, None]])["cells"]
        self.deps = {r: d for r, _, _, d in cells}

    def get(self, c, record, version=0, changable=True):
        """Reads a record; (dependencies, record, value type, value, version)."""
        body = self.body(c, ["g"], [record]) + (word(version) if changable else b"")
        mid = c.ask("%s-CONNECT-GET-QUESTION" % ("C" if changable else "R"), body)
        head = c.read()
        self.assertEqual(c.read()["id"], mid)
        r, ctx = self.reader(c, head)
        g, s = c.holders.get("g"), c.holders.get("s")
        deps = values.decode_dependencies(r)
        got = [deps, values.decode(g, r, ctx), r.word()]
        got.append(values.to_json(s, values.decode(s, r, ctx)) if got[2] == 0 else None)
        got.append(r.word() if changable else None)
        self.assertTrue(r.exhausted())
        return tuple(got)

    def set(self, c, record, version, kind, rest):
        """Sets a record; (dependencies, record, version, change)."""
        mid = c.ask("C-CONNECT-SET-QUESTION", self.body(c, ["g"], [record]) + word(version) + word(kind) + rest)
        head = c.read()
        self.assertEqual((head["endpoint"], c.read()["id"]), ("C-CONNECT-SET-ANSWER", mid))
        r, ctx = self.reader(c, head)
        s = c.holders.get("s")
        got = (values.decode_dependencies(r), values.decode(c.holders.get("g"), r, ctx), r.word(),
               values.change_to_json(s, values.decode_change(s, r, ctx)))
        self.assertTrue(r.exhausted())
        return got

    def test_reads_give_value_null_or_none_with_the_version(self):
        c = self.client()
        self.assertEqual(self.get(c, 1), ([self.deps[1]], 1, 0, "a", 1))
        self.assertEqual(self.p.event("question", c.conn)["values"], [1, 0])
        self.assertEqual(self.get(c, 2), ([self.deps[2]], 2, 1, None, 1))
        deps, _, kind, _, version = self.get(c, 3)
        self.assertEqual((kind, version), (2, 0))
        self.assertNotIn(deps[0], self.deps.values())
        # A read-only column asks and is answered without versions.
        self.p.call(cmd="column", name="R", record="g", value="s")
        self.p.call(cmd="columndata", name="R", values=[[1, "r"]])
        self.assertEqual(self.get(c, 1, changable=False)[2:], (0, "r", None))

    def test_sets_apply_values_and_changes_and_count_versions(self):
        c, other = self.client(), self.client()
        self.subscribe(other)
        s = c.holders.get("s")
        self.assertEqual(self.set(c, 1, 1, 0, self.body(c, ["s"], ["b"])), ([self.deps[1]], 1, 2, "copy"))
        q = self.p.event("question", c.conn)
        self.assertEqual((q["name"], q["values"]), ("C-CONNECT-SET", [1, 1, {"replace": "b"}]))
        edit = values.change_from_json(s, {"keep": 1, "then": {"insert": "c", "then": "copy"}})
        self.assertEqual(self.set(c, 1, 2, 2, values.encode_change(s, edit, c.context(1)))[2:], (3, "copy"))
        self.assertEqual(self.set(c, 2, 1, 1, b"")[2:], (1, "copy"))  # null again: unchanged
        self.assertEqual(self.set(c, 5, 0, 0, self.body(c, ["s"], ["new"]))[2:], (1, "copy"))
        # A change that does not fit the value: the client is sent the peer's.
        bad = values.change_from_json(s, {"drop": 9, "then": "copy"})
        self.assertEqual(self.set(c, 1, 3, 2, values.encode_change(s, bad, c.context(1)))[2:],
                         (3, {"replace": "bc"}))
        refused = self.p.wait(lambda e: e["ev"] == "answer" and "error" in e)
        self.assertIn("past the end", refused["error"])
        cells = {r: (v, n) for r, v, n, _ in self.p.call(cmd="columndata", name="C")["cells"]}
        self.assertEqual(cells, {1: ("bc", 3), 2: (None, 1), 5: ("new", 1)})
        # Three sets changed values: the other client was told each time.
        got = [notice(other.read())[0] for _ in range(3)]
        self.assertEqual([r[0][0] for r in got[:2]], [self.deps[1]] * 2)
        self.quiet(other)


    def test_a_rebasing_column_merges_a_stale_set_with_the_changes_since(self):
        self.p.call(cmd="column", name="E", record="g", value="s", changable=True, rebase=True)
        self.p.call(cmd="columndata", name="E", values=[[1, "abc"]])
        self.p.call(cmd="columndata", name="E", values=[[1, "ab"]])  # version 2
        c = self.client()
        s = c.holders.get("s")
        mid = c.ask("E-CONNECT-SET-QUESTION", self.body(c, ["g"], [1]) + word(1) + word(2) + values.encode_change(
            s, values.change_from_json(s, {"keep": 1, "then": {"insert": "X", "then": "copy"}}), c.context(1)))
        head = c.read()
        self.assertEqual(c.read()["id"], mid)
        r, ctx = self.reader(c, head)
        values.decode_dependencies(r)
        values.decode(c.holders.get("g"), r, ctx)
        # The client's "aXbc" becomes the peer's "aXb": the server's drop
        # moved past the client's insert.
        self.assertEqual((r.word(), values.change_to_json(s, values.decode_change(s, r, ctx))),
                         (3, {"keep": 3, "then": {"drop": 1, "then": "copy"}}))
        cells = {rec: (v, n) for rec, v, n, _ in self.p.call(cmd="columndata", name="E")["cells"]}
        self.assertEqual(cells[1], ("aXb", 3))
        # A set on the current version applies as it is; one whose drop the
        # server's own change made since covers changes nothing more.
        self.assertEqual(self.set_on(c, "E", 1, 3, {"keep": 3, "then": {"insert": "Y", "then": "copy"}}),
                         (4, "copy"))
        self.p.call(cmd="columndata", name="E", values=[[1, "new"]])  # version 5
        self.assertEqual(self.set_on(c, "E", 1, 4, {"drop": 1, "then": "copy"}),
                         (5, {"drop": 3, "then": {"insert": "new", "then": "copy"}}))
        cells = {rec: (v, n) for rec, v, n, _ in self.p.call(cmd="columndata", name="E")["cells"]}
        self.assertEqual(cells[1], ("new", 5))

    def test_a_stale_set_can_be_answered_by_the_server_value(self):
        self.p.call(cmd="column", name="E", record="g", value="s", changable=True, stale="replace")
        self.p.call(cmd="columndata", name="E", values=[[1, "abc"]])
        self.p.call(cmd="columndata", name="E", values=[[1, "ab"]])  # version 2
        c = self.client()
        self.assertEqual(self.set_on(c, "E", 1, 1, {"keep": 1, "then": {"insert": "X", "then": "copy"}}),
                         (2, {"replace": "ab"}))
        self.assertEqual(self.set_on(c, "E", 1, 2, {"keep": 2, "then": {"insert": "Y", "then": "copy"}}),
                         (3, "copy"))
        cells = {rec: (v, n) for rec, v, n, _ in self.p.call(cmd="columndata", name="E")["cells"]}
        self.assertEqual(cells[1], ("abY", 3))

    def set_on(self, c, column, record, version, change):
        """A string edit set; (version, change) of the answer."""
        s = c.holders.get("s")
        mid = c.ask(column + "-CONNECT-SET-QUESTION", self.body(c, ["g"], [record]) + word(version) + word(2) +
                    values.encode_change(s, values.change_from_json(s, change), c.context(1)))
        head = c.read()
        self.assertEqual(c.read()["id"], mid)
        r, ctx = self.reader(c, head)
        values.decode_dependencies(r)
        values.decode(c.holders.get("g"), r, ctx)
        return r.word(), values.change_to_json(s, values.decode_change(s, r, ctx))


class MethodTest(ImportedTest):
    def test_invocations_are_logged_and_confirmed(self):
        self.p.call(cmd="method", name="M", holder="e")
        c = self.client()
        for record in (1.5, 2, 1.5):
            mid = c.ask("M-CONNECT-INVOKE", self.body(c, ["e"], [record]))
            self.assertEqual(c.read(), {"word": 0x80000000 | mid, "class": "confirmation", "id": mid})
            e = self.p.event("invoke", c.conn)
            self.assertEqual((e["name"], e["record"]), ("M-CONNECT-INVOKE", record))
        self.assertEqual(self.p.call(cmd="invocations", name="M")["records"], [1.5, 2, 1.5])
        self.assertEqual(self.p.call(cmd="invocations", name="M")["records"], [1.5, 2, 1.5])
        tag = self.p.command(cmd="invocations", name="N")
        self.assertEqual(self.p.wait(lambda e: e.get("tag") == tag)["ev"], "error")


if __name__ == "__main__":
    unittest.main()
