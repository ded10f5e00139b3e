#!/usr/bin/python3
# The test server peer: a scriptable application-server stand-in for the
# tests. It listens on the loopback only, over raw TCP (4-byte prefixed
# frames), ws:// or wss://, reports every connection and token as one JSON
# line on standard output and takes JSON-line commands on standard input.
# After the handshake, raw TCP and ws:// traffic is enciphered both ways.
#
#   peer.py --listen 127.0.0.1:0 [--ws | --wss CERT KEY] [--lifetime SECONDS]
#           [--fixed HEX16]
#
# The first line out is "PORT n". Commands and events are described in
# tools/peer/README.md. The peer ends when standard input closes, on the
# command "quit", or when its lifetime runs out. Every wait is bounded.

import argparse
import asyncio
import hashlib
import http
import json
import os
import random
import socket
import ssl
import struct
import sys

# The peer runs from the source tree: it leaves no compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cipher  # noqa: E402
import imported  # noqa: E402
import service  # noqa: E402
import values  # noqa: E402
import wire  # noqa: E402
from service import ranged  # noqa: E402
from serving import ConnectionServices, PeerServices, emit, shaped  # noqa: E402

LOOPBACK = ("127.0.0.1", "::1")
MAX_CONNECTIONS = 256
MAX_DELAY_MS = 120_000
MAX_COMMAND_BYTES = 1 << 28
FLUSH_LIMIT_S = 30.0
DEFAULT_PAUSE_MS = 50
WS_MAX_MESSAGE = wire.TOKEN_MAX
HANDSHAKES = ("off", "manual", "auto")
DEFAULT_USECOUNT = 100
# The message log holds at most this many entries (the oldest go first).
LOG_LIMIT = 2_000_000


def token_event(conn, token, wire_bytes=None):
    """The event of one client token; wire_bytes are the bytes as they came
    when the connection deciphered them into token."""
    event = {
        "ev": "token",
        "conn": conn.id,
        "index": conn.received,
        "size": len(token),
        "sha256": hashlib.sha256(token).hexdigest(),
        "hex": token.hex(),
        "header": conn.decoder.decode(token),
    }
    if wire_bytes is not None:
        event["wire"] = wire_bytes.hex()
    return event


class Settings:
    """What new connections start with (command "config" without "conn")."""

    def __init__(self):
        self.backends = 1
        self.compress = False
        self.silent = False
        self.autoconfirm = False
        self.autobackend = 0
        self.reject = 0
        # The handshake: "off" (the first token is an ordinary one), "manual"
        # (the first token is the client's header; the test sends the reply)
        # or "auto" (the peer answers by its identities).
        self.handshake = "off"
        self.usecount = DEFAULT_USECOUNT
        self.fold = False
        self.unknown = wire.REPLY_CLASH  # auto: the answer to a signature it does not hold
        # The cipher: raw TCP and ws:// connections encipher every token after
        # the handshake (never on wss://), keyed with the identity the client
        # went live with and this fixed value.
        self.cipher = True
        self.fixed = cipher.FIXED_DEFAULT
        # The services: "echo" answers every question at once with its own
        # values; "changes" answers "CHANGES-QUESTION" from the change log.
        self.echo = False
        self.changes = True
        # As a server that keeps what it did per identity: a client message
        # whose id it took before is confirmed, not served again, and the
        # server messages not confirmed are sent again to the identity's
        # next connection.
        self.durable = False


