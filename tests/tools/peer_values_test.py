#!/usr/bin/python3
# Tests of the test server peer's holder values (tools/peer/values.py): the
# protocol's own byte examples, the plain forms of every kind, the
# move-to-front lists per holder with the shared GUID list, a long seeded
# exchange between two sides each with its own lists, and the faults a
# receiver must refuse.

import os
import random
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_DIR = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "peer")
sys.dont_write_bytecode = True
sys.path.insert(0, PEER_DIR)
import values  # noqa: E402
import wire  # noqa: E402

GUID_A = bytes(range(1, 17))
GUID_B = bytes(range(101, 117))


def declared(**definitions):
    holders = values.Holders()
    holders.declare(definitions)
    return holders


def send(holder, json_values, context):
    """The bytes of each value sent compressed, one after the other."""
    return [values.encode(holder, values.from_json(holder, v), context) for v in json_values]


def receive(holder, data, context):
    reader = wire.Reader(data)
    value = values.to_json(holder, values.decode(holder, reader, context))
    assert reader.exhausted(), data.hex()
    return value


class ExampleTest(unittest.TestCase):
    def test_numbers_through_one_list(self):
        n = declared(n="number").get("n")
        out = send(n, [2.5, 7, 2.5, 2.5], values.Context())
        self.assertEqual([b.hex(" ").upper() for b in out],
                         ["FF A0 25 26 00 00 00 00 00", "FF C0 CF 6A 00 00 00 00 00", "01", "00"])
        # The receiving side decodes the same bytes on its own lists.
        theirs = values.Context()
        self.assertEqual([receive(n, b, theirs) for b in out], [2.5, 7, 2.5, 2.5])

    def test_a_pair_of_a_natural_and_a_bool(self):
        p = declared(p=["pair", "natural", "bool"]).get("p")
        self.assertEqual(values.encode(p, (7, True)).hex(" "), "07 00 00 00 01 00 00 00")
        self.assertEqual(send(p, [[7, True], [7, True]], values.Context()),
                         [bytes.fromhex("ff 07 00 00 00 01 00 00 00"), b"\x00"])

    def test_plain_forms(self):
        h = declared(n="natural", b="bool", g="global", x="number", s="string", f="free",
                     p=["pair", "x", ["pair", "s", "b"]])
        cases = [
            ("n", 0x01020304, "04 03 02 01"),
            ("b", True, "01 00 00 00"),
            ("b", False, "02 00 00 00"),
            ("g", None, ""),
            ("x", -0.5, "e0 5e f8 ff ff ff ff ff"),
            ("x", "999999999999.999999", "ff ff 63 a7 b3 b6 e0 0d"),
            ("s", "h\u00e9", "03 00 00 00 68 c3 a9"),
            ("s", {"hex": "ff00"}, "02 00 00 00 ff 00"),
            ("s", "", "00 00 00 00"),
            ("f", {"guid": GUID_A.hex(), "lid": 9}, GUID_A.hex(" ") + " 09 00 00 00"),
            ("p", [1, ["a", False]], "40 42 0f 00 00 00 00 00 01 00 00 00 61 02 00 00 00"),
        ]
        for name, value, want in cases:
            holder = h.get(name)
            data = values.encode(holder, values.from_json(holder, value), compress=False)
            self.assertEqual(data.hex(" "), want, (name, value))
            # Natural, bool and global never use a list, not even compressed.
            if name in "nbg":
                self.assertEqual(values.encode(holder, values.from_json(holder, value), values.Context()), data)
            back = values.decode(holder, wire.Reader(data), compress=False)
            self.assertEqual(values.to_json(holder, back), value, name)

    def test_numbers_in_json(self):
        for given, raw, back in [(2.5, 2_500_000, 2.5), ("0.000001", 1, 1e-06), (-3, -3_000_000, -3),
                                 ({"raw": 7}, 7, 7e-06), ("123456789012.345678", 123456789012345678,
                                                         "123456789012.345678")]:
            self.assertEqual(values.number_raw(given), raw, given)
            self.assertEqual(values.number_json(raw), back, given)
        for bad in ["0.0000001", "1e18", "x", True, None, float("nan")]:
            with self.assertRaises(ValueError, msg=bad):
                values.number_raw(bad)


