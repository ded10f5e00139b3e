# The test server peer's data services on its connections: the holder value
# lists of each backend, server message ids, questions decoded and answered
# (by a schema's automatic answer, the echo, or a "respond" step), change
# notices, and the questions of declared imported objects served from the
# peer's data. Connection and Peer in peer.py take these as mixins.

import asyncio
import hashlib
import json
import sys

import imported
import service
import values
import wire
from service import ranged


def emit(event):
    """One event: a JSON line on standard output."""
    sys.stdout.write(json.dumps(event, separators=(",", ":")) + "\n")
    sys.stdout.flush()


def shaped(token, step):
    """The token with the step's "extra" bytes (hexadecimal) after it, then
    cut to its first "cut" bytes: malformed tokens for the client's reader."""
    token += bytes.fromhex(step.get("extra", ""))
    if "cut" in step:
        token = token[:ranged(step["cut"], len(token), "a cut")]
    return token


class ConnectionServices:
    """The services of one connection (a mixin of peer.Connection)."""

    def context(self, backend):
        """The holder value lists of a backend (one set on a connection with
        a single backend), made on first use."""
        if self.decoder.backends == 1:
            backend = 0
        return self.contexts.setdefault(backend, values.Context())

    def next_id(self, backend, given=None):
        """The id of the next server message on a backend: the one given, or
        one above the last sent under this identity and backend."""
        key = (self.signature, backend if self.decoder.backends != 1 else 0)
        last = self.peer.server_ids.get(key, 0)
        mid = last + 1 if given is None else ranged(given, wire.ID_MASK, "an id")
        self.peer.server_ids[key] = max(last, mid)
        return mid

    def answer_token(self, endpoint, body, backend, mid=None, make=None):
        """An ordinary server message to the client's endpoint, its reference
        through the backend's write list, with the next id. make (the body
        encoded on a backend's value lists) keeps it for a resend while the
        connection is durable."""
        if self.superseded():
            raise ConnectionError("a newer connection of the identity is live")
        step = {"id": self.next_id(backend, mid), "endpoint": endpoint, "backend": backend, "body": body.hex()}
        if self.durable and make is not None:
            self.peer.outbox.setdefault(self.durable_key(backend), []).append((step["id"], endpoint, make))
        return step["id"], self.server_message(step)

    # -- durable: a server's memory of each identity ------------------------

    def durable_key(self, backend):
        return (self.signature, backend if self.decoder.backends != 1 else 0)

    def superseded(self):
        """Durable: a newer connection of the identity went live. Nothing
        more is served on this one and no server message takes an id here,
        so that the identity's ids go out in order on the newer one."""
        return self.durable and self.signature != 0 and self.peer.current.get(self.signature, self.id) != self.id

    def repeated(self, head):
        """Whether a client message was served before under this identity
        and backend: its id is not above the last one served (a server
        serves in order). Only while durable."""
        if not self.durable:
            return False
        return head["id"] <= self.peer.taken.get(self.durable_key(head.get("backend", 0)), 0)

    def client_confirmed(self, backend, server_id):
        """The client confirmed server message server_id: it and those before
        it are not sent again."""
        key = self.durable_key(backend)
        kept = [m for m in self.peer.outbox.get(key, []) if m[0] > server_id]
        self.peer.outbox[key] = kept

    def resend_tokens(self):
        """The server messages of this identity the client has not
        confirmed, in id order per backend, each followed by a confirmation
        that lets the client take it: of id 0, which retires nothing (the
        client's queue may still hold messages confirmed before, which it
        sends again as repeats); and their events."""
        tokens, events = [], []
        for key in sorted(k for k in self.peer.outbox if k[0] == self.signature):
            backend = key[1]
            for mid, endpoint, make in sorted(self.peer.outbox[key], key=lambda m: m[0]):
                body = make(self.context(backend))
                tokens.append(self.server_message({"id": mid, "endpoint": endpoint, "backend": backend,
                                                   "body": body.hex()}))
                tokens.append(wire.confirmation(0, self.decoder.backends, backend))
                events.append({"ev": "resend", "conn": self.id, "backend": backend, "id": mid, "name": endpoint})
        return tokens, events

    def decoded(self, content):
        """The message being served was decoded: its log entry keeps the
        digest of what it says, which does not depend on the connection's
        value lists (a message sent again on another connection is
        compressed otherwise)."""
        if self.entry is not None and self.entry["class"] == "message":
            text = json.dumps(content, sort_keys=True, separators=(",", ":"))
            self.entry["body"] = hashlib.sha256(("decoded:" + text).encode()).hexdigest()

    async def repeat(self, head, backend):
        """A repeat of a message served before: reported and confirmed again
        in order, nothing served. True (it is confirmed here)."""
        emit({"ev": "repeat", "conn": self.id, "backend": backend, "id": head["id"], "name": head.get("endpoint")})
        await self.in_order(backend, head["id"], lambda: self.send_tokens(
            [wire.confirmation(head["id"], self.decoder.backends, backend)]))
        return True

    async def serve(self, head, repeat=False):
        """Serves a client message: a question to a declared asker is decoded
        and reported, then answered at once when the asker's schema has
        "auto" or the connection echoes; "CHANGES-QUESTION" is answered from
        the change log; the questions of declared imported objects from
        their data. A repeat (durable) is decoded all the same, so that the
        value lists stay in step with the client's, and only confirmed.
        True when the message was confirmed here."""
        backend = head.get("backend", 0)
        body = bytes.fromhex(head.get("body", ""))
        obj, what = imported.split(head.get("endpoint") or "")
        if what is not None:
            served = await self.serve_imported(obj, what, head, backend, body, repeat)
            if served is not None:
                return served
        name = service.asker_of(head.get("endpoint"))
        if name is None:
            return await self.repeat(head, backend) if repeat else False
        event = {"ev": "question", "conn": self.id, "backend": backend, "id": head["id"], "name": name}
        if name == service.CHANGES:
            if repeat:
                return await self.repeat(head, backend)
            if not self.changes:
                return False
            stamp, error = service.decode_stamp(body)
            event["values"] = [] if stamp is None else [stamp]
            if error:
                event["error"] = error
                emit(event)
                return False
            emit(event)
            self.subscribed.add(backend)

            async def notice():
                ranges = self.peer.changelog.since(stamp)
                await self.send_notice(backend, ranges, self.peer.changelog.stamp, since=stamp,
                                       confirm=head["id"])

            await self.in_order(backend, head["id"], notice)
            return True
        schema = self.peer.schemas.get(name)
        answer = None
        if schema is not None:
            _, decoded, error = values.decode_body(schema.question, body, self.context(backend))
            event["values"] = decoded
            if error:
                event["error"] = error
                emit(event)
                return False
            self.decoded(decoded)
            if repeat:
                return await self.repeat(head, backend)
            emit(event)
            if schema.auto is not None:
                answer = lambda ctx: service.answer_body(schema.answer, schema.auto["values"], ctx,
                                                         schema.auto["deps"])
            elif self.echo:
                answer = lambda ctx: values.encode_body(schema.question, decoded, ctx)
        elif repeat:
            return await self.repeat(head, backend)
        elif self.echo:
            answer = lambda ctx: body  # nothing to decode: the same bytes go back
        if answer is None:
            return False
        # Encoded when sent: the write lists follow the order of the answers.
        await self.in_order(backend, head["id"], lambda: self.answer_now(name, answer, backend, head["id"]))
        return True

    def prepare_answer(self, name, make, backend, question):
        """The tokens of an answer to "<name>-ANSWER" (its body make gives on
        the backend's value lists, with its id taken now) and of the
        confirmation of the question; and its event."""
        answer = make(self.context(backend))
        mid, token = self.answer_token(name + service.ANSWER_SUFFIX, answer, backend, make=make)
        confirmation = wire.confirmation(question, self.decoder.backends, backend)
        event = {"ev": "answer", "conn": self.id, "backend": backend, "id": mid, "name": name, "size": len(answer),
                 "confirm": question}
        return [token, confirmation], event

    async def answer_now(self, name, make, backend, question, **extra):
        """An answer to "<name>-ANSWER" and the confirmation of the question."""
        tokens, event = self.prepare_answer(name, make, backend, question)
        await self.send_tokens(tokens)
        event.update(extra)
        emit(event)

    async def serve_imported(self, obj, what, head, backend, body, repeat=False):
        """A question (or an invocation) of a declared imported object,
        answered from the peer's data unless the object's answers are the
        test's; a repeat is only decoded and confirmed. None when no such
        object is declared."""
        peer = self.peer
        table = peer.bags if what in ("part", "insert", "remove") else peer.methods if what == "invoke" else \
            peer.columns
        target = table.get(obj)
        if target is None or (what == "set" and not target.changable):
            return None
        suffix = {"part": imported.PART, "insert": imported.INSERT, "remove": imported.REMOVE,
                  "get": imported.GET, "set": imported.SET, "invoke": imported.INVOKE}[what]
        name = obj + suffix
        event = {"ev": "invoke" if what == "invoke" else "question", "conn": self.id, "backend": backend,
                 "id": head["id"], "name": name}
        ctx = self.context(backend)
        group = start = size = element = record = version = change = None
        try:
            if what == "part":
                group, start, size = target.read_part_question(body, ctx)
                event["values"] = [values.to_json(target.group, group), size,
                                   None if start is None else values.to_json(target.element, start)]
            elif what in ("insert", "remove"):
                element, group = target.read_change_question(body, ctx)
                event["values"] = [values.to_json(target.element, element), values.to_json(target.group, group)]
            elif what == "get":
                record, version = target.read_get_question(body, ctx)
                event["values"] = [values.to_json(target.record, record)] + ([] if version is None else [version])
            elif what == "set":
                record, version, change = target.read_set_question(body, ctx)
                event["values"] = [values.to_json(target.record, record), version,
                                   values.change_to_json(target.value, change)]
            else:
                record = target.read_invocation(body, ctx)
                event["record"] = values.to_json(target.holder, record)
        except values.DecodeError as e:
            event["error"] = str(e)
            emit(event)
            return False
        self.decoded(event.get("values", event.get("record")))
        if repeat:
            return await self.repeat(head, backend)
        if what == "invoke":
            target.log.append(event["record"])
        emit(event)
        if what == "invoke":
            if target.answer == "manual":
                return False
            await self.in_order(backend, head["id"], lambda: self.send_tokens(
                [wire.confirmation(head["id"], self.decoder.backends, backend)]))
            return True
        if target.answer == "manual":
            return False

        await self.in_order(backend, head["id"], lambda: self.answer_imported(
            target, what, name, head["id"], backend, ctx, group, start, size, element, record, version, change))
        return True

    async def answer_imported(self, target, what, name, question, backend, ctx, group, start, size, element,
                              record, version, change):
        """The peer's answer to an imported object's question, from its data."""
        peer = self.peer
        extra = {}
        changed = []  # the dependency numbers a change of the data touched
        if what == "part":
            answer, (records, more) = target.part_maker(group, start, size)
            extra = {"records": len(records), "more": more, "off": target.answer == "off"}
        elif what in ("insert", "remove"):
            if target.insert(group, element) if what == "insert" else target.remove(group, element):
                changed = [target.dep(group)]
            answer = lambda context: target.change_answer(element, group, context)
        elif what == "get":
            answer = target.get_maker(record)
        else:
            rebased = values.COPY
            try:
                applied, rebased = target.apply(record, change, version)
                if applied:
                    changed = [target.dep(record)]
            except ValueError as e:
                # A change that does not fit: the client is sent the value.
                extra["error"] = str(e)
            answer = target.set_maker(record, refused="error" in extra, change=rebased)
        # The answer takes its id with the change (nothing else may come
        # between), then the change goes to the others and the answer out.
        tokens, event = self.prepare_answer(name, answer, backend, question)
        if changed:
            await peer.log_change(changed, exclude=self)
        await self.send_tokens(tokens)
        event.update(extra)
        emit(event)

    async def send_notice(self, backend, ranges, stamp, since=None, confirm=None, count=None, step=None):
        """A change notice on a backend (and the confirmation of the question
        it answers), reported as a "notice" event."""
        body = service.notice_body(ranges, stamp, count)
        mid, token = self.answer_token(service.CHANGES + service.ANSWER_SUFFIX, body, backend,
                                       None if step is None else step.get("id"),
                                       make=None if step and ("extra" in step or "cut" in step) else lambda ctx: body)
        if step is not None:
            token = shaped(token, step)
        tokens = [token]
        if confirm is not None:
            tokens.append(wire.confirmation(confirm, self.decoder.backends, backend))
        await self.send_tokens(tokens)
        event = {"ev": "notice", "conn": self.id, "backend": backend, "id": mid,
                 "ranges": [list(r) for r in ranges], "stamp": stamp}
        if since is not None:
            event["since"] = since
        else:
            event["push"] = True
        if confirm is not None:
            event["confirm"] = confirm
        emit(event)

    async def respond(self, step):
        """The "respond" step: an answer to "<name>-ANSWER" with values in the
        schema's answer form (or a raw "body"), a dependency list first when
        "deps" is given, then the confirmation of client message "confirm"."""
        name = step.get("name")
        if not isinstance(name, str) or not name:
            raise ValueError("a respond step names its asker")
        schema = self.peer.schemas.get(name)
        if schema is None and "body" not in step:
            raise ValueError("no schema %r" % name)
        backend = ranged(step.get("backend", 1 if self.decoder.backends != 1 else 0), 255, "a backend")
        raw = bytes.fromhex(step["body"]) if "body" in step else None
        body = service.answer_body(None if schema is None else schema.answer, step.get("values", []),
                                   self.context(backend), service.dependency_list(step.get("deps")), raw)
        mid, token = self.answer_token(name + service.ANSWER_SUFFIX, body, backend, step.get("id"))
        tokens = [shaped(token, step)]
        if "confirm" in step:
            pending = step.get("pending")
            tokens.append(wire.confirmation(ranged(step["confirm"], wire.ID_MASK, "an id"), self.decoder.backends,
                                            backend, None if pending is None else
                                            ranged(pending, wire.WORD_MAX, "a pending amount")))
        await self.send_tokens(tokens)
        event = {"ev": "answer", "conn": self.id, "backend": backend, "id": mid, "name": name, "size": len(body)}
        if "confirm" in step:
            event["confirm"] = step["confirm"]
        emit(event)
        if "confirm" in step:
            await self.confirmed(backend, step["confirm"])



