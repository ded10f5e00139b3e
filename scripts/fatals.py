#!/usr/bin/python3
# The table of fatal reports: for every report the code can make through
# AssertFail ("Error #<reason><two letters of the tag's name><number>"), the
# source tag, the number, and the file and line that raise it. A report
# made through a helper (a function that takes the tag or the number as a
# parameter) is followed to the helper's callers, and from there to where
# the number is written. Written into src/error/README.md below its marker
# by scripts/maps.py, which checks it too.
#
#   scripts/fatals.py [SRC]   prints the table

import os
import re
import sys

MARKER = ("<!-- The table below is written by scripts/maps.py from the AssertFail calls of src/: "
          "change the code, then run the script. -->")
REPORTER = "AssertFail"
# How deep a chain of helpers the table follows.
DEPTH = 8
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "do", "else", "case", "new", "delete",
            "static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "decltype", "alignof", "noexcept",
            "defined", "throw", "typeid", "static_assert"}
QUALIFIERS = re.compile(r"\s*(?:const|override|final|noexcept|volatile|&|&&)\b\s*|\s*(?:->\s*[\w:<>*& ]+)")


def Strip(text):
    """The text with comments blanked (line breaks kept), strings kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(c)
                i += 1
                continue
            j = Quoted(text, i)
            out.append(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def Quoted(text, i):
    """The index just after the string or character literal starting at i."""
    j = i + 1
    while j < len(text) and text[j] != text[i]:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def Closing(text, start, opening, closing):
    """The index just after the bracket that closes the one at start."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "\"'":
            i = Quoted(text, i)
            continue
        if c == opening:
            depth += 1
        elif c == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(text)


def SplitTop(text):
    """Splits at the commas outside brackets."""
    parts, depth, angles, current = [], 0, 0, []
    i = 0
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = Quoted(text, i)
            current.append(text[i:j])
            i = j
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}" and depth > 0:
            depth -= 1
        elif c == "<" and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_") and text[i + 1:i + 2] != "<":
            angles += 1
        elif c == ">" and angles > 0:
            angles -= 1
        if c == "," and depth == 0 and angles == 0:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    if "".join(current).strip():
        parts.append("".join(current).strip())
    return parts


def ParamName(param):
    """The name of one declared parameter ("int line", "bool (*own)(...)")."""
    param = param.split("=")[0].strip()
    m = re.search(r"\(\s*\*\s*(\w+)\s*\)", param)
    if m:
        return m.group(1)
    m = re.search(r"(\w+)\s*(?:\[[^\]]*\])?$", param)
    return m.group(1) if m else None


def IsDeclaration(args):
    """Arguments that declare parameters rather than pass values."""
    return bool(args) and all(re.match(r"^(?:const\s+)?[\w:<>]+(?:\s*[*&]+\s*|\s+)(?:const\s+)?\w+$", a)
                              or a in ("void", "...") for a in args)


class Function:
    def __init__(self, name, params, required, start, end, at, member):
        self.name = name            # without its class
        self.params = params        # names, in order
        self.required = required    # how many have no default
        self.start, self.end = start, end  # the body's extent
        self.at = at                # where the name stands
        self.member = member        # defined as Class::name


