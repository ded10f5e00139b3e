#!/usr/bin/python3
"""Writes nametables.txt: for the built-in name tables, names with operands
and the value the operator column must give, computed here independently:
numbers by the system's double rule (IEEE doubles, half away from zero at the
sixth decimal), texts with Python's str and bytes, SHA-1 with hashlib and
the calendar with datetime and zoneinfo. Rows that depend on ICU, Qt locales
or the process locale are checked by the test against the natives directly.
Line: signature, name, operands..., value (tab-separated). Values: s:<hex>
text, n:<raw millionths> number, u:<n> natural, b:0/1 bool, - no value.
Run it from this folder to regenerate."""
import hashlib
import math
from datetime import date, datetime, time, timedelta, timezone
from zoneinfo import ZoneInfo

ONE = 1000000
LIMIT = 10**18 - 1
INVALID = -10**18
MAXSTRING = 32768


def from_double(d):
    if not math.isfinite(d) or d < -1e18 or d > 1e18:
        return INVALID
    d = d + 0.5 if d >= 0 else d - 0.5
    r = int(d)
    return r if -LIMIT <= r <= LIMIT else INVALID


def checked(r):
    return r if -LIMIT <= r <= LIMIT else INVALID


def n_add(a, b): return checked(a + b)
def n_sub(a, b): return checked(a - b)
def n_mult(a, b): return from_double((float(b) / 1e6) * float(a))
def n_div(a, b): return INVALID if b == 0 else from_double(float(a) / (float(b) / 1e6))