class PeerServices:
    """The services of the whole peer (a mixin of peer.Peer)."""

    async def log_change(self, numbers, exclude=None):
        """Logs a change of the peer's data and pushes its notice to every
        other connection; the new stamp and the number of notices."""
        ranges = service.merge((n, n) for n in numbers)
        stamp = self.changelog.change(ranges)
        return stamp, await self.push_notices(ranges, stamp, exclude)

    async def push_notices(self, ranges, stamp, exclude=None):
        """The notice of one change on every live connection's backends that
        asked for notices; the number of notices sent."""
        pushed = 0
        for conn in list(self.connections.values()):
            if conn.closed or not conn.changes or conn is exclude:
                continue
            for backend in sorted(conn.subscribed):
                try:
                    await conn.send_notice(backend, ranges, stamp)
                    pushed += 1
                except (ConnectionError, OSError, asyncio.TimeoutError):
                    break  # gone meanwhile: it asks again when it reconnects
        return pushed

    async def data_command(self, name, command, done):
        """The commands of the imported objects' data (see README)."""
        if name in ("bag", "column", "method"):
            table = {"bag": self.bags, "column": self.columns, "method": self.methods}[name]
            if name == "bag":
                made = imported.Bag(self.holders, command, self.dependencies)
            elif name == "column":
                made = imported.Column(self.holders, command, self.dependencies)
            else:
                made = imported.Method(self.holders, command)
            old = table.get(made.name)
            if old is not None:
                # Declared again: new settings over the data held.
                made.__dict__.update({k: v for k, v in old.__dict__.items()
                                      if k in ("groups", "deps", "cells", "history", "log")})
            table[made.name] = made
            return
        if name == "invocations":
            done["records"] = list(self.methods[command["name"]].log)
            return
        if name == "bagdata":
            bag = self.bags[command["name"]]
            group = values.from_json(bag.group, command["group"])
            changed = False
            if "elements" in command:
                changed |= bag.set(group, [values.from_json(bag.element, e) for e in command["elements"]])
            for e in command.get("insert", []):
                changed |= bag.insert(group, values.from_json(bag.element, e))
            for e in command.get("remove", []):
                changed |= bag.remove(group, values.from_json(bag.element, e))
            done["dep"] = bag.dep(group)
            done["elements"] = [values.to_json(bag.element, e) for e in bag.groups.get(group, [])]
            if changed:
                done["stamp"], done["pushed"] = await self.log_change([done["dep"]])
            return
        column = self.columns[command["name"]]
        changed = []
        for record, value in command.get("values", []):
            record = values.from_json(column.record, record)
            if column.put(record, None if value is None else values.from_json(column.value, value)):
                changed.append(column.dep(record))
        for record in command.get("drop", []):
            record = values.from_json(column.record, record)
            if column.drop(record):
                changed.append(column.dep(record))
        done["cells"] = [[values.to_json(column.record, r), None if c[0] is None else values.to_json(column.value, c[0]),
                          c[1], column.dep(r)] for r, c in column.cells.items()]
        if changed:
            done["stamp"], done["pushed"] = await self.log_change(changed)