class ListTest(unittest.TestCase):
    def test_the_256th_distinct_value_drops_the_least_recent(self):
        s = declared(s="string").get("s")
        mine, theirs = values.Context(), values.Context()

        def trip(text):
            data = send(s, [text], mine)[0]
            self.assertEqual(receive(s, data, theirs), text)
            return data

        first = trip("v0")
        self.assertEqual(first[0], 255)
        for i in range(1, 255):
            trip("v%d" % i)
        # v0 is the 255th held: still a one-byte position.
        self.assertEqual(trip("v0"), bytes([254]))
        for i in range(1, 255):
            self.assertEqual(trip("w%d" % i)[0], 255)
        self.assertEqual(trip("x")[0], 255)  # the 256th distinct since v0 went first
        # v0 was the least recent and is gone: it goes in full again.
        self.assertEqual(trip("v0"), b"\xff" + wire.string(b"v0"))
        self.assertEqual(mine.write_list("s").values, theirs.read_list("s").values)
        self.assertEqual(len(mine.write_list("s").values), 255)

    def test_lists_per_holder_and_a_guid_list_shared_by_free_holders(self):
        h = declared(a="number", b="number", f="free", g="free")
        ctx = values.Context()
        a, b = h.get("a"), h.get("b")
        self.assertEqual(send(a, [1], ctx)[0][0], 255)
        self.assertEqual(send(b, [1], ctx)[0][0], 255)  # another holder, another list
        self.assertEqual(send(a, [1], ctx)[0], b"\x00")
        f, g = h.get("f"), h.get("g")
        one = {"guid": GUID_A.hex(), "lid": 1}
        two = {"guid": GUID_A.hex(), "lid": 2}
        self.assertEqual(send(f, [one], ctx)[0].hex(), "ff" + "ff" + GUID_A.hex() + "01000000")
        # The GUID went through the list both holders share: a one-byte hit.
        self.assertEqual(send(g, [two], ctx)[0].hex(), "ff" + "00" + "02000000")
        self.assertEqual(send(f, [two, one], ctx), [bytes.fromhex("ff0002000000"), b"\x01"])

    def test_nested_pairs_keep_their_components_lists(self):
        h = declared(n="number", p=["pair", "n", ["pair", "string", "bool"]])
        p = h.get("p")
        mine, theirs = values.Context(), values.Context()
        out = send(p, [[1, ["a", True]], [1, ["b", True]], [1, ["a", True]]], mine)
        self.assertEqual(out[0].hex(), "ff" + "ff40420f0000000000" + "ff" + "ff0100000061" + "01000000")
        # A new pair whose head is held: the head is its list's position 0.
        self.assertEqual(out[1].hex(), "ff" + "00" + "ff" + "ff0100000062" + "01000000")
        self.assertEqual(out[2], b"\x01")
        self.assertEqual([receive(p, d, theirs) for d in out], [[1, ["a", True]], [1, ["b", True]], [1, ["a", True]]])
        self.assertEqual(sorted(theirs.read), ["n", "p", "p.tail", "p.tail.head"])

    def test_each_context_starts_empty(self):
        n = declared(n="number").get("n")
        old = values.Context()
        send(n, [1, 2], old)
        self.assertEqual(send(n, [1], values.Context())[0][0], 255)


class SeededExchangeTest(unittest.TestCase):
    """Two sides, each with its own lists, exchange a long skewed stream of
    numbers, strings, pairs and free values both ways: every value decodes
    to what was sent, both sides' lists stay mirrored, and values come back
    as positions once held and in full once dropped."""

    SEED = 3406
    ROUNDS = 6000

    def test_both_ways(self):
        h = declared(n="number", s="string", f="free", q="free",
                     p=["pair", "n", "s"], r=["pair", "p", ["pair", "f", "bool"]])
        rng = random.Random(self.SEED)
        guids = [struct.pack("<IIII", i + 1, 7, 7, 7) for i in range(300)]

        def draw(holder):
            # Skewed: a few values recur often, a long tail rarely.
            k = min(int(rng.paretovariate(0.35)), 5000)
            kind = holder.kind
            if kind == "number":
                return "%d.%d" % (k, k % 7)
            if kind == "string":
                return "s%d" % k * (1 + k % 3)
            if kind == "free":
                return {"guid": guids[k % len(guids)].hex(), "lid": k % 5}
            if kind == "pair":
                return [draw(holder.head), draw(holder.tail)]
            return bool(k % 2)

        sides = [(values.Context(), values.Context()), (values.Context(), values.Context())]
        distinct = {}
        hits = full = guid_hits = 0
        for _ in range(self.ROUNDS):
            name = rng.choice("nnnsssfqpr")
            holder = h.get(name)
            sender, receiver = sides[rng.randrange(2)]
            value = draw(holder)
            canonical = values.from_json(holder, value)
            in_list = sender.write_list(name).find(canonical)
            data = values.encode(holder, canonical, sender)
            if in_list is None:
                self.assertEqual(data[0], 255)
                full += 1
                # A free value missed in its holder's list may find its GUID
                # in the list both free holders share.
                guid_hits += holder.kind == "free" and data[1] != 255
            else:
                self.assertEqual(data, bytes([in_list]))
                hits += 1
            self.assertEqual(receive(holder, data, receiver), values.to_json(holder, canonical))
            distinct.setdefault(name, set()).add(repr(canonical))
        for sender, receiver in sides:
            for key, lst in sender.write.items():
                self.assertEqual(lst.values, receiver.read_list(key).values, key)
        self.assertGreater(len(distinct["n"]), 255)
        self.assertGreater(len(distinct["s"]), 255)
        self.assertGreater(hits, full)
        self.assertGreater(guid_hits, 20)


