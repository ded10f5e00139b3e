#!/usr/bin/python3
# The maps of the code, written from the code itself: a README.md in each
# folder of src/ with more than a dozen source files, one row per module
# (its stem, plain name and kind from the opening comment of its lead file,
# its files and its tests), and the table of fatal reports in
# src/error/README.md (scripts/fatals.py).
#
#   scripts/maps.py [ROOT]           writes the maps
#   scripts/maps.py --check [ROOT]   writes nothing; fails naming each stale map
#                                    and each module whose opening comment gives
#                                    no plain name
# (ROOT defaults to the repository the script lies in.)
#
# A folder's README.md keeps what stands above the marker line; the table
# below it is the script's.

import os
import re
import sys

sys.dont_write_bytecode = True  # no cache of fatals.py beside the sources
import fatals  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = (".h", ".cpp")
# A folder gets a map from this many source files on.
MAPPED = 13
# The folders whose kinds lie in three parts: the object class (objects/),
# its run-time and its evaluator (runtime/, "<stem>_e.h").
TRIAD = ("objects", "runtime")
EVALUATOR = "_e"
MARKER = ("<!-- The table below is written by scripts/maps.py from the files' opening comments: "
          "edit those, then run the script. -->")
# A plain name has at most this many words; a longer lead is a sentence.
NAMEWORDS = 5

LEGEND = """One row per module: a header with the sources named after it (a source without a header of its own
joins the module whose stem begins its name). *Plain name*: the title of the opening comment of the
module's lead file (its object header, else its header, else its first source); *kind*: the name's last
word; *tests*: the tests named after the module, else those that include one of its headers.
"""
TRIADLEGEND = """A language kind lies in up to three parts: its object class in objects/ (*object*), its run-time in
runtime/ (*run-time*) and its evaluator, "<stem>_e.h", in runtime/ (*evaluator*).
"""

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
IDENTIFIER = re.compile(r"^([A-Z][A-Za-z0-9]*)(?:_([A-Za-z0-9]+))?(?:<[^>]*>)?$")


def Opening(path):
    """The opening comment of a file as one line of text."""
    words = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if not line.startswith("//"):
                break
            words.append(line[2:].strip())
    return " ".join(words).strip()


def Lead(text):
    """The comment's title: what stands before its first colon, or its first
    sentence when that ends first; parentheses dropped."""
    title = re.split(r":|;|\.(?:\s|$)", text, maxsplit=1)[0]
    title = re.sub(r"\s*\([^)]*\)", "", title)
    return title.strip()


def Words(identifier):
    """A class name in words: "IsBagEmptyColumn" -> "is bag empty column"."""
    parts = re.findall(r"[A-Z]+(?![a-z])|[A-Z][a-z0-9]*|[a-z0-9]+", identifier)
    return " ".join(p if p.isupper() and len(p) > 1 else p.lower() for p in parts)


def PlainName(text):
    """The plain name an opening comment gives, or None. Its title (what
    stands before the first colon or full stop) names the module in words
    ("The equal bag's strategies", "Kerberos login contexts"), by its class
    ("EqualBag", "BinaryColumn<R, P1, P2>"), or by both ("ConstantHolder,
    the natural holder"); of a list, the first item names it."""
    title = re.sub(r"<[^>]*>", "", Lead(text))
    both = re.match(r"^([A-Za-z0-9_]+), (?:the|a|an) (.+)$", title)
    if both and IDENTIFIER.match(both.group(1)) and len(both.group(2).split()) <= NAMEWORDS:
        title = both.group(2)
    title = title.split(", ")[0]
    m = IDENTIFIER.match(title)
    if m and (m.group(2) or re.search(r"[a-z][A-Z]", m.group(1))):
        title = Words(m.group(1)) + (" " + Words(m.group(2)) if m.group(2) else "")
    title = re.sub(r"^(?:The|the|A|An) ", "", title).strip()
    if not title or len(title.split()) > NAMEWORDS:
        return None
    # A capital stays where the word keeps it ("GUI", "Kerberos").
    first = title.split()[0]
    if first[:1].isupper() and first[1:].islower() and first.lower() not in ("kerberos", "qt", "json", "html"):
        title = title[0].lower() + title[1:]
    return title


