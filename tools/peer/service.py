# The test server peer's data services, apart from the sockets: the schemas
# of question endpoints (the holders of a question's and an answer's
# values), and the change log behind change notices (dependency numbers
# changed under 32-bit stamps). Written from the protocol alone; it shares
# nothing with the client.

import struct

import values
import wire

QUESTION_SUFFIX = "-QUESTION"
ANSWER_SUFFIX = "-ANSWER"
CHANGES = "CHANGES"  # "CHANGES-QUESTION" asks for notices, "CHANGES-ANSWER" carries them

DEPENDENCY_MAX = 0xFFFFFFFF
# What a stamp the log cannot place is answered with: every number changed.
EVERYTHING = [(1, DEPENDENCY_MAX)]


def asker_of(endpoint):
    """The asker's name of a question endpoint's name, else None."""
    if endpoint and endpoint.endswith(QUESTION_SUFFIX) and len(endpoint) > len(QUESTION_SUFFIX):
        return endpoint[:-len(QUESTION_SUFFIX)]
    return None


class Schema:
    """The values of one asker's questions and answers, and what the peer
    answers by itself: "auto" ({"values", "deps"}) answers every question
    at once with these values."""

    def __init__(self, holders, command):
        name = command.get("name")
        if not isinstance(name, str) or not name:
            raise ValueError("a schema names its asker")
        self.name = name
        self.question = values.fields(holders, command.get("question", []))
        self.answer = values.fields(holders, command.get("answer", []))
        self.auto = None
        auto = command.get("auto")
        if auto is not None:
            if not isinstance(auto, dict):
                raise ValueError("auto is {\"values\": [...], \"deps\": [...]}")
            # Encoded once here to find faults now; sent afresh each time.
            values.encode_body(self.answer, auto.get("values", []), values.Context())
            self.auto = {"values": auto.get("values", []), "deps": dependency_list(auto.get("deps"))}


def dependency_list(numbers):
    """The numbers of a "deps" field as given (None when absent): naturals,
    in any order, so that a test can send a list the client must refuse."""
    if numbers is None:
        return None
    if not isinstance(numbers, list):
        raise ValueError("deps are a list of naturals")
    return [ranged(n, DEPENDENCY_MAX, "a dependency number") for n in numbers]


def ranged(value, top, what):
    """value as an int from 0 to top; ValueError otherwise."""
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= top:
        raise ValueError("%s lies between 0 and %d" % (what, top))
    return value


def answer_body(fields, json_values, context, deps=None, raw=None):
    """An answer's body: the dependency list when given, then the values
    (or the raw bytes when given) on the context's write lists."""
    head = b"" if deps is None else values.encode_dependencies(deps)
    if raw is not None:
        return head + raw
    return head + values.encode_body(fields, json_values, context)


def merge(ranges):
    """Ranges (first, last) sorted and merged where they overlap or touch;
    a range whose first lies above its last names nothing."""
    out = []
    for first, last in sorted(r for r in ranges if r[0] <= r[1]):
        if out and first <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], last))
        else:
            out.append((first, last))
    return out


def parse_ranges(command):
    """The ranges of a "change" command or "notice" step: "deps" (single
    numbers) and "ranges" ([first, last] pairs), kept as given."""
    ranges = [(n, n) for n in dependency_list(command.get("deps")) or []]
    given = command.get("ranges", [])
    if not isinstance(given, list):
        raise ValueError("ranges are [first, last] pairs")
    for r in given:
        if not isinstance(r, list) or len(r) != 2:
            raise ValueError("a range is [first, last]")
        ranges.append((ranged(r[0], DEPENDENCY_MAX, "a dependency number"),
                       ranged(r[1], DEPENDENCY_MAX, "a dependency number")))
    return ranges


def notice_body(ranges, stamp, count=None):
    """A change notice: n, the n ranges (first, last), the new stamp. A
    count other than the ranges' own makes a malformed notice."""
    n = len(ranges) if count is None else count
    return (struct.pack("<I", n & DEPENDENCY_MAX) + b"".join(struct.pack("<II", a, b) for a, b in ranges)
            + struct.pack("<I", stamp & DEPENDENCY_MAX))


class ChangeLog:
    """Dependency numbers changed under stamps. Each change takes the next
    stamp; a client that received stamp s is owed the changes made after
    it. Stamp 0 means "nothing received yet": it is owed nothing but the
    current stamp. A stamp the log cannot place (never handed out, or
    older than the log) is owed everything."""

    def __init__(self, stamp=1):
        self.reset(stamp)

    def reset(self, stamp):
        """Starts again at this stamp with nothing logged (so older stamps
        cannot be placed)."""
        self.stamp = ranged(stamp, DEPENDENCY_MAX, "a stamp")
        if self.stamp == 0:
            raise ValueError("stamp 0 means nothing received")
        self.first = self.stamp  # the oldest stamp the log places
        self.entries = []  # (stamp, ranges) in stamp order

    def change(self, ranges):
        """Logs a change under a new stamp and returns the stamp. Stamps are
        32-bit and skip 0; after the highest the log starts again."""
        if self.stamp == DEPENDENCY_MAX:
            self.reset(1)
        self.stamp += 1
        self.entries.append((self.stamp, list(ranges)))
        return self.stamp

    def since(self, stamp):
        """The merged ranges changed after stamp."""
        if stamp == 0:
            return []
        if not self.first <= stamp <= self.stamp:
            return list(EVERYTHING)
        return merge(r for s, ranges in self.entries if s > stamp for r in ranges)


def decode_stamp(body):
    """(stamp, error) of a "CHANGES-QUESTION" body: one 4-byte word."""
    r = wire.Reader(body)
    stamp = r.word()
    if stamp is None:
        return None, "stamp cut short"
    if not r.exhausted():
        return stamp, "%d bytes after the stamp" % (len(r.data) - r.pos)
    return stamp, None
