#!/usr/bin/env python3
"""Reads lines "year month" and prints each month's week rows as Python's
calendar lays them out with Sunday first: days of the row separated by ",",
0 for a day of a neighbouring month, rows separated by " "."""
import calendar
import sys

calendar.setfirstweekday(calendar.SUNDAY)
for line in sys.stdin:
    year, month = map(int, line.split())
    rows = calendar.monthcalendar(year, month)
    print(" ".join(",".join(str(day) for day in row) for row in rows))