def Kind(name):
    """A module's kind: the last word of its plain name, in the singular."""
    word = re.sub(r"'s?$", "", name.split()[-1]).lower()
    if len(word) <= 3 or not word.endswith("s") or word.endswith(("ss", "is")):
        return word
    if word.endswith("ies"):
        return word[:-3] + "y"
    if word.endswith(("sses", "ches", "shes", "xes")):
        return word[:-2]
    return word[:-1]


class Module:
    def __init__(self, stem):
        self.stem = stem
        self.files = []  # paths relative to src/, in name order
        self.tests = []  # paths relative to the repository

    def Lead(self):
        """The file whose opening comment names the module: the object
        header, else the header, else the first file."""
        def Rank(path):
            folder, name = path.split("/")
            return (folder != "objects", not name.endswith(".h"), EvaluatorOf(name), path)
        return min(self.files, key=Rank)

    def InFolder(self, folder, evaluator=None):
        return [p for p in self.files
                if p.split("/")[0] == folder and (evaluator is None or EvaluatorOf(p) == evaluator)]


def EvaluatorOf(path):
    return os.path.splitext(os.path.basename(path))[0].endswith(EVALUATOR)


def BaseStem(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return stem[:-len(EVALUATOR)] if stem.endswith(EVALUATOR) else stem


def SourceFiles(src, folder):
    directory = os.path.join(src, folder)
    return sorted(folder + "/" + name for name in os.listdir(directory)
                  if name.endswith(SOURCES) and os.path.isfile(os.path.join(directory, name)))


def MappedFolders(src):
    return sorted(folder for folder in os.listdir(src)
                  if os.path.isdir(os.path.join(src, folder)) and len(SourceFiles(src, folder)) >= MAPPED)


def Modules(src, folders):
    """The modules of the given folders, by stem. A header starts a module
    (a stem and its evaluator "<stem>_e.h" are one); a source file without a
    header of its own is a part of the module whose stem is the longest
    beginning of its name, or else a module of its own."""
    paths = [p for folder in folders for p in SourceFiles(src, folder)]
    headed = {BaseStem(p) for p in paths if p.endswith(".h")}
    modules = {}
    for path in paths:
        stem = BaseStem(path)
        if stem not in headed:
            owners = [h for h in headed if stem.startswith(h)]
            if owners:
                stem = max(owners, key=len)
        modules.setdefault(stem, Module(stem)).files.append(path)
    return modules


def Normal(stem):
    return stem.replace("_", "")


def TestFiles(root, folders):
    """The test sources of the given folders (fixtures excluded): tests/<folder>,
    and tests/render_x beside render."""
    found = []
    for folder in folders:
        for tests in (folder, folder + "_x"):
            directory = os.path.join(root, "tests", tests)
            if os.path.isdir(directory):
                found += sorted("tests/%s/%s" % (tests, name) for name in os.listdir(directory)
                                if name.endswith("_test.cpp"))
    return found


def AssignTests(root, modules, folders):
    """A test belongs to the module its name begins with (the longest such
    stem, underscores ignored). A module no test is named after lists the
    tests that include one of its headers."""
    tests = TestFiles(root, folders)
    normal = {Normal(stem): module for stem, module in modules.items()}
    for test in tests:
        name = Normal(os.path.basename(test)[:-len("_test.cpp")])
        owners = [n for n in normal if name.startswith(n)]
        if owners:
            normal[max(owners, key=len)].tests.append(test)
    includes = {}
    for test in tests:
        with open(os.path.join(root, test), encoding="utf-8", errors="replace") as f:
            includes[test] = {m.group(1) for m in map(INCLUDE.match, f) if m}
    for module in modules.values():
        if module.tests:
            continue
        headers = {p for p in module.files if p.endswith(".h")}
        module.tests = [t for t in tests if includes[t] & headers]


def Cell(paths, here, folder):
    """Files of one role, headers first; those outside the map's folder keep
    their folder."""
    links = []
    for path in sorted(paths, key=lambda p: (not p.endswith(".h"), p)):
        text = os.path.basename(path) if os.path.dirname(path) == "src/" + folder else path[len("src/"):]
        links.append("[%s](%s)" % (text, os.path.relpath(path, here).replace(os.sep, "/")))
    return " ".join(links)


def TestCell(tests, here):
    return " ".join("[%s](%s)" % (os.path.basename(t)[:-len(".cpp")], os.path.relpath(t, here)) for t in tests)


def Table(src, root, folder, problems):
    """The generated part of a folder's map."""
    here = os.path.join("src", folder)
    folders = TRIAD if folder in TRIAD else (folder,)
    modules = Modules(src, folders)
    AssignTests(root, modules, folders)
    rows = []
    for stem in sorted(modules):
        module = modules[stem]
        mine = module.InFolder(folder)
        if not mine:
            continue
        lead = module.Lead()
        name = PlainName(Opening(os.path.join(src, lead)))
        if name is None:
            problems.append("src/%s: its opening comment gives no plain name for the map (a title of at most %d "
                            "words before the first colon or full stop)" % (lead, NAMEWORDS))
            name = "?"
        files = ["src/" + p for p in module.files]
        if folder in TRIAD:
            cells = [Cell(["src/" + p for p in module.InFolder("objects")], here, folder),
                     Cell(["src/" + p for p in module.InFolder("runtime", False)], here, folder),
                     Cell(["src/" + p for p in module.InFolder("runtime", True)], here, folder)]
        else:
            cells = [Cell(files, here, folder)]
        rows.append([stem, name, Kind(name) if name != "?" else "?"] + cells + [TestCell(module.tests, here)])
    legend = LEGEND + (TRIADLEGEND if folder in TRIAD else "")
    head = ["stem", "plain name", "kind"]
    head += ["object", "run-time", "evaluator"] if folder in TRIAD else ["files"]
    head += ["tests"]
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return legend + "\n" + "\n".join(lines) + "\n"


def DefaultHead(folder):
    return "# src/%s\n\n" % folder


def Composed(path, folder, table):
    """The README with its head kept and the table written after the marker."""
    head = DefaultHead(folder)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if MARKER in text:
            head = text.split(MARKER)[0]
    return head + MARKER + "\n\n" + table


def Maps(src, root):
    """Each map's path and wanted text, and the problems found making them."""
    problems = []
    maps = []
    for folder in MappedFolders(src):
        path = os.path.join(src, folder, "README.md")
        maps.append((path, Composed(path, folder, Table(src, root, folder, problems))))
    if os.path.isdir(os.path.join(src, "error")):
        maps.append(fatals.Map(src, problems))
    return maps, problems


def Unlisted(src, root, path, old):
    """The folder's source files that an old map does not link."""
    folder = os.path.basename(os.path.dirname(path))
    if not os.path.isdir(os.path.join(src, folder)) or folder == "error":
        return []
    return ["src/%s: no row in %s" % (p, os.path.relpath(path, root)) for p in SourceFiles(src, folder)
            if "](%s)" % os.path.basename(p) not in old]


def main(argv):
    check = "--check" in argv[1:]
    roots = [a for a in argv[1:] if a != "--check"]
    root = roots[0] if roots else ROOT
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        print("maps.py: no folder %s" % src, file=sys.stderr)
        return 2
    maps, problems = Maps(src, root)
    stale = []
    for path, text in maps:
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old == text:
            continue
        if check:
            stale.append(os.path.relpath(path, root))
            problems += Unlisted(src, root, path, old or "")
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for p in problems:
        print(p)
    for path in stale:
        print("%s: stale; run scripts/maps.py and commit the result" % path)
    if problems or stale:
        print("maps.py: %d problem(s), %d stale map(s)" % (len(problems), len(stale)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