class FaultTest(unittest.TestCase):
    def test_values_a_receiver_refuses(self):
        h = declared(n="natural", b="bool", x="number", s="string", f="free", p=["pair", "x", "s"])
        cases = [
            ("n", "00000000", False, "natural 0"),
            ("n", "0100", False, "cut short"),
            ("b", "03000000", False, "neither 1"),
            ("x", "000064a7b3b6e00d", False, "out of range"),  # 10**18: just past the largest
            ("x", "0000000000000000" "00", False, None),  # the ninth byte stays unread
            ("s", "01800000", False, "above 32768"),
            ("s", "05000000616263", False, "cut short"),
            ("f", "00" * 16 + "01000000", False, "empty GUID"),
            ("x", "05", True, "position 5 beyond the 0 held"),
            ("x", "ff0000", True, "number cut short"),
            ("p", "ff" "ff0000000000000000" "ff" "ff", True, "string length cut short"),
        ]
        for name, hexbytes, compressed, error in cases:
            holder = h.get(name)
            reader = wire.Reader(bytes.fromhex(hexbytes))
            if error is None:
                self.assertEqual(values.decode(holder, reader, compress=False), 0)
                self.assertFalse(reader.exhausted())
                continue
            with self.assertRaises(values.DecodeError, msg=(name, hexbytes)) as caught:
                values.decode(holder, reader, values.Context() if compressed else None, compressed)
            self.assertIn(error, str(caught.exception), (name, hexbytes))

    def test_a_value_read_in_full_that_fails_still_takes_the_front(self):
        s = declared(s="string").get("s")
        ctx = values.Context()
        receive(s, b"\xff" + wire.string(b"a"), ctx)
        receive(s, b"\xff" + wire.string(b"b"), ctx)
        with self.assertRaises(values.DecodeError):
            values.decode(s, wire.Reader(b"\xff" + struct.pack("<I", 40000)), ctx)
        # The sender's list has three entries now; so has the receiver's.
        self.assertEqual(len(ctx.read_list("s").values), 3)
        self.assertEqual(receive(s, b"\x02", ctx), "a")
        with self.assertRaises(values.DecodeError) as caught:
            values.decode(s, wire.Reader(b"\x01"), ctx)
        self.assertIn("holds no value", str(caught.exception))
        # A position beyond the count leaves the list as it was.
        before = list(ctx.read_list("s").values)
        with self.assertRaises(values.DecodeError):
            values.decode(s, wire.Reader(b"\x05"), ctx)
        self.assertEqual(ctx.read_list("s").values, before)

    def test_dependency_lists(self):
        for numbers, error in [([], None), ([1, 5, 9], None), ([4294967295], None)]:
            data = values.encode_dependencies(numbers)
            self.assertEqual(values.decode_dependencies(wire.Reader(data)), numbers)
        self.assertEqual(values.encode_dependencies([3, 7]).hex(" "), "03 00 00 00 07 00 00 00 00 00 00 00")
        for words, error in [([5, 5, 0], "5 not above 5"), ([7, 3, 0], "3 not above 7"), ([1, 2], "without its 0"),
                             ([], "without its 0")]:
            with self.assertRaises(values.DecodeError) as caught:
                values.decode_dependencies(wire.Reader(b"".join(struct.pack("<I", w) for w in words)))
            self.assertIn(error, str(caught.exception), words)

    def test_declarations(self):
        h = values.Holders()
        h.declare({"n": "number", "p": ["pair", "n", "natural"]})
        h.declare({"n": "number"})  # the same again is fine
        for bad, error in [({"n": "string"}, "declared already"), ({"q": ["pair", "zz", "n"]}, "no holder 'zz'"),
                           ({"number": "number"}, "other than a kind"), ({"q": "real"}, "a definition is"),
                           ({"q": ["pair", "n"]}, "a definition is")]:
            with self.assertRaises(ValueError, msg=bad) as caught:
                h.declare(bad)
            self.assertIn(error, str(caught.exception), bad)
        self.assertEqual(h.get("p").definition(), ["pair", "n", "p.tail"])
        self.assertNotIn("q", h.byname)

    def test_bodies(self):
        h = declared(n="number", w="natural")
        body = values.fields(h, ["n", {"plain": "n"}, "word"])
        ctx = values.Context()
        data = values.encode_body(body, [1, 1, 0], ctx)
        self.assertEqual(data.hex(), "ff40420f0000000000" + "40420f0000000000" + "00000000")
        deps_data = values.encode_dependencies([2, 3]) + values.encode_body(body, [1, 2, 5], ctx)
        theirs = values.Context()
        self.assertEqual(values.decode_body(body, data, theirs), (None, [1, 1, 0], None))
        self.assertEqual(values.decode_body(body, deps_data, theirs, dependencies=True), ([2, 3], [1, 2, 5], None))
        self.assertEqual(values.decode_body(body, data[:3], values.Context()), (None, [], "number cut short"))
        self.assertEqual(values.decode_body(body, data + b"!", values.Context())[2], "1 bytes after the last value")


