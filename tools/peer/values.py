# The test server peer's holder values: the plain and the compressed wire
# forms of natural, bool, global, number, string, pair and free values, the
# move-to-front lists a connection keeps per backend and per holder (and one
# shared list of GUIDs), and the dependency list at the head of an answer.
# Written from the protocol alone; it shares nothing with the client.
#
# Values move between the JSON of the commands and events and the peer's own
# form:  natural, word: int; bool: bool; global: None; number: its raw
# 64-bit integer (the value times 1,000,000); string: bytes; pair: a tuple
# (head, tail); free: a tuple (16 GUID bytes, local number).

import struct
from decimal import Decimal, InvalidOperation

import wire

KINDS = ("word", "natural", "bool", "global", "number", "string", "pair", "free")
# Kinds whose values go through a move-to-front list of their holder; the
# others write their plain form whatever the compression.
LISTED = ("number", "string", "pair", "free")

NUMBER_SCALE = 1_000_000
NUMBER_LIMIT = 10**18 - 1  # valid numbers lie within plus or minus this
STRING_MAX = 32_768
NATURAL_MAX = 0xFFFFFFFF
GUID_SIZE = 16
GUID_LIST = "#guid"  # the key of the GUID list every free holder shares

DEPENDENCY_END = 0


class DecodeError(Exception):
    """A value that cannot be read from the wire."""


class Holder:
    """One holder run-time as the peer knows it: its name (the key of its
    lists), its kind and, for a pair, its head and tail holders."""

    def __init__(self, name, kind, head=None, tail=None):
        self.name = name
        self.kind = kind
        self.head = head
        self.tail = tail

    @property
    def listed(self):
        return self.kind in LISTED

    def definition(self):
        """The holder as it was declared (components by name)."""
        if self.kind == "pair":
            return ["pair", self.head.name, self.tail.name]
        return self.kind

    def __repr__(self):
        return "Holder(%r, %r)" % (self.name, self.definition())


WORD = Holder("word", "word")


class Holders:
    """The holder run-times of one client program, declared by name. A pair
    names its components (declared before, or inline: an inline component
    is a holder of its own, named after the pair, with lists of its own)."""

    def __init__(self):
        self.byname = {"word": WORD}

    def get(self, name):
        holder = self.byname.get(name)
        if holder is None:
            raise ValueError("no holder %r" % name)
        return holder

    def declare(self, definitions):
        """Declares {name: definition}; a definition is a kind or ["pair",
        head, tail]. A name declared again must keep its definition.
        ValueError names the first fault; nothing is declared then."""
        if not isinstance(definitions, dict):
            raise ValueError("holders are an object of name: definition")
        added = {}
        lookup = dict(self.byname)

        def build(name, definition):
            if definition == "word":
                return WORD
            if isinstance(definition, str) and definition in KINDS and definition != "pair":
                return Holder(name, definition)
            if isinstance(definition, list) and len(definition) == 3 and definition[0] == "pair":
                return Holder(name, "pair", component(name + ".head", definition[1]),
                              component(name + ".tail", definition[2]))
            raise ValueError("holder %r: a definition is a kind or [\"pair\", head, tail], not %r"
                             % (name, definition))

        def component(name, definition):
            # A declared holder's name is that holder; a kind or an inline
            # pair makes a holder of its own.
            if isinstance(definition, str) and definition not in KINDS:
                if definition not in lookup:
                    raise ValueError("no holder %r" % definition)
                return lookup[definition]
            holder = build(name, definition)
            if holder is not WORD:
                lookup[name] = added[name] = holder
            return holder

        for name, definition in definitions.items():
            if not isinstance(name, str) or not name or name in KINDS:
                raise ValueError("a holder's name is a text other than a kind: %r" % (name,))
            lookup[name] = added[name] = build(name, definition)
        for name, holder in added.items():
            old = self.byname.get(name)
            if old is not None and _shape(old) != _shape(holder):
                raise ValueError("holder %r is declared already as %r" % (name, old.definition()))
        for name, holder in added.items():
            self.byname.setdefault(name, holder)
        return [self.byname[name] for name in definitions]


def _shape(holder):
    if holder.kind == "pair":
        return ("pair", holder.head.name, _shape(holder.head), holder.tail.name, _shape(holder.tail))
    return holder.kind


# -- values between JSON and the peer's own form ---------------------------

def _integer(value, low, high, what):
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise ValueError("%s lies between %d and %d, not %r" % (what, low, high, value))
    return value