def n_round(a, d):
    k = int(d / ONE) if d >= 0 else -int(-d // ONE) if (-d) % ONE == 0 else -int(-d // ONE)
    k = math.trunc(d / ONE)
    if k >= 6:
        return a
    if k < -12:
        return 0
    mag = abs(a)
    unit = 10 ** (6 - k)          # raw size of the last kept decimal
    q, r = divmod(mag, unit)
    if 2 * r >= unit:
        q += 1
    t = q * unit
    return -t if a < 0 else t


def n_pow(a, e):
    whole = e % ONE == 0
    if not (a > 0 or (a < 0 and whole) or (a == 0 and e > 0)):
        return INVALID
    try:
        return from_double(math.pow(a / 1e6, e / 1e6) * 1e6)
    except OverflowError:
        return INVALID


def n_fraction(a): return a % ONE
def n_floor(a): return a - n_fraction(a)
def n_ceil(a): return a if a % ONE == 0 else checked(a - n_fraction(a) + ONE)
def n_neg(a): return -a
def n_sqrt(a): return INVALID if a < 0 else from_double(math.sqrt(a / 1e6) * 1e6)
def n_log10(a): return INVALID if a <= 0 else from_double(math.log10(a / 1e6) * 1e6)


def n_represent(a):
    sign = "-" if a < 0 else ""
    m = abs(a)
    text = sign + str(m // ONE)
    f = m % ONE
    if f:
        text += "." + ("%06d" % f).rstrip("0")
    return text.encode()


def n_tonatural(a):
    t = int(a / ONE) if a >= 0 else -((-a) // ONE)
    return t if 1 <= t <= 4294967295 else 0


U32 = 4294967295


def u_add(a, b): return 0 if a + b > U32 else a + b
def u_sub(a, b): return 0 if b >= a else a - b
def u_div(a, b): return 0 if b == 0 else a // b
def u_mod(a, b): return 0 if b == 0 else a % b
def u_mult(a, b): return 0 if a * b > U32 else a * b
def u_pred(a): return (a - 1) % 2**32
def u_succ(a): return (a + 1) % 2**32


def noon(day):
    return datetime.fromtimestamp((day * 86400 + 43200) % 2**32, timezone.utc).date()


def day_number(d):
    return (d - date(1970, 1, 1)).days


def time_to_year(day): return noon(day).year
def time_to_month(day): return noon(day).month


def time_to_week(day):
    d = noon(day)
    yday = d.timetuple().tm_yday - 1
    weekday = (d.weekday() + 1) % 7
    return (yday + 6 - weekday) // 7 + 1


def time_from_month(year, month):
    if year < 1900:
        return 0
    y = year + (month - 1) // 12
    m = (month - 1) % 12 + 1
    return max(0, day_number(date(y, m, 1)))


def time_from_week(year, week):
    if year < 1900:
        return 0
    jan1 = date(year, 1, 1)
    weekday = (jan1.weekday() + 1) % 7
    return max(0, day_number(jan1) + 7 * week - 6 - weekday - 1)


ZONES = {b"-2": timezone(timedelta(hours=2)), b"-1,M3.5.0,M10.5.0/3": ZoneInfo("Europe/Berlin"),
         b"": timezone.utc}


def strip_day(zone, t):
    local = datetime.fromtimestamp(t, ZONES[zone])
    return day_number(local.date())


def strip_time(zone, t):
    local = datetime.fromtimestamp(t, ZONES[zone])
    return local.hour * 3600 + local.minute * 60 + local.second


def time_from_day(zone, day):
    local_day = datetime.fromtimestamp(day * 86400 + 43200, ZONES[zone]).date()
    return int(datetime.combine(local_day, time(), ZONES[zone]).timestamp())


# Texts as bytes; characters are UTF-8 sequences.
def chars(b): return b.decode("utf-8")
def charpos(b, bytepos):  # 1-based char position of 0-based byte index
    return len(b[:bytepos].decode("utf-8", "ignore")) + 1


def s_pos(p, t):
    i = t.find(p)
    return 0 if i < 0 else charpos(t, i)


def s_bytepos(p, t):
    i = t.find(p)
    return 0 if i < 0 else i + 1


def s_rpos(p, t):
    if len(p) > len(t):
        return 0
    if not p:
        return len(chars(t))
    i = t.rfind(p)
    return 0 if i < 0 else charpos(t, i)


def s_findof(t, s):
    if not t or not s:
        return 0
    for i, c in enumerate(t):
        if c in s:
            return charpos(t, i)
    return 0


def s_findnotof(t, s):
    if not t:
        return 0
    for i, c in enumerate(t):
        if c not in s:
            return charpos(t, i)
    return 0


def s_rfindof(t, s, want=True):
    if not t or not s:
        return 0
    cs = chars(t)
    for k in range(len(cs) - 1, -1, -1):
        if (cs[k].encode() in s) == want:
            return k + 1
    return 0


def s_countpos(p, t):
    return 0 if not p or not t else t.count(p)


def split_words(text, delims):
    symbols = b""
    if b"\0" in delims:
        delims, symbols = delims.split(b"\0", 1)
    words, cur = [], b""
    i = 0
    while i < len(text):
        c = text[i:i + 1]
        if c in delims and delims:
            if cur:
                words.append(cur)
            cur = b""
            i += 1
        elif symbols and c in symbols:
            if cur:
                words.append(cur)
            j = i
            while j < len(text) and text[j:j + 1] in symbols:
                j += 1
            words.append(text[i:j])
            cur = b""
            i = j
        else:
            cur += c
            i += 1
    if cur:
        words.append(cur)
    return words


def s_wordcount(t, d):
    if not t:
        return 0
    if not d.split(b"\0", 1)[0]:
        return 1
    return len(split_words(t, d))


def s_wordsat(t, d, p, n):
    if p == 0 or n == 0:
        return None
    w = split_words(t, d) if d.split(b"\0", 1)[0] else ([t] if t else [])
    return b" ".join(w[p - 1:p - 1 + n])


def s_wordat(both, n):
    if n == 0 or b"\0" not in both:
        return None
    t, d = both.split(b"\0", 1)
    w = split_words(t, d)
    return w[n - 1] if n <= len(w) else b""  # beyond the last word: the empty text


def s_code(s, p): return 0 if p == 0 or p > len(s) else s[p - 1]


def s_linepos(s, n):
    if n == 0:
        return 0
    idx = [i for i, c in enumerate(s) if c == 10]
    return idx[n - 1] + 1 if n <= len(idx) else 0


def s_slicebytepos(p, t, pos, length):
    if pos == 0 or pos > len(t):
        return 0
    sl = t[pos - 1:pos - 1 + length]
    if not p:
        return 1
    i = sl.find(p)
    return 0 if i < 0 else i + 1


def s_slicebytepos2(both, packed):
    start, length = packed >> 16, packed & 0xFFFF
    if length == 0 or not both:
        return 0
    p, t = both.split(b"\0", 1)
    return s_slicebytepos(p, t, start + 1, length)


def s_at(s, p):
    cs = chars(s)
    return None if p == 0 or p > len(cs) else cs[p - 1].encode()


def s_left(s, n): return chars(s)[:n].encode()
def s_right(s, n): cs = chars(s); return s if n >= len(cs) else cs[len(cs) - n:].encode()
def s_byteleft(s, n): return s[:n]
def s_byteright(s, n): return s if n >= len(s) else s[len(s) - n:]


def s_repeat(s, n):
    r = s * n
    return None if len(r) > MAXSTRING else r


def s_byteslice(s, p, n):
    if p == 0 or p > len(s):
        return b""
    return s[p - 1:p - 1 + n]


def s_byteslice2(s, packed):
    start, length = packed >> 16, packed & 0xFFFF
    if length == 0:
        return b""
    return s_byteslice(s, start + 1, length)


def s_trim(s):
    t = s
    while True:
        if t.startswith(b" "):
            t = t[1:]
        elif t.startswith(b"\xc2\xa0"):
            t = t[2:]
        else:
            break
    while True:
        if t.endswith(b" "):
            t = t[:-1]
        elif t.endswith(b"\xc2\xa0"):
            t = t[:-2]
        else:
            break
    return t


def s_concat(a, b):
    r = a + b
    return None if len(r) > MAXSTRING else r


def s_hash(s): return b"" if len(s) > MAXSTRING else hashlib.sha1(s).digest()
def s_listsep(w): return b";" if w.startswith(b"c") else b","
def s_ascii(n): return bytes([n]) if 1 <= n <= 255 else None


lines = []


def enc(kind, v):
    if v is None:
        return "-"
    if kind == "S":
        return "s:" + v.hex()
    if kind == "N":
        return "-" if v == INVALID else "n:%d" % v
    if kind == "U":
        return "-" if v == 0 else "u:%d" % v
    return "b:%d" % (1 if v else 0)


def add(sig, name, ops, value):
    operands = [enc(k, o) for k, o in zip(sig[1:], ops)]
    if "-" in operands:  # an operand without a value: the native is not called
        value = None
    cols = [sig, name] + operands + [enc(sig[0], value)]
    lines.append("\t".join(cols))


def table(sig, rows, default, operands, extra_names=("", "Nope")):
    for name, f in rows:
        for ops in operands:
            add(sig, name, ops, f(*ops))
    for name in extra_names:
        for ops in operands:
            add(sig, name, ops, dict(rows)[default](*ops) if isinstance(default, str) else default(*ops))


N = lambda x: int(round(x * ONE))
nn_ops = [(N(7.25), N(2.5)), (N(-2.345), N(2)), (N(123.4), N(-1)), (N(1), N(3)), (N(1), N(0)), (N(2), N(0.5)),
          (N(-8), N(1) // 3 * 3), (N(1.5), N(0))]
table("NNN", [("Number::Add", n_add), ("Number::Sub", n_sub), ("Number::Div", n_div), ("Number::Mult", n_mult),
              ("Number::Round", n_round), ("Number::Pow", n_pow)], "Number::Add", nn_ops,
      ("", "Nope", "Number::div", "Number::Pow ", "number::Add"))
table("NN", [("Number::Neg", n_neg), ("Number::Floor", n_floor), ("Number::Fraction", n_fraction),
             ("Number::Sqrt", n_sqrt), ("Number::Log10", n_log10), ("Number::Ceil", n_ceil)], "Number::Neg",
      [(N(-1.25),), (N(2.25),), (N(0),), (N(1000),), (N(-3),)])
table("BBB", [("Bool_Or", lambda a, b: a or b), ("Bool_And", lambda a, b: a and b)], "Bool_Or",
      [(False, False), (True, False), (True, True)])
table("UUU", [("Natural_Add", u_add), ("Natural_Sub", u_sub), ("Natural_Div", u_div), ("Natural_Mod", u_mod),
              ("Natural_Multiply", u_mult), ("Alarm::TimeFromMonth", time_from_month),
              ("Alarm::TimeFromWeek", time_from_week)], "Natural_Sub",
      [(2001, 5), (2024, 13), (2026, 1), (1999, 52), (1970, 1), (7, 5)])
table("UUU", [("Natural_Add", u_add), ("Natural_Sub", u_sub), ("Natural_Div", u_div), ("Natural_Mod", u_mod),
              ("Natural_Multiply", u_mult)], "Natural_Sub",
      [(4294967295, 1), (65536, 65536), (65535, 65537), (7, 0), (5, 5), (5, 7)], ("", "Natural_add"))
table("UU", [("Natural_Pred", u_pred), ("Natural_Succ", u_succ), ("Alarm::TimeToYear", time_to_year),
             ("Alarm::TimeToMonth", time_to_month), ("Alarm::TimeToWeek", time_to_week)], "Natural_Pred",
      [(1,), (4294967295,), (20000,), (11016,), (19723,)])
texts = [(b"l", b"hello, hello"), (b"", "h\u00e9llo".encode()), (b"aa", b"aaaa"), (b"lo", b"lol"),
         (b"cb", b"abc"), (b"x", b"")]
uss = [("String::Pos", s_pos), ("String::BytePos", s_bytepos), ("String::RPos", s_rpos),
       ("String::FindOf", s_findof), ("String::FindNotOf", s_findnotof), ("String::RFindOf", s_rfindof),
       ("String::RFindNotOf", lambda t, s: s_rfindof(t, s, False)), ("String::CountPos", s_countpos),
       ("String::WordCount", s_wordcount)]
table("USS", uss, "String::Pos", texts + [(b"a, b,,c", b" ,"), (b"one two", b"")])
# Symbol bytes after a NUL in the delimiters are for the word counts alone.
table("USS", [("String::WordCount", s_wordcount)], "String::WordCount", [(b"x+y  z", b" \0+"), (b"++a", b" \0+")], ())
berlin = b"-1,M3.5.0,M10.5.0/3"
times = [(b"-2", 1700000000), (berlin, 1720000000), (berlin, 1711846800), (b"", 86399)]
table("USU", [("Alarm::StripDay", strip_day), ("Alarm::StripTime", strip_time)], "Alarm::StripDay", times)
table("USU", [("Alarm::TimeFromDay", time_from_day)], None,
      [(b"-2", 19723), (berlin, 19900), (berlin, 19813), (b"", 1)], ())
table("USU", [("String::Code", s_code), ("String::LinePos", s_linepos),
              ("String::SliceBytePos2", s_slicebytepos2)], "String::Code",
      [(b"b\0a\nb\nc", 2), (b"b\0a\nb\nc", 4), (b"l\0hello", (1 << 16) | 3), (b"l\0hello", (3 << 16) | 0),
       (b"b\0a\nb\nc", (1 << 16) | 2)], ())
ssu = [("String::At", s_at), ("String::ByteRight", s_byteright), ("String::Right", s_right),
       ("String::ByteLeft", s_byteleft), ("String::Left", s_left), ("String::Repeat", s_repeat),
       ("String::WordAt", s_wordat), ("String::ByteSlice2", s_byteslice2)]
table("SSU", ssu, "String::At",
      [("h\u00e9llo w\0 ".encode(), 2), ("h\u00e9llo".encode(), 0), ("h\u00e9llo".encode(), 9),
       (b"ab cd\0 ", (1 << 16) | 3), (b"x" * 200, 200)])
table("SS", [("String::Trim", s_trim), ("Crypting::PasswordHash", s_hash), ("Locales_ListSeparator", s_listsep)],
      "String::Trim", [(b"  cs \xc2\xa0",), (b"abc",), (b"",), (b"de",), (b"\xc2\xa0 ",)])
table("SSS", [("String::Concat", s_concat)], "String::Concat",
      [(b"ab", b"cd"), (b"", b""), (b"x" * 20000, b"y" * 12768), (b"x" * 20000, b"y" * 12769)])
table("US", [("String::Length", lambda s: len(chars(s))), ("String::Size", len)], "String::Size",
      [("h\u00e9llo".encode(),), (b"",), (b"abc",)])

any_names = ("", "Nope", "String::Pos")
for ops in [(b"hello", b"ell"), (b"hello", b""), (b"", b"x")]:
    for name in any_names:
        add("BSS", name, ops, ops[1] in ops[0])
for ops in [(N(2), N(2)), (N(-1), N(2)), (N(3), N(2))]:
    for name in any_names:
        add("BNN", name, ops, ops[0] < ops[1])
for name in any_names:
    add("BB", name, (True,), False)
    add("BB", name, (False,), True)
    add("SSN", name, (b"x", N(1)), b"DUMMY")
    for v in (1, 4294967295):
        add("NU", name, (v,), v * ONE)
    for v in (N(1.5), N(-0.25), N(3), N(-0.5), 0):
        add("SN", name, (v,), n_represent(v))
    for v in (N(3.7), N(0.5), N(-3.7), 4294967296 * ONE, 4294967295 * ONE):
        add("UN", name, (v,), n_tonatural(v))
    for v in (65, 255, 256):
        add("SU", name, (v,), s_ascii(v))
    for ops in [(b"hello", 2, 3), (b"hello", 0, 3), (b"hello", 6, 1), (b"hello", 4, 9)]:
        add("SSUU", name, ops, s_byteslice(*ops))
    for ops in [(b"l", b"hello", 2, 3), (b"", b"hello", 2, 3), (b"h", b"hello", 2, 9), (b"l", b"hello", 9, 2)]:
        add("USSUU", name, ops, s_slicebytepos(*ops))
    for ops in [(b"a b  c d", b" ", 2, 2), (b"x+y z", b" \0+", 2, 5), (b"a b", b" ", 5, 1), (b"a b", b" ", 0, 1)]:
        add("SSSUU", name, ops, s_wordsat(*ops))

print("# Generated by nametables.py: signature, name, operands, value (tab-separated).")
print("\n".join(lines))
