#!/usr/bin/python3
"""Writes calendar_cases.txt: calendar results computed with Python's datetime
and zoneinfo, independently of the C library's time functions, for the
calendar tests to compare against. Run it from this folder to regenerate."""
import random
from datetime import date, datetime, time, timedelta, timezone
from zoneinfo import ZoneInfo

EPOCH = date(1970, 1, 1)
U32 = 2 ** 32
rng = random.Random(20240601)
out = []


def noon_date(day):
    # Day d stands for the moment d * 86400 + 43200, taken modulo 2^32.
    moment = (day * 86400 + 43200) % U32
    return datetime.fromtimestamp(moment, timezone.utc).date()


def day_number(d):
    days = (d - EPOCH).days
    return days if 0 <= days < U32 else 0


# Day number -> year, month, week (weeks start on Sunday; week 1 holds 1 January).
days = set(range(0, 800)) | {49709, 49710, 49711, 60000, U32 - 1}
days |= {rng.randrange(0, 49710) for _ in range(3000)}
for year in range(1970, 2107):
    jan1 = day_number(date(year, 1, 1))
    days |= set(range(max(jan1 - 8, 0), jan1 + 15))
for d in sorted(days):
    when = noon_date(d)
    yday = when.timetuple().tm_yday - 1
    weekday = when.isoweekday() % 7
    out.append(f"day\t{d}\t{when.year}\t{when.month}\t{(yday + 6 - weekday) // 7 + 1}")


def days_since_epoch(year, month, day):
    # The Gregorian calendar repeats every 400 years (146,097 days), which
    # carries dates past the year 9999 that datetime stops at.
    cycles = max(0, (year - 9000) // 400 + 1)
    days = (date(year - 400 * cycles, month, 1) - EPOCH).days + 146097 * cycles + day - 1
    return days if 0 <= days < U32 else 0


def first_of_month(year, month):
    if year < 1970:
        return 0
    months = year * 12 + month - 1
    return days_since_epoch(months // 12, months % 12 + 1, 1)


def sunday_of_week(year, week):
    if year < 1970:
        return 0
    weekday = date(year, 1, 1).isoweekday() % 7
    return days_since_epoch(year, 1, 7 * week - weekday - 6)


years = [0, 1, 1899, 1900, 1901, 1969, 1970, 1971, 1999, 2000, 2024, 2037, 2038, 2100, 2105, 2106, 2200, 9998]
years += rng.sample(range(1970, 2300), 40)
for year in years:
    for month in list(range(0, 26)) + [100, 1000]:
        out.append(f"month\t{year}\t{month}\t{first_of_month(year, month)}")
    for week in list(range(0, 56)) + [100, 1000, 100000]:
        out.append(f"week\t{year}\t{week}\t{sunday_of_week(year, week)}")

# Zone texts of the program and the zone that answers for them here. The rule
# texts stand for named zones only from the year their rules began.
zones = [
    ("", timezone.utc, 0),
    ("-2", timezone(timedelta(hours=2)), 0),
    ("+5", timezone(timedelta(hours=-5)), 0),
    ("-5:30", timezone(timedelta(hours=5, minutes=30)), 0),
    ("Europe/Berlin", ZoneInfo("Europe/Berlin"), 0),
    ("America/New_York", ZoneInfo("America/New_York"), 0),
    ("Australia/Sydney", ZoneInfo("Australia/Sydney"), 0),
    ("-1,M3.5.0,M10.5.0/3", ZoneInfo("Europe/Berlin"), datetime(1997, 1, 1, tzinfo=timezone.utc).timestamp()),
    ("+5,M3.2.0,M11.1.0", ZoneInfo("America/New_York"), datetime(2008, 1, 1, tzinfo=timezone.utc).timestamp()),
    ("-10,M10.1.0,M4.1.0/3", ZoneInfo("Australia/Sydney"), datetime(2009, 1, 1, tzinfo=timezone.utc).timestamp()),
]


def transitions(zone, start):
    # Moments around which the offset changes, found hour by hour in a few years.
    found = []
    for year in (2010, 2024, 2025):
        t = int(datetime(year, 1, 1, tzinfo=timezone.utc).timestamp())
        previous = datetime.fromtimestamp(t, zone).utcoffset()
        for hour in range(366 * 24):
            t += 3600
            offset = datetime.fromtimestamp(t, zone).utcoffset()
            if offset != previous:
                found.append(t)
                previous = offset
    return [t for t in found if t >= start]


for text, zone, start in zones:
    times = {int(start) + rng.randrange(0, U32 - int(start)) for _ in range(150)}
    for t in transitions(zone, start):
        times |= {t - 3601, t - 3600, t - 1, t, t + 1, t + 3599, t + 3600}
    for d in (20000, 20177, 20385, 21000):  # local midnights and noons around some days
        for seconds in (0, 1, 43200, 86399):
            local = datetime.combine(date(1970, 1, 1) + timedelta(days=d), time()) + timedelta(seconds=seconds)
            times.add(int(local.replace(tzinfo=zone).timestamp()))
    for t in sorted(t for t in times if start <= t < U32):
        local = datetime.fromtimestamp(t, zone)
        stripday = day_number(local.date())
        striptime = local.hour * 3600 + local.minute * 60 + local.second
        out.append(f"local\t{text}\t{t}\t{stripday}\t{striptime}")
    for d in sorted({rng.randrange(int(start) // 86400, 49710) for _ in range(150)} | {20000, 20177, 20385}):
        if (d * 86400 + 43200) >= U32:
            continue
        local_day = datetime.fromtimestamp(d * 86400 + 43200, zone).date()
        midnight = int(datetime.combine(local_day, time(), zone).timestamp())
        out.append(f"midnight\t{text}\t{d}\t{midnight if 0 <= midnight < U32 else 0}")

with open("calendar_cases.txt", "w") as f:
    f.write("# Generated by calendar_cases.py: kind, operands, results (tab-separated).\n")
    f.write("\n".join(out) + "\n")