class Source:
    def __init__(self, src, path):
        self.path = path
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
            self.raw = f.read()
        self.text = Strip(self.raw)
        self.lines = [0]
        for m in re.finditer("\n", self.text):
            self.lines.append(m.end())
        self.includes = re.findall(r'^\s*#\s*include\s+"([^"]+)"', self.text, re.M)
        self.strings = {(m.group(1) or m.group(2)): m.group(3) for m in re.finditer(
            r'\bchar\s*(?:\*\s*(?:const\s+)?(\w+)|\s(\w+)\s*\[\s*\])\s*=\s*"([^"]*)"', self.text)}
        self.ints = {m.group(1): int(m.group(2)) for m in re.finditer(
            r"\b(?:constexpr|const)\s+(?:unsigned\s+)?int\s+(\w+)\s*=\s*(-?\d+)\s*;", self.text)}
        self.arrays = {}
        for m in re.finditer(r"\b(?:constexpr|const)\s+int\s+(\w+)\s*(?:\[[^\]]*\])+\s*=\s*\{", self.text):
            body_end = Closing(self.text, m.end() - 1, "{", "}")
            self.arrays[m.group(1)] = [(int(v.group()), self.Line(m.end() + v.start()))
                                       for v in re.finditer(r"-?\d+", self.text[m.end():body_end])]
        self.aggregates = {m.group(2): (m.group(1), SplitTop(m.group(3))) for m in re.finditer(
            r"\b(?:const|constexpr)\s+(\w+)\s+(\w+)\s*=\s*\{([^{}]*)\}", self.text)}
        self.structs = {}
        for m in re.finditer(r"\bstruct\s+(\w+)\s*\{", self.text):
            body = self.text[m.end():Closing(self.text, m.end() - 1, "{", "}") - 1]
            fields = []
            for statement in body.split(";"):
                statement = statement.strip()
                if not statement or "(" in statement and not re.search(r"\(\s*\*", statement):
                    continue
                name = ParamName(statement)
                if name:
                    fields.append(name)
            self.structs[m.group(1)] = fields
        self.functions = self.Functions()

    def Line(self, position):
        lo, hi = 0, len(self.lines) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.lines[mid] <= position:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    def Functions(self):
        found = []
        for m in re.finditer(r"\b([A-Za-z_][\w]*(?:\s*::\s*~?\w+)*)\s*(?:<[^<>;{}()]*>)?\s*\(", self.text):
            name = re.split(r"\s*::\s*", m.group(1))[-1]
            if name in KEYWORDS:
                continue
            close = Closing(self.text, m.end() - 1, "(", ")")
            rest = self.text[close:close + 200]
            q = 0
            while True:
                qm = QUALIFIERS.match(rest, q)
                if not qm or qm.end() == q:
                    break
                q = qm.end()
            after = rest[q:].lstrip()
            if not after.startswith("{"):
                continue
            body = close + q + (len(rest[q:]) - len(rest[q:].lstrip()))
            declared = [p for p in SplitTop(self.text[m.end():close - 1]) if p not in ("", "void")]
            params = [ParamName(p) for p in declared]
            found.append(Function(name, params, sum("=" not in p for p in declared), body,
                                  Closing(self.text, body, "{", "}"), m.start(), "::" in m.group(1)))
        return found

    def Enclosing(self, position):
        inside = [f for f in self.functions if f.start <= position < f.end]
        return min(inside, key=lambda f: f.end - f.start) if inside else None

    def Calls(self, name, member=False):
        """Each call of name (of a member function, also through an object):
        its position and argument texts."""
        # A member is also called by its class's name (a static one).
        before = r"(?<![\w:])(?:\w+::)?" if member else r"(?<![\w.>:])"
        for m in re.finditer(before + re.escape(name) + r"\s*(?:<[^<>;(){}]*>)?\s*\(", self.text):
            close = Closing(self.text, m.end() - 1, "(", ")")
            args = SplitTop(self.text[m.end():close - 1])
            if IsDeclaration(args):
                continue
            if any(f.at == m.start() for f in self.functions):
                continue
            yield m.start(), args


class Tree:
    def __init__(self, src):
        self.src = src
        self.sources = {}
        for directory, subdirectories, files in os.walk(src):
            subdirectories.sort()
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(directory, name), src).replace(os.sep, "/")
                    self.sources[path] = Source(src, path)
        errors = self.sources.get("error/errors.h")
        self.reasons = {m.group(1): int(m.group(2)) for m in re.finditer(r"\b(ERROR_\w+)\s*=\s*(\d+)",
                                                                         errors.text if errors else "")}

    def Visible(self, path):
        """The file and the project headers it includes, nearest first."""
        seen, order, queue = set(), [], [path]
        while queue:
            p = queue.pop(0)
            if p in seen or p not in self.sources:
                continue
            seen.add(p)
            order.append(p)
            queue += self.sources[p].includes
        return order

    def Lookup(self, path, table, name):
        for p in self.Visible(path):
            values = getattr(self.sources[p], table)
            if name in values:
                return values[name], p
        return None, None


class Value:
    """One argument as far as it is known: a number, a text, or an
    expression over a parameter of the function it stands in."""

    def __init__(self, kind, value=None, line=None, param=None, member=None, offset=0, onwards=False):
        self.kind = kind      # "int", "str", "param", "expr"
        self.value = value
        self.line = line      # where a number from a table stands
        self.param = param
        self.member = member
        self.offset = offset
        self.onwards = onwards


