#!/usr/bin/python3
# The check that each file compiles alone, as the build without batches
# (-DVYL_UNITY=OFF) compiles it: the batched build would hide a file that
# leans on what an earlier file of its batch includes. Configures that build
# in build/alone-check (nothing is built there), then has the compiler check
# the syntax of each source with the build's own command; fails naming each
# file that does not compile, with the compiler's first lines.
#
#   scripts/alone.py [--since REV [--most N]] [--jobs N] [--build DIR]
#
# Without --since every source of src/, tests/ and tools/ is checked; with
# it only those changed since the revision and those that include a changed
# header (directly or not), nearest first, at most N of them with --most.
# JOBS (or --jobs) sets the parallel compilers, by default the cores the
# process may run on.

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECKED = ("src/", "tests/", "tools/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The compiler's lines kept for each failing file.
SHOWN = 25
# Qt's meta-object compiler, for the sources that include their own output.
MOC = "/usr/lib/qt6/libexec/moc"


def Configure(build):
    """The build's compile commands, configured without batches."""
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DVYL_UNITY=OFF", "-DVYL_BENCH=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(build, "compile_commands.json")) as f:
        return json.load(f)


def SyntaxOnly(entry):
    """The entry's command checking the syntax only: no object file."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        else:
            out.append(a)
    return out[:1] + ["-fsyntax-only"] + out[1:]


def Changed(since):
    """The files changed since the revision (all files when it is unknown),
    and the sources that include a changed header, directly or through other
    headers: each with its distance, 0 for a changed file."""
    known = subprocess.run(["git", "-C", ROOT, "rev-parse", "-q", "--verify", since + "^{commit}"],
                           capture_output=True, text=True).returncode == 0
    if known:
        names = subprocess.run(["git", "-C", ROOT, "diff", "--name-only", since, "--"], check=True,
                               capture_output=True, text=True).stdout.split()
    else:
        names = subprocess.run(["git", "-C", ROOT, "ls-files"], check=True, capture_output=True,
                               text=True).stdout.split()
    changed = {n for n in names if n.endswith((".h", ".cpp", ".hpp"))}
    # Who includes whom, by the path an include names (relative to src/,
    # tests/ or the including file's folder).
    users = {}
    for top in CHECKED:
        for directory, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".hpp")):
                    continue
                path = os.path.relpath(os.path.join(directory, name), ROOT)
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    for included in INCLUDE.findall(f.read()):
                        for base in ("src", "tests", os.path.dirname(path)):
                            candidate = os.path.normpath(os.path.join(base, included))
                            users.setdefault(candidate, set()).add(path)
    distance = {path: 0 for path in changed}
    queue = sorted(changed)
    while queue:
        path = queue.pop(0)
        for user in sorted(users.get(path, ())):
            if user not in distance:
                distance[user] = distance[path] + 1
                queue.append(user)
    return distance


def Check(entry, mocs):
    """Compiles one source for its syntax; a source that includes its own
    moc output ("<name>.moc") gets it made into a folder of its own first."""
    command = SyntaxOnly(entry)
    with open(entry["file"], encoding="utf-8", errors="replace") as f:
        text = f.read()
    for made in re.findall(r'^\s*#\s*include\s+"([^"/]+)\.moc"', text, re.M):
        folder = os.path.join(mocs, os.path.basename(entry["file"]))
        os.makedirs(folder, exist_ok=True)
        moc = subprocess.run([MOC, entry["file"], "-o", os.path.join(folder, made + ".moc")],
                             capture_output=True, text=True)
        if moc.returncode != 0:
            return entry["file"], moc.returncode, moc.stderr
        command.insert(1, "-I" + folder)
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


def main(argv):
    parser = argparse.ArgumentParser(description="Checks that each file compiles alone.")
    parser.add_argument("--since", help="check only what changed since this revision")
    parser.add_argument("--most", type=int, default=0,
                        help="with --since, check at most this many sources, the changed ones first")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "0")) or len(os.sched_getaffinity(0)))
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "alone-check"))
    options = parser.parse_args(argv[1:])
    started = time.time()
    entries = []
    for entry in Configure(options.build):
        path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), ROOT)
        if path.startswith(CHECKED):
            entries.append((path, entry))
    skipped = 0
    if options.since:
        distance = Changed(options.since)
        entries = sorted(((p, e) for p, e in entries if p in distance), key=lambda pe: (distance[pe[0]], pe[0]))
        if options.most and len(entries) > options.most:
            skipped = len(entries) - options.most
            entries = entries[:options.most]
    failed = []
    mocs = os.path.join(options.build, "alone-moc")
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for file, code, errors in pool.map(lambda e: Check(e, mocs), [e for _, e in entries]):
            if code != 0:
                failed.append((os.path.relpath(file, ROOT), errors))
    for path, errors in sorted(failed):
        print("%s: does not compile alone" % path)
        print("\n".join(errors.splitlines()[:SHOWN]))
    print("alone.py: %d file(s) checked in %.0f s, %d failed%s" %
          (len(entries), time.time() - started, len(failed),
           ", %d further file(s) that include a changed header left out" % skipped if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
