# The test server peer's own codec: raw-TCP frames, server-side WebSocket
# frames, the header of a message token (backend byte, first word, the
# endpoint reference through per-backend move-to-front lists), the server's
# own tokens (messages, confirmations, pending invalidations, the preferred
# backend), and the handshake: the client's opening token and the server's
# reply. Written from the protocol alone; it shares nothing with the client.

import struct

# Raw-TCP frame: a 4-byte big-endian prefix counting itself, then the token.
PREFIX_SIZE = 4
PREFIX_MIN = 4
PREFIX_MAX = 299_999_999
TOKEN_MAX = PREFIX_MAX - PREFIX_SIZE

# First word of a token: the top two bits are flags.
FLAG_INVALIDATION = 0x40000000
FLAG_CONFIRMATION = 0x80000000
FLAG_CONFIRMATION_PENDING = 0xC0000000
ID_MASK = 0x3FFFFFFF

# Move-to-front lists: a byte below 255 is a position, 255 a value in full.
MTF_FULL = 255
MTF_SIZE = 255

# WebSocket opcodes.
WS_CONTINUATION = 0x0
WS_TEXT = 0x1
WS_BINARY = 0x2
WS_CLOSE = 0x8


def frame_tcp(token):
    """One raw-TCP frame carrying token."""
    return struct.pack(">I", len(token) + PREFIX_SIZE) + bytes(token)


def prefix_tcp(value):
    """A bare 4-byte prefix of any value (for faults)."""
    return struct.pack(">I", value & 0xFFFFFFFF)


def check_prefix(value):
    """None for a valid prefix, else "short" or "big"."""
    if value < PREFIX_MIN:
        return "short"
    if value > PREFIX_MAX:
        return "big"
    return None


class TcpDecoder:
    """Cuts a raw-TCP byte stream into tokens. feed() returns the tokens the
    bytes complete; a prefix out of range sets self.fault ("short"/"big")
    and the decoder takes nothing more."""

    def __init__(self):
        self.buffer = bytearray()
        self.fault = None
        self.fault_value = None

    def feed(self, data):
        if self.fault:
            return []
        self.buffer += data
        tokens = []
        while len(self.buffer) >= PREFIX_SIZE:
            (value,) = struct.unpack(">I", self.buffer[:PREFIX_SIZE])
            fault = check_prefix(value)
            if fault:
                self.fault = fault
                self.fault_value = value
                self.buffer.clear()
                return tokens
            if len(self.buffer) < value:
                break
            tokens.append(bytes(self.buffer[PREFIX_SIZE:value]))
            del self.buffer[:value]
        return tokens