def Resolve(tree, source, function, expr):
    """The values an argument expression can have."""
    expr = expr.strip()
    while expr.startswith("(") and Closing(expr, 0, "(", ")") == len(expr):
        expr = expr[1:-1].strip()
    ternary = SplitTernary(expr)
    if ternary:
        return Resolve(tree, source, function, ternary[0]) + Resolve(tree, source, function, ternary[1])
    if re.fullmatch(r"-?\d+", expr):
        return [Value("int", int(expr))]
    if re.fullmatch(r'"[^"]*"', expr):
        return [Value("str", expr[1:-1])]
    if expr in tree.reasons:
        return [Value("int", tree.reasons[expr])]
    params = function.params if function else []
    modified = function and expr in params and re.search(
        r"\b%s\s*(?:\+\+|--|[-+*/]?=(?!=))|(?:\+\+|--)\s*%s\b" % (re.escape(expr), re.escape(expr)),
        source.text[function.start:function.end])
    if expr in params:
        return [Value("param", param=expr, onwards=bool(modified))]
    m = re.fullmatch(r"(\w+)\s*\+\s*(\d+)", expr)
    if m and m.group(1) in params:
        return [Value("param", param=m.group(1), offset=int(m.group(2)))]
    m = re.fullmatch(r"(\w+)\s*(?:\+\+|--)", expr)
    if m and m.group(1) in params:
        return [Value("param", param=m.group(1), onwards=True)]
    m = re.fullmatch(r"(\w+)\.(\w+)", expr)
    if m and m.group(1) in params:
        return [Value("param", param=m.group(1), member=m.group(2))]
    if m:
        return Member(tree, source, function, m.group(1), m.group(2), expr)
    if re.fullmatch(r"\w+", expr):
        text, _ = tree.Lookup(source.path, "strings", expr)
        if text is not None:
            return [Value("str", text)]
        number, _ = tree.Lookup(source.path, "ints", expr)
        if number is not None:
            return [Value("int", number)]
    m = re.fullmatch(r"(\w+)\s*(?:\[[^\]]*\])+", expr)
    if m:
        values, where = tree.Lookup(source.path, "arrays", m.group(1))
        if values is not None:
            return [Value("int", v, line=(where, line)) for v, line in values]
    if function and re.fullmatch(r"\w+", expr):
        return Local(tree, source, function, expr)
    return [Value("expr", expr)]


def Local(tree, source, function, name):
    """A local number: the literals assigned to it in the function, and the
    literals that functions it is assigned from return."""
    values = []
    body = source.text[function.start:function.end]
    for m in re.finditer(r"\b%s\s*=(?!=)\s*([^;]+);" % re.escape(name), body):
        where = (source.path, source.Line(function.start + m.start()))
        value = m.group(1).strip()
        call = re.fullmatch(r"(\w+)\s*\(\s*\)", value)
        if re.fullmatch(r"-?\d+", value):
            values.append(Value("int", int(value), line=where))
        elif call and Returns(tree, call.group(1)):
            values += Returns(tree, call.group(1))
        else:
            return [Value("expr", name)]
    return values or [Value("expr", name)]


def Returns(tree, name):
    """The literals the functions of that name return, each where it stands."""
    values = []
    for path, other in tree.sources.items():
        for f in other.functions:
            if f.name != name:
                continue
            m = re.fullmatch(r"\{\s*return\s+(-?\d+)\s*;\s*\}", other.text[f.start:f.end])
            if not m:
                return []
            values.append(Value("int", int(m.group(1)), line=(path, other.Line(f.start))))
    return values


def Member(tree, source, function, name, member, expr):
    """A field of a constant aggregate ("CHECKS.tag")."""
    found, where = tree.Lookup(source.path, "aggregates", name)
    if found:
        kind, fields = found
        names, _ = tree.Lookup(where, "structs", kind)
        if names and member in names and names.index(member) < len(fields):
            return Resolve(tree, tree.sources[where], None, fields[names.index(member)])
    return [Value("expr", expr)]


def SplitTernary(expr):
    """(a, b) of "c ? a : b" at the top level, else None."""
    depth, question = 0, None
    for i, c in enumerate(expr):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "?" and depth == 0 and question is None:
            question = i
        elif c == ":" and depth == 0 and question is not None and expr[i - 1] != ":" and expr[i + 1:i + 2] != ":":
            return expr[question + 1:i], expr[i + 1:]
    return None