class Connection(ConnectionServices):
    def __init__(self, peer, cid, transport_kind):
        self.peer = peer
        self.id = cid
        self.kind = transport_kind
        s = peer.settings
        self.decoder = wire.HeaderDecoder(s.backends, s.compress)
        self.autoconfirm = s.autoconfirm
        self.autobackend = s.autobackend
        self.handshake = s.handshake
        self.usecount = s.usecount
        self.fold = s.fold
        self.unknown = s.unknown
        self.cipher_wanted = s.cipher and transport_kind != "wss"
        self.fixed = s.fixed
        self.key = None  # (signature, seed) of the cipher, once known
        self.cipher = None  # the cipher while the connection enciphers
        self.writers = {}  # backend -> the write list of endpoint references
        self.contexts = {}  # backend -> the holder value lists (values.Context)
        self.echo = s.echo
        self.changes = s.changes
        self.durable = s.durable
        self.subscribed = set()  # backends that asked for change notices
        self.open_ids = {}  # backend -> ids of client messages not confirmed yet, in order
        self.deferred = {}  # backend -> messages served once the ones before them are confirmed
        self.awaiting_hello = s.handshake != "off"
        self.hello = None  # the client's header, once read
        self.signature = 0  # the identity the connection went live with
        self.silent = False
        self.received = 0
        self.entry = None  # the log entry of the token being served
        self.closed = False
        self.ending = False  # this side ends the connection
        self.queue = asyncio.Queue()
        self.worker = None
        self.transport = None
        self.ws = None  # the websocket protocol object for ws and wss

    # -- output -----------------------------------------------------------

    def seal(self, token):
        """The token as it goes on the wire: enciphered while the connection
        enciphers."""
        return token if self.cipher is None else self.cipher.encrypt(token)

    def frame(self, data):
        """One frame of the transport around bytes already on their wire form."""
        if self.ws is None:
            return wire.frame_tcp(data)
        return wire.frame_ws(data)

    async def write_raw(self, data):
        if self.closed or self.transport is None or self.transport.is_closing():
            raise ConnectionError("the connection has ended")
        self.transport.write(data)
        await self.flush()

    async def flush(self):
        loop = asyncio.get_running_loop()
        deadline = loop.time() + FLUSH_LIMIT_S
        while self.transport is not None and not self.transport.is_closing():
            if self.transport.get_write_buffer_size() == 0 or loop.time() > deadline:
                break
            await asyncio.sleep(0.005)

    async def send_tokens(self, tokens):
        for token in tokens:
            token = self.seal(token)
            if self.ws is not None:
                if self.closed:
                    raise ConnectionError("the connection has ended")
                await asyncio.wait_for(self.ws.send(token), FLUSH_LIMIT_S)
            else:
                await self.write_raw(wire.frame_tcp(token))

    def set_nodelay(self):
        sock = self.transport.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def pause_reading(self):
        self.silent = True
        if self.transport is not None and not self.transport.is_closing():
            self.transport.pause_reading()

    def resume_reading(self):
        self.silent = False
        if self.transport is not None and not self.transport.is_closing():
            self.transport.resume_reading()
        self.peer.wake(self)

    def abort(self, reset):
        if self.transport is None:
            return
        self.ending = True
        self.peer.wake(self)
        if reset:
            sock = self.transport.get_extra_info("socket")
            if sock is not None:
                try:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                except OSError:
                    pass
            self.transport.abort()
        else:
            self.transport.close()

    # -- input ------------------------------------------------------------

    async def received_token(self, token):
        if self.awaiting_hello:
            await self.received_hello(token)
            return
        wire_bytes = None
        if self.cipher is not None:
            wire_bytes, token = token, self.cipher.decrypt(token)
        event = token_event(self, token, wire_bytes)
        self.received += 1
        emit(event)
        head = event["header"]
        self.entry = self.peer.log_token(self, head)
        if "error" in head:
            return
        if self.durable and head["class"] in ("confirmation", "confirmation-pending"):
            self.client_confirmed(head.get("backend", 0), head["id"])
        if head["class"] == "message":
            backend = head.get("backend", 0)
            self.open_ids.setdefault(backend, []).append(head["id"])
            confirmed = await self.serve(head, self.repeated(head))
            if self.autoconfirm and not confirmed:
                await self.in_order(backend, head["id"], lambda: self.send_tokens(
                    [wire.confirmation(head["id"], self.decoder.backends, backend)]))
        if self.autobackend and head["class"] == "backend-request":
            await self.send_tokens([wire.preferred_backend(self.autobackend)])

    async def in_order(self, backend, message_id, reply):
        """Runs reply (which answers and confirms client message message_id)
        once the backend's earlier client messages are confirmed, as a server
        confirms in order; at once when they are."""
        waiting = self.open_ids.get(backend, [])
        if waiting and waiting[0] != message_id:
            self.deferred.setdefault(backend, []).append((message_id, reply))
            return
        await self.process(backend, message_id, reply)
        await self.confirmed(backend, message_id)

    async def process(self, backend, message_id, reply):
        """Runs reply. Durable: the message counts as served from now on; one
        served meanwhile (on another connection of the identity) is only
        confirmed."""
        if self.superseded():
            raise ConnectionError("a newer connection of the identity is live")
        if self.durable:
            key = self.durable_key(backend)
            if message_id <= self.peer.taken.get(key, 0):
                await self.send_tokens([wire.confirmation(message_id, self.decoder.backends, backend)])
                return
            self.peer.taken[key] = message_id
        await reply()

    async def confirmed(self, backend, message_id):
        """Client messages up to message_id are confirmed: the replies held
        behind them go."""
        waiting = self.open_ids.get(backend, [])
        while waiting and waiting[0] <= message_id:
            waiting.pop(0)
        held = self.deferred.get(backend, [])
        while held and waiting and waiting[0] == held[0][0]:
            message_id, reply = held.pop(0)
            await self.process(backend, message_id, reply)
            await self.confirmed(backend, message_id)

    async def received_hello(self, token):
        self.awaiting_hello = False
        head = wire.parse_hello(token)
        self.hello = head
        emit({"ev": "hello", "conn": self.id, "size": len(token), "hex": token.hex(), "header": head})
        if "error" in head:
            return  # never answered: the test sees the header and its fault
        self.decoder.compress = head["compress"]
        if self.handshake != "auto":
            return
        signature = head["signature"]
        known = self.peer.identities.get(signature)
        if signature == 0:
            step = {"new": True}
        elif known is not None and (known["seed"], known["backends"], known["fold"]) == (
                head["seed"], head["backends"], head.get("fold", False)):
            step = {"code": wire.REPLY_ACCEPT}
        else:
            step = {"code": self.unknown}
        try:
            await self.reply(step)
        except ConnectionError:
            pass  # the client went away first: its end is reported as such

    async def reply(self, step):
        """Sends the handshake reply the step describes (with the tokens of
        "then" in the same write) and reports it."""
        usecount = int(step.get("usecount", self.usecount))
        event = {"ev": "reply", "conn": self.id, "usecount": usecount}
        held = self.hello.get("signature", 0) if self.hello else 0
        live = None  # the key words the client holds when the reply makes it live
        if step.get("new"):
            identity = self.peer.new_identity(step, self, hold="cut" not in step)
            token = wire.reply_new(identity["signature"], identity["seed"], identity["backends"],
                                   identity["fold"], usecount)
            event.update(kind="new", code=identity["signature"], **identity)
            # The client replaces whatever signature it held with the new one
            # and goes live with it (keeping the old one would key its cipher
            # apart from the server's).
            identity = dict(identity)
            live = (identity["signature"], identity["seed"])
        else:
            code = int(step.get("code", wire.REPLY_ACCEPT))
            token = wire.reply_code(code, usecount)
            kinds = {wire.REPLY_ACCEPT: "accept", wire.REPLY_CLASH: "clash", wire.REPLY_SOFT_CLASH: "softclash"}
            if code not in kinds:
                raise ValueError("a reply code is 1, 2 or 3; a new signature is sent with \"new\"")
            event.update(kind=kinds[code], code=code)
            if code != wire.REPLY_ACCEPT:
                del event["usecount"]
            identity = None
            if code == wire.REPLY_ACCEPT and held:
                h = self.hello
                identity = {"signature": h["signature"], "seed": h["seed"], "backends": h["backends"],
                            "fold": h.get("fold", False)}
                event.update(identity)
            if code == wire.REPLY_ACCEPT:
                live = (held, self.hello["seed"]) if held else (0, 0)
        if "cut" in step:
            keep = min(max(int(step["cut"]), 0), len(token))
            token = token[:keep]
            event["cut"] = keep
            live = None
        then = [bytes.fromhex(t) for t in step.get("then", [])]
        # The connection is live before the reply leaves: the client may
        # answer at once, and the tokens after the reply are enciphered.
        if identity is not None and "cut" not in step:
            self.signature = identity["signature"]
            self.decoder.backends = identity["backends"]
        if live is not None:
            self.key = live
            self.cipher = cipher.Cipher(live[0], live[1], self.fixed) if self.cipher_wanted else None
            event["cipher"] = self.cipher is not None
        # Durable: this is the identity's connection from now on, and what
        # its client has not confirmed goes again, in the same write, before
        # anything new can take an id.
        if self.durable and live is not None and self.signature != 0:
            self.peer.current[self.signature] = self.id
        resent, resends = self.resend_tokens() if self.durable and live is not None and not step.get("new") \
            else ([], [])
        await self.write_raw(b"".join([self.frame(token)] + [self.frame(self.seal(t)) for t in then + resent]))
        event["size"] = len(token)
        if then:
            event["then"] = len(then)
        emit(event)
        for e in resends:
            emit(e)

    def ended(self, how, **extra):
        if self.closed:
            return
        self.closed = True
        event = {"ev": "closed", "conn": self.id, "how": "local" if self.ending else how}
        event.update(extra)
        emit(event)
        self.peer.connections.pop(self.id, None)

    # -- scripted steps ---------------------------------------------------

    async def run(self):
        while True:
            command = await self.queue.get()
            if command is None:
                return
            failure = None
            for step in command.get("steps", []):
                try:
                    await self.step(step)
                except Exception as e:  # reported; the peer carries on
                    failure = "step %s: %s" % (step.get("op"), e)
                    break
            event = {"ev": "error", "what": failure} if failure else {"ev": "done"}
            event.update({"cmd": "do", "conn": self.id})
            if "tag" in command:
                event["tag"] = command["tag"]
            emit(event)

    async def step(self, step):
        op = step.get("op")
        if op in ("answer", "send"):
            await self.send_tokens([bytes.fromhex(t) for t in step.get("tokens", [])])
        elif op == "delay":
            await asyncio.sleep(min(max(int(step.get("ms", 0)), 0), MAX_DELAY_MS) / 1000.0)
        elif op == "coalesce":
            await self.write_raw(b"".join(self.frame(self.seal(bytes.fromhex(t))) for t in step.get("tokens", [])))
        elif op == "split":
            data = b"".join(self.frame(self.seal(bytes.fromhex(t))) for t in step.get("tokens", []))
            pause = min(max(int(step.get("pausems", DEFAULT_PAUSE_MS)), 0), MAX_DELAY_MS) / 1000.0
            pieces = wire.cut(data, [int(o) for o in step.get("at", [])])
            for i, piece in enumerate(pieces):
                if i:
                    await asyncio.sleep(pause)
                await self.write_raw(piece)
        elif op == "fragment":
            if self.ws is None:
                raise ValueError("fragment needs a WebSocket connection")
            await self.write_raw(wire.fragments_ws(self.seal(bytes.fromhex(step["token"])),
                                                   [int(o) for o in step.get("at", [])]))
        elif op == "corrupt":
            await self.corrupt(step)
        elif op == "closemid":
            data = self.frame(self.seal(bytes.fromhex(step["token"])))
            keep = min(max(int(step.get("cut", len(data) // 2)), 0), len(data) - 1)
            await self.write_raw(data[:keep])
            self.abort(reset=False)
        elif op == "close":
            if self.ws is not None:
                await asyncio.wait_for(self.ws.close(int(step.get("code", 1000))), FLUSH_LIMIT_S)
            else:
                self.abort(reset=False)
        elif op == "drop":
            self.abort(reset=True)
        elif op == "silent":
            self.pause_reading()
        elif op == "resume":
            self.resume_reading()
        elif op == "confirm":
            pending = step.get("pending")
            if pending is not None:
                pending = ranged(pending, wire.WORD_MAX, "a pending amount")
            backend = ranged(step.get("backend", 0), 255, "a backend")
            token = wire.confirmation(ranged(step["id"], wire.ID_MASK, "an id"), self.decoder.backends, backend,
                                      pending)
            await self.send_tokens([shaped(token, step)])
            await self.confirmed(backend, step["id"])
        elif op == "invalidate":
            token = wire.invalidation(ranged(step["id"], wire.ID_MASK, "an id"), self.decoder.backends,
                                      ranged(step.get("backend", 1), 255, "a backend"))
            await self.send_tokens([shaped(token, step)])
        elif op == "message":
            self.next_id(ranged(step.get("backend", 1), 255, "a backend"), step["id"])
            await self.send_tokens([shaped(self.server_message(step), step)])
        elif op == "respond":
            await self.respond(step)
        elif op == "notice":
            backend = ranged(step.get("backend", 1 if self.decoder.backends != 1 else 0), 255, "a backend")
            count = step.get("n")
            await self.send_notice(backend, service.parse_ranges(step), ranged(step.get("stamp", self.peer.changelog.stamp),
                                   wire.WORD_MAX, "a stamp"), count=None if count is None else
                                   ranged(count, wire.WORD_MAX, "a count"), step=step)
        elif op == "prefer":
            await self.send_tokens([shaped(wire.preferred_backend(ranged(step["backend"], 255, "a backend")), step)])
        elif op == "reply":
            await self.reply(step)
        else:
            raise ValueError("unknown step %r" % op)

    def server_message(self, step):
        """The ordinary message a "message" step describes. The endpoint
        reference goes through the backend's write list with compression
        on, as the plain name without; "ref" writes that byte instead and
        leaves the list as it is."""
        backends = self.decoder.backends
        backend = ranged(step.get("backend", 1), 255, "a backend")
        name = step.get("endpoint", "")
        if not isinstance(name, str):
            raise ValueError("an endpoint is a name")
        name = name.encode("utf-8")
        if "ref" in step:
            reference = bytes([ranged(step["ref"], 255, "a reference")])
            if reference[0] == wire.MTF_FULL:
                reference += wire.string(name)
        elif self.decoder.compress:
            reference = self.writers.setdefault(backend, wire.MoveToFrontWriter()).reference(name)
        else:
            reference = wire.string(name)
        return wire.server_message(ranged(step["id"], wire.ID_MASK, "an id"), reference,
                                   bytes.fromhex(step.get("body", "")), backends, backend)

    def configure_cipher(self, command):
        """The cipher settings of a "config" command for this connection:
        "fixed"; "key" ([signature, seed], which turns the cipher on without
        a handshake); "cipher" false (clear from now on, also after a reply
        still to come) or true (enciphered from now on, or from the reply
        on when no key is known yet). Nothing changes on an error."""
        fixed, key, wanted = self.fixed, self.key, self.cipher_wanted
        if "fixed" in command:
            fixed = fixed_value(command["fixed"])
        if "key" in command:
            k = command["key"]
            if not isinstance(k, list) or len(k) != 2:
                raise ValueError("a key is [signature, seed]")
            key = (ranged(k[0], wire.WORD_MAX, "a key word"), ranged(k[1], wire.WORD_MAX, "a key word"))
            wanted = True
        if "cipher" in command:
            wanted = bool(command["cipher"])
        if wanted and self.kind == "wss":
            raise ValueError("a wss:// connection is never enciphered")
        self.fixed, self.key, self.cipher_wanted = fixed, key, wanted
        on = wanted and (self.cipher is not None or "key" in command or ("cipher" in command and key is not None))
        self.cipher = cipher.Cipher(key[0], key[1], fixed) if on else None

    async def corrupt(self, step):
        how = step.get("how")
        if how == "flip":
            # The bytes are flipped in the token, or with "wire" in what goes
            # on the wire (after enciphering).
            on_wire = bool(step.get("wire"))
            token = bytes.fromhex(step["token"])
            token = bytearray(self.seal(token) if on_wire else token)
            for at in step.get("at", [0]):
                if 0 <= int(at) < len(token):
                    token[int(at)] ^= 0xFF
            if on_wire:
                await self.write_raw(self.frame(bytes(token)))
            else:
                await self.send_tokens([bytes(token)])
        elif how == "prefix":
            await self.write_raw(wire.prefix_tcp(int(step["prefix"])) + bytes.fromhex(step.get("then", "")))
        elif how == "text":
            if self.ws is None:
                raise ValueError("a text message needs a WebSocket connection")
            await self.write_raw(wire.frame_ws(step.get("text", "").encode(), wire.WS_TEXT))
        elif how == "bytes":
            await self.write_raw(bytes.fromhex(step["hex"]))
        else:
            raise ValueError("unknown corruption %r" % how)


class Peer(PeerServices):
    def __init__(self, args):
        self.args = args
        self.settings = Settings()
        self.connections = {}
        self.next_id = 1
        self.server = None  # the listening asyncio server
        self.ws_server = None
        self.stop = None
        self.wakers = {}
        # Identities handed out or set by the tests: signature -> seed,
        # backend count and fold flag. They outlive connections, so a client
        # that restarts is known again.
        self.identities = {}
        self.log = []  # every client message and confirmation, in arrival order
        self.logged = 0  # entries ever logged: the next one's seq
        self.random = random.SystemRandom()
        # The data services: the client program's holders, the schemas of
        # its askers by name, the change log, and the last server message
        # id sent per (identity, backend): the client takes each backend's
        # messages in unbroken id order across its connections.
        self.holders = values.Holders()
        self.schemas = {}
        self.changelog = service.ChangeLog()
        self.server_ids = {}
        self.dependencies = imported.Dependencies()
        self.bags = {}
        self.columns = {}
        self.methods = {}
        # Durable connections: per (identity, backend) the last client
        # message id served (it and those before it come again only as
        # repeats) and the server messages the client has not confirmed
        # yet, as (id, endpoint, body maker).
        self.taken = {}
        self.outbox = {}
        self.current = {}  # signature -> its live connection

    # -- identities and the message log -----------------------------------

    def new_identity(self, step, conn, hold):
        """An identity for a "new" reply: the step's values, or a fresh
        signature (never 0 to 3, never one held already) and a random seed,
        with the connection's backend count and fold flag. Held from now on
        when hold is set (a reply cut short gives the client nothing)."""
        signature = step.get("signature")
        if signature is None:
            while True:
                signature = self.random.randint(wire.SIGNATURE_MIN, wire.WORD_MAX)
                if signature not in self.identities:
                    break
        identity = check_identity({
            # A step may name the reply code 0, which the client must read as a
            # new signature like any other: it is never held.
            "signature": signature if signature != 0 else wire.SIGNATURE_MIN,
            "seed": step["seed"] if "seed" in step else self.random.randint(0, wire.WORD_MAX),
            "backends": step.get("backends", conn.decoder.backends),
            "fold": step.get("fold", conn.fold),
        })
        if signature == 0:
            identity["signature"] = 0
            hold = False
        if hold:
            self.identities[identity["signature"]] = {k: identity[k] for k in ("seed", "backends", "fold")}
        return identity

    def log_token(self, conn, head):
        """Logs a client message or confirmation; its entry (None when not
        logged)."""
        if head.get("class") not in ("message", "confirmation", "confirmation-pending") or "id" not in head:
            return None
        entry = {"seq": self.logged, "signature": conn.signature, "conn": conn.id,
                 "backend": head.get("backend", 0), "class": head["class"], "id": head["id"]}
        if head["class"] == "message":
            entry["endpoint"] = head.get("endpoint")
            entry["body"] = hashlib.sha256(bytes.fromhex(head.get("body", ""))).hexdigest()
            entry["size"] = len(head.get("body", "")) // 2
            if "error" in head:
                entry["error"] = head["error"]
        if len(self.log) >= LOG_LIMIT:
            del self.log[:len(self.log) // 2]
        self.log.append(entry)
        self.logged += 1
        return entry

    def log_report(self, signature=None):
        """The log (of one signature when given) with its faults: an id that
        carried two bodies, a body that came under two ids (both per
        signature), and ids not above the one before on a connection and
        backend."""
        entries = [e for e in self.log if signature is None or e["signature"] == signature]
        reused, repeated, disorder = [], [], []
        bodies, ids, last = {}, {}, {}
        for e in entries:
            if e["class"] != "message" or "error" in e:
                continue
            content = (e["endpoint"], e["body"])
            key = (e["signature"], e["id"])
            if key in bodies and bodies[key] != content:
                reused.append({"signature": e["signature"], "id": e["id"], "seq": e["seq"]})
            bodies.setdefault(key, content)
            ckey = (e["signature"], content)
            if ckey in ids and ids[ckey] != e["id"]:
                repeated.append({"signature": e["signature"], "ids": [ids[ckey], e["id"]], "seq": e["seq"]})
            ids.setdefault(ckey, e["id"])
            lkey = (e["conn"], e["backend"])
            if lkey in last and e["id"] <= last[lkey]:
                disorder.append({"conn": e["conn"], "backend": e["backend"], "after": last[lkey], "id": e["id"],
                                 "seq": e["seq"]})
            last[lkey] = e["id"]
        identities = [dict(signature=k, **v) for k, v in sorted(self.identities.items())]
        return {"messages": entries, "reused": reused, "repeated": repeated, "disorder": disorder,
                "identities": identities}

    # -- connections ------------------------------------------------------

    def open(self, kind):
        if len(self.connections) >= MAX_CONNECTIONS:
            return None
        conn = Connection(self, self.next_id, kind)
        self.next_id += 1
        self.connections[conn.id] = conn
        conn.worker = asyncio.ensure_future(conn.run())
        return conn

    def wake(self, conn):
        event = self.wakers.get(conn.id)
        if event is not None:
            event.set()

    async def tcp_client(self, reader, writer):
        if self.settings.reject:
            emit({"ev": "rejected", "status": self.settings.reject})
            writer.transport.abort()
            return
        conn = self.open("tcp")
        if conn is None:
            writer.transport.abort()
            return
        conn.transport = writer.transport
        conn.set_nodelay()
        emit({"ev": "open", "conn": conn.id, "transport": "tcp"})
        if self.settings.silent:
            conn.pause_reading()
        wake = asyncio.Event()
        self.wakers[conn.id] = wake
        decoder = wire.TcpDecoder()
        try:
            while not conn.closed:
                if conn.transport.is_closing():
                    break
                if conn.silent:
                    wake.clear()
                    await wake.wait()
                    continue
                data = await reader.read(1 << 16)
                if not data:
                    conn.ended("eof")
                    break
                for token in decoder.feed(data):
                    await conn.received_token(token)
                if decoder.fault:
                    emit({"ev": "bad", "conn": conn.id, "what": "token too " + decoder.fault,
                          "value": decoder.fault_value})
                    conn.abort(reset=False)
                    conn.ended("bad prefix")
                    break
        except (ConnectionError, OSError) as e:
            conn.ended("error", error=str(e))
        finally:
            self.wakers.pop(conn.id, None)
            conn.ended("local")
            conn.queue.put_nowait(None)

    async def ws_client(self, ws, path=None):
        import websockets

        conn = self.open("wss" if self.args.wss else "ws")
        if conn is None:
            await ws.close(1013)
            return
        conn.ws = ws
        ws.peer_conn = conn.id
        conn.transport = ws.transport
        conn.set_nodelay()
        emit({"ev": "open", "conn": conn.id, "transport": conn.kind, "path": ws.path})
        if self.settings.silent:
            conn.pause_reading()
        try:
            async for message in ws:
                if isinstance(message, str):
                    emit({"ev": "text", "conn": conn.id, "text": message})
                else:
                    await conn.received_token(message)
            conn.ended("close frame", code=ws.close_code)
        except websockets.exceptions.ConnectionClosed as e:
            conn.ended("error", code=e.code, error=str(e))
        finally:
            conn.ended("local")
            conn.queue.put_nowait(None)

    def ws_request(self, path, headers):
        if self.settings.reject:
            emit({"ev": "rejected", "status": self.settings.reject, "path": path})
            return (http.HTTPStatus(self.settings.reject), [], b"rejected\n")
        return None

    # -- commands ---------------------------------------------------------

    async def command(self, line):
        try:
            command = json.loads(line)
        except ValueError as e:
            emit({"ev": "error", "what": "bad command: %s" % e})
            return
        if not isinstance(command, dict):
            emit({"ev": "error", "what": "a command is a JSON object"})
            return
        name = command.get("cmd")
        done = {"ev": "done", "cmd": name}
        if "tag" in command:
            done["tag"] = command["tag"]

        def fail(what):
            event = {"ev": "error", "cmd": name, "what": what}
            if "tag" in command:
                event["tag"] = command["tag"]
            emit(event)
        if name == "do":
            conn = self.connections.get(command.get("conn"))
            if conn is None:
                fail("no connection %r" % command.get("conn"))
                return
            conn.queue.put_nowait(command)  # "done" follows once its steps ran
            return
        if name == "config":
            target = self.settings
            if "conn" in command:
                target = self.connections.get(command["conn"])
                if target is None:
                    fail("no connection %r" % command["conn"])
                    return
                try:
                    target.configure_cipher(command)
                except ValueError as e:
                    fail(str(e))
                    return
                if "backends" in command:
                    target.decoder.backends = int(command["backends"])
                if "compress" in command:
                    target.decoder.compress = bool(command["compress"])
            else:
                if "backends" in command:
                    target.backends = int(command["backends"])
                if "compress" in command:
                    target.compress = bool(command["compress"])
                if "silent" in command:
                    target.silent = bool(command["silent"])
                if "handshake" in command:
                    if command["handshake"] not in HANDSHAKES:
                        fail("handshake is one of %s" % ", ".join(HANDSHAKES))
                        return
                    target.handshake = command["handshake"]
                if "cipher" in command:
                    target.cipher = bool(command["cipher"])
                if "fixed" in command:
                    try:
                        target.fixed = fixed_value(command["fixed"])
                    except ValueError as e:
                        fail(str(e))
                        return
                if "key" in command:
                    fail("a key is given per connection")
                    return
            if "usecount" in command:
                target.usecount = int(command["usecount"]) & wire.WORD_MAX
            if "fold" in command:
                target.fold = bool(command["fold"])
            if "unknown" in command:
                if int(command["unknown"]) not in (wire.REPLY_CLASH, wire.REPLY_SOFT_CLASH):
                    fail("unknown is 2 or 3")
                    return
                target.unknown = int(command["unknown"])
            if "autoconfirm" in command:
                target.autoconfirm = bool(command["autoconfirm"])
            if "autobackend" in command:
                target.autobackend = int(command["autobackend"])
            if "echo" in command:
                target.echo = bool(command["echo"])
            if "changes" in command:
                target.changes = bool(command["changes"])
            if "durable" in command:
                target.durable = bool(command["durable"])
        elif name == "reject":
            status = int(command.get("status", 403))
            if status and (self.args.ws or self.args.wss):
                try:
                    http.HTTPStatus(status)
                except ValueError:
                    fail("no HTTP status %d" % status)
                    return
            self.settings.reject = status
        elif name == "refuse":
            # Closing the server closes its listening sockets at once;
            # accepted connections live on.
            if self.server is not None:
                self.server.close()
        elif name == "identity":
            try:
                identity = check_identity(command)
            except (KeyError, ValueError) as e:
                fail("bad identity: %s" % e)
                return
            self.identities[identity["signature"]] = {k: identity[k] for k in ("seed", "backends", "fold")}
        elif name == "forget":
            self.identities.pop(int(command.get("signature", 0)), None)
        elif name == "log":
            signature = command.get("signature")
            done.update(self.log_report(None if signature is None else int(signature)))
        elif name == "holders":
            try:
                self.holders.declare(command.get("holders"))
            except ValueError as e:
                fail(str(e))
                return
        elif name == "schema":
            try:
                schema = service.Schema(self.holders, command)
            except ValueError as e:
                fail(str(e))
                return
            self.schemas[schema.name] = schema
        elif name == "change":
            try:
                ranges = service.parse_ranges(command)
            except ValueError as e:
                fail(str(e))
                return
            done["stamp"] = self.changelog.change(ranges)
            done["pushed"] = await self.push_notices(service.merge(ranges), done["stamp"])
        elif name == "stamp":
            if "stamp" in command:
                try:
                    self.changelog.reset(command["stamp"])
                except ValueError as e:
                    fail(str(e))
                    return
            done["stamp"] = self.changelog.stamp
        elif name == "lastid":
            conn = self.connections.get(command.get("conn"))
            key = (int(command["signature"]) if "signature" in command else conn.signature if conn else 0,
                   int(command.get("backend", 0)))
            if "id" in command:
                self.server_ids[key] = ranged(command["id"], wire.ID_MASK, "an id")
            done["id"] = self.server_ids.get(key, 0)
        elif name in ("bag", "column", "method", "bagdata", "columndata", "invocations"):
            try:
                await self.data_command(name, command, done)
            except (KeyError, ValueError, TypeError) as e:
                fail(str(e) if not isinstance(e, KeyError) else "missing %s" % e)
                return
        elif name == "ping":
            pass
        elif name == "quit":
            emit(done)
            self.stop.set()
            return
        else:
            fail("unknown command %r" % name)
            return
        emit(done)

    async def read_commands(self):
        loop = asyncio.get_running_loop()
        reader = asyncio.StreamReader(limit=MAX_COMMAND_BYTES)
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            try:
                line = await reader.readline()
            except ValueError:
                emit({"ev": "error", "what": "command longer than %d bytes" % MAX_COMMAND_BYTES})
                break
            if not line:
                break
            if line.strip():
                try:
                    await self.command(line)
                except Exception as e:  # reported; the peer carries on
                    emit({"ev": "error", "what": "command failed: %s" % e})
        self.stop.set()

    # -- start ------------------------------------------------------------

    async def main(self, host, port):
        self.stop = asyncio.Event()
        if self.args.ws or self.args.wss:
            import websockets

            context = None
            if self.args.wss:
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(self.args.wss[0], self.args.wss[1])
            class Protocol(websockets.WebSocketServerProtocol):
                # The library answers every ping through pong(): report it.
                peer_conn = None

                async def pong(self, data=b""):
                    if self.peer_conn is not None:
                        emit({"ev": "ping", "conn": self.peer_conn, "hex": bytes(data).hex()})
                    await super().pong(data)

            self.ws_server = await websockets.serve(
                self.ws_client, host, port, ssl=context, create_protocol=Protocol, max_size=WS_MAX_MESSAGE, max_queue=64,
                ping_interval=None, compression=None, process_request=self.ws_request, close_timeout=5)
            self.server = self.ws_server.server
        else:
            self.server = await asyncio.start_server(self.tcp_client, host, port)
        bound = self.server.sockets[0].getsockname()[1]
        sys.stdout.write("PORT %d\n" % bound)
        sys.stdout.flush()
        commands = asyncio.ensure_future(self.read_commands())
        try:
            await asyncio.wait_for(self.stop.wait(), self.args.lifetime)
        except asyncio.TimeoutError:
            emit({"ev": "error", "what": "lifetime of %d s ran out" % self.args.lifetime})
        commands.cancel()
        for conn in list(self.connections.values()):
            conn.abort(reset=False)
        if self.server is not None:
            self.server.close()


def fixed_value(text):
    """The fixed value of the cipher from its text (16 hexadecimal digits);
    ValueError that does not repeat it."""
    value = cipher.parse_fixed(text)
    if value is None:
        raise ValueError("the fixed value is 16 hexadecimal digits")
    return value


def check_identity(fields):
    """An identity {signature, seed, backends, fold} from the given fields;
    ValueError when a value is out of range."""
    identity = {"signature": int(fields["signature"]), "seed": int(fields.get("seed", 0)),
                "backends": int(fields.get("backends", 1)), "fold": bool(fields.get("fold", False))}
    if not wire.SIGNATURE_MIN <= identity["signature"] <= wire.WORD_MAX:
        raise ValueError("a signature lies between %d and %d" % (wire.SIGNATURE_MIN, wire.WORD_MAX))
    if not 0 <= identity["seed"] <= wire.WORD_MAX:
        raise ValueError("a seed is a 32-bit word")
    if not 0 <= identity["backends"] <= wire.BACKENDS_MAX:
        raise ValueError("a backend count lies between 0 and %d" % wire.BACKENDS_MAX)
    # The fold flag travels only with two or more backends.
    identity["fold"] = identity["fold"] and identity["backends"] >= 2
    return identity


def parse_listen(text):
    """(host, port) of "127.0.0.1:n", "::1:n" or "[::1]:n"; None otherwise."""
    host, sep, port = text.rpartition(":")
    if not sep or not port.isdigit() or int(port) > 65535:
        return None
    if host.startswith("[") and host.endswith("]"):
        host = host[1:-1]
    if host not in LOOPBACK:
        return None
    return host, int(port)


def main(argv):
    parser = argparse.ArgumentParser(description="scriptable test server peer")
    parser.add_argument("--listen", required=True, help="127.0.0.1:PORT or [::1]:PORT (0: any free port)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--ws", action="store_true", help="speak ws://")
    mode.add_argument("--wss", nargs=2, metavar=("CERT", "KEY"), help="speak wss:// with this certificate")
    parser.add_argument("--lifetime", type=int, default=900, help="seconds before the peer ends by itself")
    parser.add_argument("--fixed", help="the fixed half of the cipher's key: 16 hexadecimal digits")
    args = parser.parse_args(argv)
    where = parse_listen(args.listen)
    if where is None:
        sys.stderr.write("peer: listens on 127.0.0.1 or ::1 only, not %r\n" % args.listen)
        return 2
    if not 0 < args.lifetime <= 86_400:
        sys.stderr.write("peer: lifetime must lie between 1 and 86400 seconds\n")
        return 2
    peer = Peer(args)
    if args.fixed is not None:
        try:
            peer.settings.fixed = fixed_value(args.fixed)
        except ValueError as e:
            sys.stderr.write("peer: %s\n" % e)
            return 2
    try:
        asyncio.run(peer.main(*where))
    except OSError as e:
        sys.stderr.write("peer: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