class ChangeTest(unittest.TestCase):
    def test_wire_forms_both_ways(self):
        h = declared(n="number", p=["pair", "n", "string"], w="natural")
        p, w = h.get("p"), h.get("w")
        cases = [
            (p, "copy", "01000000"),
            (p, {"replace": None}, "00000000"),
            (p, {"replace": [1, "a"]}, "02000000" "ff" "ff40420f0000000000" "ff0100000061"),
            (p, {"pair": ["copy", {"keep": 1, "then": {"insert": "X", "then": {"drop": 2, "then": "copy"}}}]},
             "04000000" "01000000" "05000000" "01000000" "07000000" "0100000058" "06000000" "02000000" "01000000"),
            (w, {"replace": 7}, "02000000" "07000000"),
        ]
        for holder, change, want in cases:
            mine, theirs = values.Context(), values.Context()
            data = values.encode_change(holder, values.change_from_json(holder, change), mine)
            self.assertEqual(data.hex(), want, change)
            reader = wire.Reader(data)
            back = values.decode_change(holder, reader, theirs)
            self.assertTrue(reader.exhausted())
            self.assertEqual(values.change_to_json(holder, back), change)

    def test_applying_changes(self):
        h = declared(s="string", p=["pair", "natural", "s"])
        s, p = h.get("s"), h.get("p")

        def edit(*ops):
            change = "copy"
            for op in reversed(ops):
                change = dict(op, then=change)
            return values.change_from_json(s, change)

        for old, change, new in [
            (b"hello", edit({"keep": 1}, {"drop": 2}, {"insert": "XY"}), b"hXYlo"),
            (b"hello", edit({"insert": ">"}), b">hello"),
            (b"hello", edit({"drop": 5}), b""),
            (b"ab", values.change_from_json(s, {"replace": "z"}), b"z"),
            (None, values.change_from_json(s, {"replace": "z"}), b"z"),
            (b"ab", values.COPY, b"ab"),
        ]:
            self.assertEqual(values.apply_change(s, old, change), new, (old, change))
        self.assertEqual(values.apply_change(p, (3, b"ab"), values.change_from_json(
            p, {"pair": [{"replace": 4}, {"keep": 2, "then": {"insert": "c", "then": "copy"}}]})), (4, b"abc"))
        for old, change in [(b"ab", edit({"keep": 3})), (None, edit({"keep": 0}))]:
            with self.assertRaises(ValueError):
                values.apply_change(s, old, change)

    def test_changes_a_receiver_refuses(self):
        h = declared(s="string", n="natural")
        deep = b"".join(struct.pack("<II", 5, 0) for _ in range(values.CHANGE_DEPTH + 5)) + b"\x01\x00\x00\x00"
        for holder, data, error in [
            ("s", struct.pack("<I", 3), "NESTVIRTUAL not expected"),
            ("s", struct.pack("<I", 4), "NESTBUILD not expected"),
            ("s", struct.pack("<I", 9), "type 9 not recognized"),
            ("s", struct.pack("<II", 5, 1), "change type cut short"),
            ("n", struct.pack("<II", 2, 0), "natural 0"),
            ("s", deep, "deeper than"),
        ]:
            with self.assertRaises(values.DecodeError, msg=data.hex()) as caught:
                values.decode_change(h.get(holder), wire.Reader(data), values.Context())
            self.assertIn(error, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
