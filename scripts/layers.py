#!/usr/bin/python3
# The layer check: every include of src/ points down the layer order below, or
# sideways within a layer, and a header and its source file (the same name
# with .cpp) lie in one layer, so that no body of a lower layer's interface
# calls up at link time. Fails naming each include that points up, with its
# file and line, and each source apart from its header. The README's
# "Architecture" section describes the same order.
#
#   scripts/layers.py [SRC]      (SRC defaults to the src/ folder beside scripts/)

import os
import re
import sys

# The layers from the bottom up: the folders of each, and the parts of a
# folder that sit in another layer than their folder (a header and its
# source named without extension, or one file). The platform's locale and
# system services serve the values; the application object is the
# process's top, above the shell.
LAYERS = [
    ("error", ["error"]),
    ("values", ["util", "type", "platform/locales", "platform/system"]),
    ("store", ["persist"]),
    ("events", ["events"]),
    ("objects", ["objects"]),
    ("runtime", ["runtime"]),
    ("connect", ["connect"]),
    ("render", ["render", "webview"]),
    ("platform", ["platform"]),
    ("main", ["main"]),
    ("process", ["platform/main", "platform/main_state", "platform/mainapp"]),
]

# Where the folders' layout puts a lower layer's concept in a higher folder
# and moving it would split one module: the parts, the layer they serve, and
# why. One line a concept.
PLACED = [
    (("persist/rw", "persist/token", "persist/readtok", "persist/writetok", "persist/lowfile", "persist/sidefile"),
     "values", "the byte streams, their token form and the thin file layer, which every value's stored form and every file pass through"),
    (("util/guid.cpp",), "store", "the GUIDs' process-wide table, which lives in the data file's tables"),
    (("type/recnoval",), "events", "the record value cache, which keeps each value's reads for the dependency engine"),
    (("runtime/shareabl.h",), "objects", "the registry of shared sub-columns, which the column objects join"),
    (("main/bytecode",), "objects", "the bytecode reader, whose nodes the loader turns into objects"),
    (("connect/endpoint", "connect/question", "connect/forget", "connect/resetable", "connect/compress"),
     "runtime", "the protocol's interfaces the imported data ask, answer, forget and reset through; they reach "
     "the engine above through hooks it installs"),
]

# Includes allowed to point up: (file, included header, reason). The goal is
# none.
ALLOWED = [
]

# Sources allowed to lie in another layer than their header: (source,
# reason). The goal is none.
APART = [
    ("util/guid.cpp", "the GUIDs' handles are values, their table lives in the data file: one module"),
    ("runtime/shareabl.cpp", "the registry the column objects join makes the run-times of shared sub-columns"),
]

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def Ranks():
    """The layer index of each folder and of each part placed apart."""
    names = {name: n for n, (name, _) in enumerate(LAYERS)}
    rank = {}
    for n, (_, entries) in enumerate(LAYERS):
        for entry in entries:
            rank[entry] = n
    for parts, layer, _ in PLACED:
        for part in parts:
            rank[part] = names[layer]
    return rank


def Layer(path, rank):
    """The layer index of a path relative to src/, or None outside the order."""
    stem = os.path.splitext(path)[0]
    for key in (path, stem, path.split("/")[0]):
        if key in rank:
            return rank[key]
    return None


def Check(src):
    rank = Ranks()
    allowed = {(f, h) for f, h, _ in ALLOWED}
    problems = []
    seen = set()
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(directory, name), src).replace(os.sep, "/")
            layer = Layer(path, rank)
            if layer is None:
                problems.append("%s: folder %s is in no layer of scripts/layers.py" % (path, path.split("/")[0]))
                continue
            with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    header = m.group(1)
                    target = Layer(header, rank)
                    if target is None or target <= layer:
                        continue
                    key = (path, header)
                    seen.add(key)
                    if key in allowed:
                        continue
                    problems.append("src/%s:%d: includes %s, which points up (%s -> %s)" %
                                    (path, number, header, LAYERS[layer][0], LAYERS[target][0]))
    problems += Apart(src, rank)
    # An allowed exception that no longer happens leaves the list.
    for f, h, _ in ALLOWED:
        if os.path.exists(os.path.join(src, f)) and (f, h) not in seen:
            problems.append("scripts/layers.py: the exception %s -> %s is no longer needed" % (f, h))
    return problems


def Apart(src, rank):
    """Each source whose header lies in another layer, as problems."""
    problems = []
    apart = {f for f, _ in APART}
    kept = set()
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            stem, extension = os.path.splitext(name)
            if extension != ".cpp" or stem + ".h" not in files:
                continue
            source = os.path.relpath(os.path.join(directory, name), src).replace(os.sep, "/")
            header = source[:-len(".cpp")] + ".h"
            body, interface = Layer(source, rank), Layer(header, rank)
            if body is None or interface is None or body == interface:
                continue
            if source in apart:
                kept.add(source)
                continue
            problems.append("src/%s: its header %s is in layer %s, the source in %s" %
                            (source, header, LAYERS[interface][0], LAYERS[body][0]))
    for f in sorted(apart - kept):
        if os.path.exists(os.path.join(src, f)):
            problems.append("scripts/layers.py: %s lies with its header now; it leaves APART" % f)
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
        print("layers.py: %d problem(s) with the layer order" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
