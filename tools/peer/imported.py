# The test server peer's own data for the client's imported objects: bags
# (groups of ascending elements, asked for part by part, with inserts and
# removals), columns (a value and a version per record, read and set) and
# methods (invocations logged). Each group and each record has a dependency
# number of its own, which the answers carry and the change log names when
# the data changes. Written from the protocol alone; it shares nothing with
# the client.

import bisect
import struct

import values
import wire

PART = "-CONNECT-NEXT-PART"
INSERT = "-CONNECT-INSERT"
REMOVE = "-CONNECT-REMOVE"
GET = "-CONNECT-GET"
SET = "-CONNECT-SET"
INVOKE = "-CONNECT-INVOKE"

START_FOLLOWS = 0x80000000
SIZE_MASK = 0x7FFFFFFF
OFF = 0xFFFFFFFF
CONTINUED = 0x80000000
VERSION_INVALID = 0xFFFFFFFF
# Column answers: what follows the record.
VALUE, NULL, NONE, CHANGE = 0, 1, 2, 3
# Column sets: what follows the version.
SET_VALUE, SET_NULL, SET_CHANGE = 0, 1, 2
ANSWERS = ("auto", "off", "manual")


def word(n):
    return struct.pack("<I", n & 0xFFFFFFFF)


class Dependencies:
    """Dependency numbers handed out to the peer's data, from 1 up."""

    def __init__(self):
        self.last = 0

    def take(self):
        self.last += 1
        return self.last


class Bag:
    """An imported bag's content on the server: per group an ascending list
    of elements (in the client's order as the test gives them) and the
    group's dependency number. "answer": "auto" answers part questions from
    the data, "off" with the off answer, "manual" not at all."""

    def __init__(self, holders, command, deps):
        self.name = command["name"]
        self.group = holders.get(command["group"])
        self.element = holders.get(command["element"])
        self.answer = command.get("answer", "auto")
        if self.answer not in ANSWERS:
            raise ValueError("answer is one of %s" % ", ".join(ANSWERS))
        self.groups = {}  # group -> [elements], ascending
        self.deps = {}  # group -> its dependency number
        self.numbers = deps

    def dep(self, group):
        if group not in self.deps:
            self.deps[group] = self.numbers.take()
        return self.deps[group]

    def set(self, group, elements):
        """Replaces a group's elements; True when they changed."""
        old = self.groups.get(group, [])
        self.groups[group] = list(elements)
        return old != self.groups[group]

    def insert(self, group, element):
        elements = self.groups.setdefault(group, [])
        if element in elements:
            return False
        keys = [values.order_key(self.element, e) for e in elements]
        elements.insert(bisect.bisect_right(keys, values.order_key(self.element, element)), element)
        return True

    def remove(self, group, element):
        elements = self.groups.get(group, [])
        if element not in elements:
            return False
        elements.remove(element)
        return True

    def part(self, group, start, size):
        """(records, more) of the part after start (None: from the first):
        at most size elements; more when others follow them."""
        elements = self.groups.get(group, [])
        first = 0
        if start is not None:
            if start in elements:
                first = elements.index(start) + 1
            else:
                key = values.order_key(self.element, start)
                first = next((i for i, e in enumerate(elements) if values.order_key(self.element, e) > key),
                             len(elements))
        records = elements[first:first + size]
        return records, bool(records) and first + len(records) < len(elements)

    def read_part_question(self, body, context):
        """(group, start or None, size) of a part question; DecodeError."""
        r = wire.Reader(body)
        group = values.decode(self.group, r, context)
        size = r.word()
        if size is None:
            raise values.DecodeError("size word cut short")
        start = values.decode(self.element, r, context) if size & START_FOLLOWS else None
        _exhausted(r)
        return group, start, size & SIZE_MASK

    def part_answer(self, group, start, size, context):
        """The answer body to a part question, and its (records, more)."""
        make, shown = self.part_maker(group, start, size)
        return make(context), shown

    def part_maker(self, group, start, size):
        """The answer to a part question as the data hold it now, encoded on
        the value lists given later; and its (records, more)."""
        dep = self.dep(group)
        off = self.answer == "off"
        records, more = ([], False) if off else self.part(group, start, size)

        def make(context):
            out = values.encode_dependencies([dep])
            out += word(0 if start is None else 1)
            if start is not None:
                out += values.encode(self.element, start, context)
            out += values.encode(self.group, group, context)
            if off:
                return out + word(OFF)
            out += word(len(records) | (CONTINUED if more else 0))
            return out + b"".join(values.encode(self.element, e, context) for e in records)
        return make, (records, more)

    def read_change_question(self, body, context):
        """(element, group) of an insert or remove question."""
        r = wire.Reader(body)
        element = values.decode(self.element, r, context)
        group = values.decode(self.group, r, context)
        _exhausted(r)
        return element, group

    def change_answer(self, element, group, context):
        return values.encode(self.element, element, context) + values.encode(self.group, group, context)