class Report:
    def __init__(self, reason, tag, number, at, through):
        self.reason, self.tag, self.number = reason, tag, number
        self.at = at              # (path, line) where the number is written
        self.through = through    # the helpers passed, outermost first

    def Code(self):
        """The report's text after "Error #", "?" for what stays unknown."""
        reason = str(self.reason.value) if self.reason.kind == "int" else "?"
        name = re.split(r"[\\/]", self.tag.value)[-1][:2].rjust(2) if self.tag.kind == "str" else "??"
        number = str(self.number.value) if self.number.kind == "int" else "?"
        return reason + name + number


def Expand(tree, source, position, values, through, depth, reports):
    """Follows the parameters among values up to the callers of the
    function they belong to; records the report once all are known or can
    be followed no further."""
    function = source.Enclosing(position)
    callers = []
    if any(v.kind == "param" for v in values) and depth < DEPTH and function is not None:
        # A file's own helpers are called from the file; a module's
        # functions (Module_Function) and members of a class from anywhere.
        shared = function.member or re.match(r"^[A-Z]\w*_\w+$", function.name)
        for path, other in tree.sources.items():
            if path != source.path and not (shared and function.name in other.text):
                continue
            for call, args in other.Calls(function.name, function.member):
                if function.required <= len(args) <= len(function.params):
                    callers.append((other, call, args))
    if not callers:
        reason, tag, number = values
        reports.append(Report(reason, tag, number, number.line or (source.path, source.Line(position)), through))
        return
    for other, call, args in callers:
        caller = other.Enclosing(call)
        alternatives = []
        for v in values:
            if v.kind != "param":
                alternatives.append([v])
                continue
            arg = args[function.params.index(v.param)] if v.param in function.params else None
            if arg is None:
                alternatives.append([Value("expr", v.param)])
                continue
            if v.member:
                arg = "%s.%s" % (arg.strip(), v.member)
            resolved = Resolve(tree, other, caller, arg)
            for r in resolved:
                if r.line is None and r.kind != "param":
                    r.line = (other.path, other.Line(call))
                r.offset += v.offset
                r.onwards = r.onwards or v.onwards
                if r.kind == "int":
                    r.value += v.offset
            alternatives.append(resolved)
        for combination in Product(alternatives):
            Expand(tree, other, call, combination, [function.name] + through, depth + 1, reports)


def Product(lists):
    if not lists:
        yield []
        return
    for head in lists[0]:
        for rest in Product(lists[1:]):
            yield [head] + rest


def Reports(src):
    tree = Tree(src)
    reports = []
    for path, source in tree.sources.items():
        for position, args in source.Calls(REPORTER):
            if len(args) != 3:
                continue
            function = source.Enclosing(position)
            values = [Resolve(tree, source, function, a) for a in args]
            for v in values[2]:
                if v.line is None and v.kind != "param":
                    v.line = (path, source.Line(position))
            for combination in Product(values):
                Expand(tree, source, position, combination, [], 0, reports)
    return reports


def Text(value):
    if value.kind == "int":
        return "%d%s" % (value.value, " and up" if value.onwards else "")
    if value.kind == "str":
        return value.value
    return "`%s`" % value.value if value.kind == "expr" else "`%s`" % value.param


def Order(report):
    tag = report.tag.value if report.tag.kind == "str" else ""
    name = re.split(r"[\\/]", tag)[-1][:2]
    number = report.number.value if report.number.kind == "int" else -1
    return (name, number, tag, report.at)


def Table(src, problems=None):
    """The rows, one per report and place, sorted by the report's letters and
    number. A report whose tag the code does not give as a text is a problem."""
    rows = ["| report | tag | number | raised at | through |", "|---|---|---|---|---|"]
    seen = set()
    for report in sorted(Reports(src), key=Order):
        if report.tag.kind != "str" and problems is not None:
            problems.append("src/%s:%d: the source tag of this fatal report is not a text the code gives (%s)" %
                            (report.at[0], report.at[1], Text(report.tag)))
        path, line = report.at
        key = (report.Code(), Text(report.tag), Text(report.number), report.at)
        if key in seen:
            continue
        seen.add(key)
        rows.append("| #%s | %s | %s | [%s:%d](../%s#L%d) | %s |" % (
            key[0], key[1], key[2], path, line, path, line, " < ".join(report.through)))
    return "\n".join(rows) + "\n"


def DefaultHead():
    return "# src/error\n\n"


def Map(src, problems):
    """The path of the table's README and its wanted text."""
    path = os.path.join(src, "error", "README.md")
    head = DefaultHead()
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if MARKER in text:
            head = text.split(MARKER)[0]
    return path, head + MARKER + "\n\n" + Table(src, problems)


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    sys.stdout.write(Table(src))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
