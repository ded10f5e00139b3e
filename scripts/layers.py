#!/usr/bin/python3
# The layer check: every include of src/ points down the layer order below, or
# sideways within a layer. Fails naming each include that points up, with its
# file and line. The README's "Architecture" section describes the same order.
#
#   scripts/layers.py [SRC]      (SRC defaults to the src/ folder beside scripts/)

import os
import re
import sys

# The layers from the bottom up; a folder's files sit in its layer unless
# PLACED names them.
LAYERS = [
    ("error", ["error"]),
    ("values", ["util", "type"]),
    ("store", ["persist"]),
    ("events", ["events"]),
    ("objects", ["objects"]),
    ("runtime", ["runtime"]),
    ("connect", ["connect"]),
    ("render", ["render", "webview"]),
    ("platform", ["platform"]),
    ("main", ["main"]),
    ("process", []),
]

# Parts of a folder that serve a lower layer (a header and its source named
# without extension, or one file): the layer they sit in, and why.
PLACED = {
    "persist/rw": ("values", "the byte streams every value's wire and stored form passes through"),
    "persist/token": ("values", "the token codes of the streams' token form"),
    "persist/readtok": ("values", "the token form of the streams, read by the values' own readers"),
    "persist/writetok": ("values", "the token form of the streams, written by the values' own writers"),
    "persist/lowfile": ("values", "the thin file layer (Files_*) every module reads and writes files through"),
    "persist/sidefile": ("values", "the side file that makes the arena's write of the data file all-or-nothing"),
    "util/guid.cpp": ("store", "the GUIDs' process-wide table, which lives in the data file's tables"),
    "type/recnoval": ("events", "the operator columns' record value cache, which keeps each value's reads for the dependency engine"),
    "runtime/shareabl.h": ("objects", "the registry of shared sub-columns, which the column objects join"),
    "main/bytecode": ("objects", "the bytecode reader, whose nodes the loader turns into objects"),
    "connect/protocol.h": ("runtime", "the protocol engine's interface, which the imported data ask through"),
    "connect/endpoint.h": ("runtime", "the named message endpoints the imported data answer on"),
    "connect/question.h": ("runtime", "the question/answer pairs the imported data ask with"),
    "connect/forget.h": ("runtime", "the forget registry the imported data are invalidated through"),
    "connect/resetable.h": ("runtime", "the per-origin reset registry the imported data join"),
    "connect/compress.h": ("runtime", "the compressed endpoint references the holders' wire forms write"),
    "platform/locales": ("values", "the locale services the value types format and compare with"),
    "platform/system": ("values", "the operating system's services the built-in values read"),
    "platform/main": ("process", "the application object: the process's top, above the shell"),
    "platform/main_state": ("process", "the main loop's timer slot: the process's top"),
    "platform/mainapp": ("process", "the application object's classes: the process's top"),
}

# Includes allowed to point up: (file, included header, reason). The goal is
# none.
ALLOWED = [
]

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def Ranks():
    rank = {}
    for n, (_, folders) in enumerate(LAYERS):
        for folder in folders:
            rank[folder] = n
    names = {name: n for n, (name, _) in enumerate(LAYERS)}
    return rank, names


def Layer(path, rank, names):
    """The layer index of a path relative to src/, or None outside the order."""
    stem = os.path.splitext(path)[0]
    if path in PLACED:
        return names[PLACED[path][0]]
    if stem in PLACED:
        return names[PLACED[stem][0]]
    folder = path.split("/")[0]
    return rank.get(folder)


def Check(src):
    rank, names = Ranks()
    allowed = {(f, h) for f, h, _ in ALLOWED}
    problems = []
    seen = set()
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(directory, name), src).replace(os.sep, "/")
            layer = Layer(path, rank, names)
            if layer is None:
                problems.append("%s: folder %s is in no layer of scripts/layers.py" % (path, path.split("/")[0]))
                continue
            with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    header = m.group(1)
                    target = Layer(header, rank, names)
                    if target is None or target <= layer:
                        continue
                    key = (path, header)
                    seen.add(key)
                    if key in allowed:
                        continue
                    problems.append("src/%s:%d: includes %s, which points up (%s -> %s)" %
                                    (path, number, header, LAYERS[layer][0], LAYERS[target][0]))
    # An allowed exception that no longer happens leaves the list.
    for f, h, _ in ALLOWED:
        if os.path.exists(os.path.join(src, f)) and (f, h) not in seen:
            problems.append("scripts/layers.py: the exception %s -> %s is no longer needed" % (f, h))
    return problems


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not os.path.isdir(src):
        print("layers.py: no folder %s" % src, file=sys.stderr)
        return 2
    problems = Check(src)
    for p in problems:
        print(p)
    if problems:
        print("layers.py: %d include(s) against the layer order" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