def frame_ws(payload, opcode=WS_BINARY, fin=True):
    """One unmasked (server-to-client) WebSocket frame."""
    payload = bytes(payload)
    head = bytearray([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n < 126:
        head.append(n)
    elif n < 65536:
        head.append(126)
        head += struct.pack(">H", n)
    else:
        head.append(127)
        head += struct.pack(">Q", n)
    return bytes(head) + payload


def fragments_ws(payload, offsets):
    """One binary message cut into frames at the given payload offsets."""
    cuts = [0] + sorted(o for o in set(offsets) if 0 < o < len(payload)) + [len(payload)]
    pieces = [payload[a:b] for a, b in zip(cuts, cuts[1:])]
    out = b""
    for i, piece in enumerate(pieces):
        opcode = WS_BINARY if i == 0 else WS_CONTINUATION
        out += frame_ws(piece, opcode, fin=(i == len(pieces) - 1))
    return out


def cut(data, offsets):
    """data cut at the given offsets (out-of-range offsets ignored)."""
    cuts = [0] + sorted(o for o in set(offsets) if 0 < o < len(data)) + [len(data)]
    return [data[a:b] for a, b in zip(cuts, cuts[1:])]


class MoveToFront:
    """One read list of endpoint references, most recently used first."""

    def __init__(self):
        self.values = []

    def full(self, value):
        self.values.insert(0, value)
        del self.values[MTF_SIZE:]
        return value

    def at(self, position):
        if position >= len(self.values):
            return None
        value = self.values.pop(position)
        self.values.insert(0, value)
        return value


class MoveToFrontWriter:
    """One write list of endpoint references, the mirror of the reader's
    list on the other side: a name already in it goes as its position, any
    other in full, and either moves to the front."""

    def __init__(self):
        self.values = []

    def reference(self, value):
        if value in self.values:
            position = self.values.index(value)
            del self.values[position]
            self.values.insert(0, value)
            return bytes([position])
        self.values.insert(0, value)
        del self.values[MTF_SIZE:]
        return bytes([MTF_FULL]) + string(value)


def string(value):
    """A string as the protocol writes it: a 4-byte length, then the bytes."""
    return struct.pack("<I", len(value)) + bytes(value)


class Reader:
    """Little-endian reads over one token."""

    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0
        self.ok = True

    def take(self, n):
        if not self.ok or self.pos + n > len(self.data):
            self.ok = False
            return None
        piece = self.data[self.pos:self.pos + n]
        self.pos += n
        return piece

    def byte(self):
        piece = self.take(1)
        return None if piece is None else piece[0]

    def word(self):
        piece = self.take(4)
        return None if piece is None else struct.unpack("<I", piece)[0]

    def string(self):
        n = self.word()
        return None if n is None else self.take(n)

    def rest(self):
        piece = self.data[self.pos:]
        self.pos = len(self.data)
        return piece

    def exhausted(self):
        return self.pos == len(self.data)


class HeaderDecoder:
    """Decodes the header of each client token of one connection. The
    move-to-front lists live per backend, as long as the connection."""

    def __init__(self, backends=1, compress=False):
        self.backends = backends
        self.compress = compress
        self.lists = {}

    def decode(self, token):
        r = Reader(token)
        head = {}
        backend = 0
        if self.backends != 1:
            backend = r.byte()
            if backend is None:
                return {"class": "malformed", "error": "no backend byte"}
            head["backend"] = backend
            if backend == 0:
                head["class"] = "backend-request"
                if not r.exhausted():
                    head["error"] = "bytes after a backend request"
                return head
        w = r.word()
        if w is None:
            head["class"] = "malformed"
            head["error"] = "no first word"
            return head
        head["word"] = w
        if w >= FLAG_CONFIRMATION_PENDING:
            head["class"] = "confirmation-pending"
            head["id"] = w - FLAG_CONFIRMATION_PENDING
            head["pending"] = r.word()
            if head["pending"] is None:
                head["error"] = "no pending amount"
        elif w >= FLAG_CONFIRMATION:
            head["class"] = "confirmation"
            head["id"] = w - FLAG_CONFIRMATION
        elif w >= FLAG_INVALIDATION:
            head["class"] = "invalidation"
            head["id"] = w - FLAG_INVALIDATION
        else:
            head["class"] = "message"
            head["id"] = w
            self._endpoint(r, backend, head)
            head["body"] = r.rest().hex()
            return head
        if "error" not in head and not r.exhausted():
            head["error"] = "bytes after the last field"
        return head

    def _endpoint(self, r, backend, head):
        if self.compress:
            position = r.byte()
            if position is None:
                head["error"] = "no endpoint reference"
                return
            head["ref"] = position
            lst = self.lists.setdefault(backend, MoveToFront())
            if position == MTF_FULL:
                name = r.string()
                if name is None:
                    head["error"] = "endpoint name cut short"
                    return
                lst.full(name)
            else:
                name = lst.at(position)
                if name is None:
                    head["error"] = "endpoint position %d beyond %d" % (position, len(lst.values))
                    return
        else:
            name = r.string()
            if name is None:
                head["error"] = "endpoint name cut short"
                return
        head["endpoint"] = name.decode("utf-8", "replace")


def confirmation(message_id, backends=1, backend=0, pending=None):
    """A server confirmation of a client message (with a pending amount when
    pending is not None)."""
    out = b"" if backends == 1 else bytes([backend])
    if pending is None:
        return out + struct.pack("<I", FLAG_CONFIRMATION | (message_id & ID_MASK))
    return out + struct.pack("<II", FLAG_CONFIRMATION_PENDING | (message_id & ID_MASK), pending)


def invalidation(message_id, backends=1, backend=0):
    """A pending invalidation: the server has no more pending work for the
    client on the backend (the id is that of a server message)."""
    out = b"" if backends == 1 else bytes([backend])
    return out + struct.pack("<I", FLAG_INVALIDATION | (message_id & ID_MASK))


def server_message(message_id, reference, body=b"", backends=1, backend=1):
    """An ordinary server message: the backend byte (with several backends),
    the id, the endpoint reference as given (see MoveToFrontWriter), the body."""
    out = b"" if backends == 1 else bytes([backend])
    return out + struct.pack("<I", message_id & ID_MASK) + bytes(reference) + bytes(body)


def preferred_backend(backend):
    """The proxy's answer to a backend request."""
    return bytes([0, backend])


# The handshake. The client's first token names the protocol, the tier and
# the identity it holds; the server's first token is the reply.
PROTOCOL_TEXT = b"KWT1.2.4"
REPLY_ACCEPT = 1
REPLY_CLASH = 2
REPLY_SOFT_CLASH = 3
# Signatures 0 to 3 are the reply codes and "no signature": a server never
# assigns one of them.
SIGNATURE_MIN = 4
WORD_MAX = 0xFFFFFFFF
BACKENDS_MAX = 0x7FFFFFFF  # bit 31 of the stored backends word is the fold flag


def _flag(r, name, head):
    value = r.byte()
    if value is None:
        head["error"] = "cut short at the %s" % name
        return None
    if value not in (0, 1):
        head["error"] = "the %s byte is %d, not 0 or 1" % (name, value)
    return value


def parse_hello(token):
    """The fields of a client's opening token. A key "error" names the
    first thing wrong; the fields read before it are kept."""
    r = Reader(token)
    head = {}
    text = r.take(len(PROTOCOL_TEXT))
    if text is None:
        head["error"] = "cut short at the protocol text"
        return head
    head["protocol"] = text.decode("latin-1")
    if text != PROTOCOL_TEXT:
        head["error"] = "the protocol text is %r" % head["protocol"]
        return head
    fixed = r.byte()
    if fixed is None:
        head["error"] = "cut short at the fixed flag"
        return head
    head["fixed"] = fixed
    if fixed != 1:
        head["error"] = "the fixed flag is %d, not 1" % fixed
        return head
    compress = _flag(r, "compress flag", head)
    if compress is None or "error" in head:
        return head
    head["compress"] = bool(compress)
    for key in ("name", "tier"):
        value = r.string()
        if value is None:
            head["error"] = "cut short at the %s" % ("client name" if key == "name" else "tier name")
            return head
        head[key] = value.decode("utf-8", "replace")
    for key in ("checksum", "signature"):
        value = r.word()
        if value is None:
            head["error"] = "cut short at the %s" % key
            return head
        head[key] = value
    if head["signature"] != 0:
        for key in ("seed", "backends"):
            value = r.word()
            if value is None:
                head["error"] = "cut short at the %s" % key
                return head
            head[key] = value
        if head["backends"] > BACKENDS_MAX:
            head["error"] = "the backend count %d has bit 31 set" % head["backends"]
            return head
        if head["backends"] >= 2:
            fold = _flag(r, "fold flag", head)
            if fold is None or "error" in head:
                return head
            head["fold"] = bool(fold)
    if not r.exhausted():
        head["error"] = "%d bytes after the last field" % (len(r.data) - r.pos)
    return head


def reply_code(code, usecount=0):
    """The reply 1 (with the use count), 2 or 3."""
    if code == REPLY_ACCEPT:
        return struct.pack("<II", code, usecount)
    return struct.pack("<I", code)


def reply_new(signature, seed, backends, fold, usecount):
    """The reply that assigns a new signature: the signature, the seed, the
    backend count, the fold byte when the count is above 1, the use count."""
    out = struct.pack("<III", signature, seed, backends)
    if backends > 1:
        out += bytes([1 if fold else 0])
    return out + struct.pack("<I", usecount)