class Column:
    """An imported column's values on the server: per record a value (None
    for the null value), a version counting its changes (from 1) and the
    record's dependency number. "answer": "auto" answers reads and sets,
    "manual" leaves them to the test. With "rebase", a set made on an older
    version is merged with the changes made since (the server's win where
    both cannot hold) instead of applied over them; with "stale": "replace"
    it is not applied, and the answer replaces the client's value by the
    server's."""

    def __init__(self, holders, command, deps):
        self.name = command["name"]
        self.record = holders.get(command["record"])
        self.value = holders.get(command["value"])
        self.changable = bool(command.get("changable", False))
        self.answer = command.get("answer", "auto")
        if self.answer not in ("auto", "manual"):
            raise ValueError("answer is auto or manual")
        self.rebase = bool(command.get("rebase", False))
        self.stale = command.get("stale", "apply")
        if self.stale not in ("apply", "replace"):
            raise ValueError("stale is apply or replace")
        self.cells = {}  # record -> [value or None, version]
        self.history = {}  # record -> {version: the change that made it}
        self.deps = {}
        self.numbers = deps

    def dep(self, record):
        if record not in self.deps:
            self.deps[record] = self.numbers.take()
        return self.deps[record]

    def put(self, record, value, change=None):
        """Sets a record's value (made by change, else by a replacement);
        True when it changed (a new version)."""
        cell = self.cells.get(record)
        if cell is not None and cell[0] == value:
            return False
        self.cells[record] = [value, 1 if cell is None else cell[1] + 1]
        history = self.history.setdefault(record, {})
        if change is None:
            change = _string_edit(cell[0], value) if cell is not None and self.value.kind == "string" else None
        history[self.cells[record][1]] = ("replace", value) if change is None else change
        return True

    def drop(self, record):
        self.history.pop(record, None)
        return self.cells.pop(record, None) is not None

    def read_get_question(self, body, context):
        """(record, version or None) of a read question."""
        r = wire.Reader(body)
        record = values.decode(self.record, r, context)
        version = None
        if self.changable:
            version = r.word()
            if version is None:
                raise values.DecodeError("version cut short")
        _exhausted(r)
        return record, version

    def get_answer(self, record, context):
        """The answer to a read: the record's dependency, the record, its
        value (or null, or none for a record the peer does not hold), and
        for a changeable column the version."""
        return self.get_maker(record)(context)

    def get_maker(self, record):
        """The answer to a read as the data hold it now, encoded later."""
        cell = self.cells.get(record)
        cell = None if cell is None else list(cell)
        dep = self.dep(record)
        return lambda context: self._get_body(dep, record, cell, context)

    def _get_body(self, dep, record, cell, context):
        out = values.encode_dependencies([dep]) + values.encode(self.record, record, context)
        if cell is None:
            out += word(NONE)
        elif cell[0] is None:
            out += word(NULL)
        else:
            out += word(VALUE) + values.encode(self.value, cell[0], context)
        if self.changable:
            out += word(0 if cell is None else cell[1])
        return out

    def read_set_question(self, body, context):
        """(record, version, change) of a set question; the change in the
        peer's form (a value or null as a replacement)."""
        r = wire.Reader(body)
        record = values.decode(self.record, r, context)
        version = r.word()
        kind = r.word()
        if kind is None:
            raise values.DecodeError("set cut short")
        if kind == SET_VALUE:
            change = ("replace", values.decode(self.value, r, context))
        elif kind == SET_NULL:
            change = ("replace", None)
        elif kind == SET_CHANGE:
            change = values.decode_change(self.value, r, context)
        else:
            raise values.DecodeError("set kind %d" % kind)
        _exhausted(r)
        return record, version, change

    def apply(self, record, change, version=None):
        """Applies a client's change made on version (the last writer wins,
        or, rebasing, it is merged with the changes since); (changed, the
        change that takes the client's value to the peer's). ValueError
        when the change does not fit the value."""
        cell = self.cells.get(record)
        answer = values.COPY
        if self.stale == "replace" and cell is not None and version is not None and 0 < version < cell[1]:
            return False, ("replace", cell[0])  # refused: the server's value stands
        if self.rebase and cell is not None and version is not None and 0 < version < cell[1]:
            since = [self.history.get(record, {}).get(v) for v in range(version + 1, cell[1] + 1)]
            if None in since:
                raise ValueError("no history after version %d" % version)
            server = []
            for made in since:
                merged = values.merge_changes(made, change)
                if merged is None:
                    raise ValueError("a change that does not merge with the server's")
                server.append(merged[0])  # the server's, after the client's
                change = merged[1]  # the client's, after the server's
            # The server's changes as the client sees them after its own:
            # one, or all of them in one replacement.
            answer = server[0] if len(server) == 1 else None
        new = values.apply_change(self.value, None if cell is None else cell[0], change)
        if answer is None:
            answer = ("replace", new)
        return self.put(record, new, change), answer

    def set_answer(self, record, context, refused=False, change=values.COPY):
        """The answer to a set: the dependency, the record, the version and
        the change of the client's value (none, or the server's changes
        rebased); for a set that could not be applied, the server's value
        (or none) replaces the client's."""
        return self.set_maker(record, refused, change)(context)

    def set_maker(self, record, refused=False, change=values.COPY):
        """The answer to a set as the data hold it now, encoded later."""
        held = self.cells.get(record)
        held = None if held is None else list(held)
        change = ("replace", None if held is None else held[0]) if refused else change
        dep = self.dep(record)
        return lambda context: (values.encode_dependencies([dep]) + values.encode(self.record, record, context)
                                + word(0 if held is None else held[1])
                                + values.encode_change(self.value, change, context))


