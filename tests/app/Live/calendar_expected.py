#!/usr/bin/env python3
"""Reads lines "year month" and prints, per month, what the calendar helpers
must give, computed with Python's calendar and datetime:
days | weekday of the 1st (1 Sunday) | week rows | last day | 31st plus one
month (clamped) | the 15th plus 20 days | short weekday of the 15th."""
import calendar
import sys
from datetime import date, timedelta

SHORT = ["周一", "周二", "周三", "周四", "周五", "周六", "周日"]

for line in sys.stdin:
    year, month = map(int, line.split())
    days = calendar.monthrange(year, month)[1]
    first = date(year, month, 1)
    weekday = (first.weekday() + 1) % 7 + 1
    rows = len(calendar.Calendar(firstweekday=6).monthdayscalendar(year, month))
    last = date(year, month, days)
    nyear, nmonth = (year + 1, 1) if month == 12 else (year, month + 1)
    clamped = date(nyear, nmonth, min(days, calendar.monthrange(nyear, nmonth)[1]))
    later = date(year, month, 15) + timedelta(days=20)
    print(days, weekday, rows, last.strftime("%Y%m%d"), clamped.strftime("%Y%m%d"),
          later.strftime("%Y%m%d"), SHORT[date(year, month, 15).weekday()])