def number_raw(value):
    """The raw 64-bit integer of a number given as a JSON number, a decimal
    text or {"raw": n}."""
    if isinstance(value, dict) and "raw" in value:
        return _integer(value["raw"], -(1 << 63), (1 << 63) - 1, "a raw number")
    if isinstance(value, bool) or not isinstance(value, (int, float, str)):
        raise ValueError("a number is a JSON number, a decimal text or {\"raw\": n}, not %r" % (value,))
    try:
        scaled = Decimal(value if not isinstance(value, float) else repr(value)) * NUMBER_SCALE
    except InvalidOperation:
        raise ValueError("not a number: %r" % (value,))
    if not scaled.is_finite() or scaled != scaled.to_integral_value():
        raise ValueError("a number has at most six decimals: %r" % (value,))
    raw = int(scaled)
    if not -NUMBER_LIMIT <= raw <= NUMBER_LIMIT:
        raise ValueError("a number lies within plus or minus %d.999999: %r" % (NUMBER_LIMIT // NUMBER_SCALE, value))
    return raw


def number_json(raw):
    """A raw number as JSON: a JSON number when it says the value exactly,
    else the decimal text."""
    if abs(raw) < (1 << 53):
        f = raw / NUMBER_SCALE
        if number_raw(f) == raw:
            return int(f) if f.is_integer() else f
    sign = "-" if raw < 0 else ""
    whole, fraction = divmod(abs(raw), NUMBER_SCALE)
    text = "%s%d.%06d" % (sign, whole, fraction)
    return text.rstrip("0").rstrip(".")


def from_json(holder, value):
    """The peer's own form of a JSON value of the holder; ValueError when
    it is no value of the kind."""
    kind = holder.kind
    if kind == "word":
        return _integer(value, 0, NATURAL_MAX, "a word")
    if kind == "natural":
        return _integer(value, 1, NATURAL_MAX, "a natural")
    if kind == "bool":
        if not isinstance(value, bool):
            raise ValueError("a bool is true or false, not %r" % (value,))
        return value
    if kind == "global":
        return None
    if kind == "number":
        return number_raw(value)
    if kind == "string":
        if isinstance(value, str):
            return value.encode("utf-8")
        if isinstance(value, dict) and isinstance(value.get("hex"), str):
            return bytes.fromhex(value["hex"])
        raise ValueError("a string is a text or {\"hex\": h}, not %r" % (value,))
    if kind == "pair":
        if not isinstance(value, list) or len(value) != 2:
            raise ValueError("a pair is [head, tail], not %r" % (value,))
        return (from_json(holder.head, value[0]), from_json(holder.tail, value[1]))
    if kind == "free":
        if not isinstance(value, dict) or not isinstance(value.get("guid"), str):
            raise ValueError("a free value is {\"guid\": 32 hexadecimal digits, \"lid\": n}, not %r" % (value,))
        guid = bytes.fromhex(value["guid"])
        if len(guid) != GUID_SIZE:
            raise ValueError("a GUID is 16 bytes")
        return (guid, _integer(value.get("lid"), 0, NATURAL_MAX, "a local number"))
    raise ValueError("no kind %r" % kind)


def to_json(holder, value):
    """The JSON of a value in the peer's own form."""
    kind = holder.kind
    if kind == "number":
        return number_json(value)
    if kind == "string":
        try:
            return value.decode("utf-8")
        except UnicodeDecodeError:
            return {"hex": value.hex()}
    if kind == "pair":
        return [to_json(holder.head, value[0]), to_json(holder.tail, value[1])]
    if kind == "free":
        return {"guid": value[0].hex(), "lid": value[1]}
    return value


# -- move-to-front lists ----------------------------------------------------

class Empty:
    """A read-list entry for a value read in full that could not be decoded:
    it keeps the sender's positions, and yields no value when named."""

    def __repr__(self):
        return "EMPTY"


EMPTY = Empty()


class ValueList:
    """One move-to-front list, most recently used first, at most 255
    values: the 256th distinct value drops the least recently used one."""

    def __init__(self):
        self.values = []

    def find(self, value):
        for position, held in enumerate(self.values):
            if held is not EMPTY and held == value:
                return position
        return None

    def front(self, position):
        value = self.values.pop(position)
        self.values.insert(0, value)
        return value

    def push(self, value):
        if len(self.values) >= wire.MTF_SIZE:
            del self.values[wire.MTF_SIZE - 1:]
        self.values.insert(0, value)


class Context:
    """The lists of one connection and backend: for each holder (by name)
    and for the shared GUIDs a write list (what this side sends) and a read
    list (what it receives). Lists start empty and die with the context."""

    def __init__(self):
        self.read = {}
        self.write = {}

    def read_list(self, key):
        return self.read.setdefault(key, ValueList())

    def write_list(self, key):
        return self.write.setdefault(key, ValueList())


# -- writing ------------------------------------------------------------------

def natural(value):
    return struct.pack("<I", value & NATURAL_MAX)


def encode_plain(holder, value):
    """The plain (uncompressed) form of a value."""
    kind = holder.kind
    if kind in ("word", "natural"):
        return natural(value)
    if kind == "bool":
        return natural(1 if value else 2)
    if kind == "global":
        return b""
    if kind == "number":
        return struct.pack("<q", value)
    if kind == "string":
        return wire.string(value)
    if kind == "pair":
        return encode_plain(holder.head, value[0]) + encode_plain(holder.tail, value[1])
    if kind == "free":
        return value[0] + natural(value[1])
    raise ValueError("no kind %r" % kind)


def _listed(out_list, value, full):
    """A value through a write list: its position on a hit, else 255 and
    the full form that full() writes; either way the value goes first."""
    position = out_list.find(value)
    if position is not None:
        out_list.front(position)
        return bytes([position])
    data = bytes([wire.MTF_FULL]) + full()
    out_list.push(value)
    return data


def encode_compressed(holder, value, context):
    """The compressed form of a value on a context's write lists."""
    kind = holder.kind
    if kind not in LISTED:
        return encode_plain(holder, value)

    def full():
        if kind == "pair":
            return (encode_compressed(holder.head, value[0], context)
                    + encode_compressed(holder.tail, value[1], context))
        if kind == "free":
            guid = _listed(context.write_list(GUID_LIST), value[0], lambda: value[0])
            return guid + natural(value[1])
        return encode_plain(holder, value)

    return _listed(context.write_list(holder.name), value, full)


def encode(holder, value, context=None, compress=True):
    """A value's wire form: compressed on the context's lists, or plain."""
    if compress and context is not None:
        return encode_compressed(holder, value, context)
    return encode_plain(holder, value)


def encode_dependencies(numbers):
    """A dependency list: the numbers as given, then the 0 that ends it."""
    return b"".join(natural(n) for n in numbers) + natural(DEPENDENCY_END)


# -- reading ------------------------------------------------------------------

def _word(reader, what):
    value = reader.word()
    if value is None:
        raise DecodeError("%s cut short" % what)
    return value


def decode_plain(holder, reader):
    """A plain value from a wire.Reader; DecodeError when it is none."""
    kind = holder.kind
    if kind == "word":
        return _word(reader, "word")
    if kind == "natural":
        value = _word(reader, "natural")
        if value == 0:
            raise DecodeError("natural 0 is no value")
        return value
    if kind == "bool":
        value = _word(reader, "bool")
        if value not in (1, 2):
            raise DecodeError("bool %d is neither 1 (true) nor 2 (false)" % value)
        return value == 1
    if kind == "global":
        return None
    if kind == "number":
        data = reader.take(8)
        if data is None:
            raise DecodeError("number cut short")
        value = struct.unpack("<q", data)[0]
        if not -NUMBER_LIMIT <= value <= NUMBER_LIMIT:
            raise DecodeError("number %d out of range" % value)
        return value
    if kind == "string":
        n = _word(reader, "string length")
        if n > STRING_MAX:
            raise DecodeError("string length %d above %d" % (n, STRING_MAX))
        data = reader.take(n)
        if data is None:
            raise DecodeError("string cut short")
        return data
    if kind == "pair":
        return (decode_plain(holder.head, reader), decode_plain(holder.tail, reader))
    if kind == "free":
        return (_guid(reader), _word(reader, "local number"))
    raise DecodeError("no kind %r" % kind)


def _guid(reader):
    guid = reader.take(GUID_SIZE)
    if guid is None:
        raise DecodeError("GUID cut short")
    if guid == bytes(GUID_SIZE):
        raise DecodeError("empty GUID")
    return guid


def _read_listed(in_list, reader, what, full):
    """A value through a read list: a position below the count moves that
    value first; 255 reads the full form with full() and puts it first,
    also when it could not be read (an empty entry keeps the positions)."""
    position = reader.byte()
    if position is None:
        raise DecodeError("%s: no list position" % what)
    if position != wire.MTF_FULL:
        if position >= len(in_list.values):
            raise DecodeError("%s: position %d beyond the %d held" % (what, position, len(in_list.values)))
        value = in_list.front(position)
        if value is EMPTY:
            raise DecodeError("%s: position %d holds no value" % (what, position))
        return value
    try:
        value = full()
    except DecodeError:
        in_list.push(EMPTY)
        raise
    in_list.push(value)
    return value


def decode_compressed(holder, reader, context):
    """A compressed value from a wire.Reader on a context's read lists."""
    kind = holder.kind
    if kind not in LISTED:
        return decode_plain(holder, reader)

    def full():
        if kind == "pair":
            head = decode_compressed(holder.head, reader, context)
            return (head, decode_compressed(holder.tail, reader, context))
        if kind == "free":
            guid = _read_listed(context.read_list(GUID_LIST), reader, "GUID", lambda: _guid(reader))
            return (guid, _word(reader, "local number"))
        return decode_plain(holder, reader)

    return _read_listed(context.read_list(holder.name), reader, holder.name, full)


def decode(holder, reader, context=None, compress=True):
    """A value read compressed on the context's lists, or plain."""
    if compress and context is not None:
        return decode_compressed(holder, reader, context)
    return decode_plain(holder, reader)


def decode_dependencies(reader):
    """A dependency list: strictly ascending numbers, each not 0, ended by
    a 0. DecodeError at the first number not above the one before, or when
    the list ends without its 0."""
    numbers = []
    while True:
        n = reader.word()
        if n is None:
            raise DecodeError("dependency list without its 0")
        if n == DEPENDENCY_END:
            return numbers
        if numbers and n <= numbers[-1]:
            raise DecodeError("dependency %d not above %d" % (n, numbers[-1]))
        numbers.append(n)


# -- a body of several values -------------------------------------------------

class Field:
    """One value of a message body: a holder, written compressed (the
    default) or plain."""

    def __init__(self, holder, compress=True):
        self.holder = holder
        self.compress = compress

    def definition(self):
        return self.holder.name if self.compress else {"plain": self.holder.name}


def fields(holders, items):
    """The fields of a body from their JSON: a holder's name (compressed)
    or {"plain": name}."""
    if not isinstance(items, list):
        raise ValueError("a body is a list of holders")
    out = []
    for item in items:
        if isinstance(item, dict) and set(item) == {"plain"}:
            out.append(Field(holders.get(item["plain"]), compress=False))
        elif isinstance(item, str):
            out.append(Field(holders.get(item)))
        else:
            raise ValueError("a body's value is a holder's name or {\"plain\": name}, not %r" % (item,))
    return out


def encode_body(body_fields, json_values, context):
    """The bytes of the JSON values in the fields' forms."""
    if not isinstance(json_values, list) or len(json_values) != len(body_fields):
        raise ValueError("%d values wanted, not %r" % (len(body_fields), json_values))
    return b"".join(encode(f.holder, from_json(f.holder, v), context, f.compress)
                    for f, v in zip(body_fields, json_values))


def decode_body(body_fields, data, context, dependencies=False):
    """(dependencies or None, JSON values, error or None) of a body: every
    field is read in order (the values read before a fault are kept), and
    bytes left after the last field are a fault too."""
    reader = wire.Reader(data)
    values = []
    deps = None
    try:
        if dependencies:
            deps = decode_dependencies(reader)
        for f in body_fields:
            values.append(to_json(f.holder, decode(f.holder, reader, context, f.compress)))
    except DecodeError as e:
        return deps, values, str(e)
    if not reader.exhausted():
        return deps, values, "%d bytes after the last value" % (len(reader.data) - reader.pos)
    return deps, values, None


# -- changes ------------------------------------------------------------------
#
# A change turns one value of a holder into another. JSON: "copy";
# {"replace": value} (null: by no value); {"pair": [head change, tail
# change]}; string edits read left to right over the old bytes, each going
# on with "then" and the chain ending with "copy": {"keep": n, "then": c},
# {"drop": n, "then": c}, {"insert": text, "then": c}. Peer form: tuples
# ("copy",), ("replace", value or None), ("pair", h, t), ("keep", n, c),
# ("drop", n, c), ("insert", bytes, c).

CHANGE_REPLACE_NONE, CHANGE_COPY, CHANGE_REPLACE, CHANGE_NESTVIRTUAL, CHANGE_NESTBUILD = 0, 1, 2, 3, 4
CHANGE_KEEP, CHANGE_DROP, CHANGE_INSERT = 5, 6, 7
CHANGE_DEPTH = 200  # nodes deeper than this are refused, never followed
COPY = ("copy",)


def change_from_json(holder, change, depth=0):
    if depth > CHANGE_DEPTH:
        raise ValueError("a change nests deeper than %d" % CHANGE_DEPTH)
    if change == "copy":
        return COPY
    if isinstance(change, dict) and len(change) == 1 and "replace" in change:
        return ("replace", None if change["replace"] is None else from_json(holder, change["replace"]))
    if isinstance(change, dict) and set(change) == {"pair"} and holder.kind == "pair":
        h, t = change["pair"]
        return ("pair", change_from_json(holder.head, h, depth + 1), change_from_json(holder.tail, t, depth + 1))
    if isinstance(change, dict) and len(change) == 2 and "then" in change:
        then = change_from_json(holder, change["then"], depth + 1)
        if "keep" in change or "drop" in change:
            op = "keep" if "keep" in change else "drop"
            return (op, _integer(change[op], 0, NATURAL_MAX, "a byte count"), then)
        if "insert" in change:
            return ("insert", from_json(Holder("", "string"), change["insert"]), then)
    raise ValueError("not a change of a %s holder: %r" % (holder.kind, change))


def change_to_json(holder, change):
    op = change[0]
    if op == "copy":
        return "copy"
    if op == "replace":
        return {"replace": None if change[1] is None else to_json(holder, change[1])}
    if op == "pair":
        return {"pair": [change_to_json(holder.head, change[1]), change_to_json(holder.tail, change[2])]}
    arg = to_json(Holder("", "string"), change[1]) if op == "insert" else change[1]
    return {op: arg, "then": change_to_json(holder, change[2])}


def encode_change(holder, change, context=None, compress=True):
    """A change's wire form, its values compressed on the context's lists
    (or plain)."""
    op = change[0]
    if op == "copy":
        return natural(CHANGE_COPY)
    if op == "replace":
        if change[1] is None:
            return natural(CHANGE_REPLACE_NONE)
        return natural(CHANGE_REPLACE) + encode(holder, change[1], context, compress)
    if op == "pair":
        return (natural(CHANGE_NESTBUILD) + encode_change(holder.head, change[1], context, compress)
                + encode_change(holder.tail, change[2], context, compress))
    if op == "insert":
        return natural(CHANGE_INSERT) + wire.string(change[1]) + encode_change(holder, change[2], context, compress)
    code = CHANGE_KEEP if op == "keep" else CHANGE_DROP
    return natural(code) + natural(change[1]) + encode_change(holder, change[2], context, compress)


def decode_change(holder, reader, context=None, compress=True, depth=0):
    """A change from its wire form. Variant changes have no holder here and
    are refused like an unknown type."""
    if depth > CHANGE_DEPTH:
        raise DecodeError("change nested deeper than %d" % CHANGE_DEPTH)
    t = _word(reader, "change type")
    if t == CHANGE_REPLACE_NONE:
        return ("replace", None)
    if t == CHANGE_COPY:
        return COPY
    if t == CHANGE_REPLACE:
        return ("replace", decode(holder, reader, context, compress))
    if t == CHANGE_NESTBUILD:
        if holder.kind != "pair":
            raise DecodeError("NESTBUILD not expected")
        head = decode_change(holder.head, reader, context, compress, depth + 1)
        return ("pair", head, decode_change(holder.tail, reader, context, compress, depth + 1))
    if t in (CHANGE_KEEP, CHANGE_DROP):
        n = _word(reader, "byte count")
        return ("keep" if t == CHANGE_KEEP else "drop", n, decode_change(holder, reader, context, compress, depth + 1))
    if t == CHANGE_INSERT:
        text = decode_plain(Holder("", "string"), reader)
        return ("insert", text, decode_change(holder, reader, context, compress, depth + 1))
    if t == CHANGE_NESTVIRTUAL:
        raise DecodeError("NESTVIRTUAL not expected")
    raise DecodeError("change type %d not recognized" % t)


def apply_change(holder, value, change):
    """The value after the change (None: no value); ValueError when the
    change does not fit the value."""
    op = change[0]
    if op == "copy":
        return value
    if op == "replace":
        return change[1]
    if value is None:
        raise ValueError("a %s change of no value" % op)
    if op == "pair":
        return (apply_change(holder.head, value[0], change[1]), apply_change(holder.tail, value[1], change[2]))
    out, pos = b"", 0
    while change[0] != "copy":
        op = change[0]
        if op == "insert":
            out += change[1]
        elif op in ("keep", "drop"):
            if pos + change[1] > len(value):
                raise ValueError("a string edit past the end")
            if op == "keep":
                out += value[pos:pos + change[1]]
            pos += change[1]
        else:
            raise ValueError("a %s inside a string edit" % op)
        change = change[2]
    return out + value[pos:]


def order_key(holder, value):
    """A key that orders values of a holder: numbers by value, strings by
    their bytes, free values by the GUID's four words then the local
    number, pairs by head then tail."""
    kind = holder.kind
    if kind == "pair":
        return (order_key(holder.head, value[0]), order_key(holder.tail, value[1]))
    if kind == "free":
        return (struct.unpack("<4I", value[0]), value[1])
    if kind == "global":
        return 0
    return value


# -- merging two changes of one value -------------------------------------------
#
# merge_changes(c1, c2) of two changes made independently to the same value
# gives (c1', c2'): c1' applies after c2, c2' after c1, and both orders end
# at the same value. Where both cannot hold, c1 wins: a replacement beats
# any other change, and c2's text goes before c1's when both insert at the
# same point. None when the two do not fit together (pairs against string
# edits, and the like).

def _edits(change):
    """A string edit chain as a list of [op, n or bytes], without the final copy."""
    out = []
    while change[0] != "copy":
        out.append([change[0], change[1]])
        change = change[2]
    return out


def _chain(edits):
    """The chain of edits, adjacent edits of one kind joined, trailing keeps dropped."""
    joined = []
    for op, arg in edits:
        if op != "insert" and arg == 0:
            continue
        if joined and joined[-1][0] == op:
            joined[-1][1] += arg
        else:
            joined.append([op, arg])
    while joined and joined[-1][0] == "keep":
        joined.pop()
    change = COPY
    for op, arg in reversed(joined):
        change = (op, arg, change)
    return change


def _merge_edits(a, b):
    a, b = [list(e) for e in _edits(a)], [list(e) for e in _edits(b)]
    out_a, out_b = [], []  # out_a applies after b, out_b after a
    i = j = 0
    while i < len(a) or j < len(b):
        if j < len(b) and b[j][0] == "insert":
            out_a.append(["keep", len(b[j][1])])
            out_b.append(["insert", b[j][1]])
            j += 1
            continue
        if i < len(a) and a[i][0] == "insert":
            out_a.append(["insert", a[i][1]])
            out_b.append(["keep", len(a[i][1])])
            i += 1
            continue
        # Both keep or drop a stretch of the starting value (the end's copy
        # keeps as much as the other needs).
        ha = a[i] if i < len(a) else ["keep", b[j][1]]
        hb = b[j] if j < len(b) else ["keep", a[i][1]]
        n = min(ha[1], hb[1])
        if hb[0] == "drop":
            if ha[0] == "keep":
                out_b.append(["drop", n])
        elif ha[0] == "drop":
            out_a.append(["drop", n])
        else:
            out_a.append(["keep", n])
            out_b.append(["keep", n])
        for edits, k in ((a, i), (b, j)):
            if k < len(edits):
                edits[k][1] -= n
        if i < len(a) and a[i][1] == 0:
            i += 1
        if j < len(b) and b[j][1] == 0:
            j += 1
    return _chain(out_a), _chain(out_b)


def merge_changes(c1, c2):
    if c1[0] == "copy" or c2[0] == "copy":
        return c1, c2
    if c1[0] == "replace":
        return (COPY if c2[0] == "replace" and c2[1] == c1[1] else c1), COPY
    if c2[0] == "replace":
        return COPY, c2
    if c1[0] == "pair":
        if c2[0] != "pair":
            return None
        heads = merge_changes(c1[1], c2[1])
        tails = merge_changes(c1[2], c2[2])
        if heads is None or tails is None:
            return None
        def pair(h, t):
            return COPY if h == COPY and t == COPY else ("pair", h, t)
        return pair(heads[0], tails[0]), pair(heads[1], tails[1])
    if c2[0] not in ("keep", "drop", "insert") or c1[0] not in ("keep", "drop", "insert"):
        return None
    return _merge_edits(c1, c2)