class Method:
    """An imported method: its invocations, logged in arrival order.
    "answer": "auto" confirms each at once, "manual" leaves that to the
    test."""

    def __init__(self, holders, command):
        self.name = command["name"]
        self.holder = holders.get(command["holder"])
        self.answer = command.get("answer", "auto")
        if self.answer not in ("auto", "manual"):
            raise ValueError("answer is auto or manual")
        self.log = []

    def read_invocation(self, body, context):
        r = wire.Reader(body)
        record = values.decode(self.holder, r, context)
        _exhausted(r)
        return record


def _string_edit(old, new):
    """The edit from one string to another around their common ends; None
    when either is no value."""
    if old is None or new is None:
        return None
    head = 0
    while head < min(len(old), len(new)) and old[head] == new[head]:
        head += 1
    tail = 0
    while tail < min(len(old), len(new)) - head and old[-1 - tail] == new[-1 - tail]:
        tail += 1
    change = values.COPY
    if tail:
        change = ("keep", tail, change)
    if len(new) - head - tail:
        change = ("insert", new[head:len(new) - tail], change)
    if len(old) - head - tail:
        change = ("drop", len(old) - head - tail, change)
    if head:
        change = ("keep", head, change)
    return change


def _exhausted(reader):
    if not reader.exhausted():
        raise values.DecodeError("%d bytes after the last value" % (len(reader.data) - reader.pos))


def split(endpoint):
    """(object name, what) of a client endpoint of an imported object:
    what is "part", "insert", "remove", "get", "set" or "invoke"."""
    if endpoint.endswith(INVOKE):
        return endpoint[:-len(INVOKE)], "invoke"
    if not endpoint.endswith("-QUESTION"):
        return None, None
    asker = endpoint[:-len("-QUESTION")]
    for suffix, what in ((PART, "part"), (INSERT, "insert"), (REMOVE, "remove"), (GET, "get"), (SET, "set")):
        if asker.endswith(suffix) and len(asker) > len(suffix):
            return asker[:-len(suffix)], what
    return None, None
