#!/usr/bin/env python3
"""Reads lines "zone now timestamp" and prints, per line, what the date
helpers must give, computed with Python's datetime:
call date | group heading | group time | month-day-weekday | weekday in GMT."""
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

WEEKDAYS = ["星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"]

for line in sys.stdin:
    zone_name, now_text, stamp_text = line.split()
    zone = ZoneInfo(zone_name)
    now = datetime.fromtimestamp(int(now_text), zone)
    when = datetime.fromtimestamp(int(stamp_text), zone)
    days = (now.date() - when.date()).days
    gmt_now = datetime.fromtimestamp(int(now_text), timezone.utc)
    gmt_when = datetime.fromtimestamp(int(stamp_text), timezone.utc)
    if days == 1:
        call = "昨天 " + when.strftime("%p %I:%M")
    elif days == 0:
        call = when.strftime(" %p %I:%M")
    elif 2 <= days <= 6:
        call = when.strftime("%a %p %H:%M")
    elif days >= 365:
        call = when.strftime("%Y-%m-%d %p %H:%M")
    else:
        call = when.strftime("%b %d %p %H:%M")
    if days in (0, 1):
        group = ("今天" if days == 0 else "昨天", when.strftime(" %p %I:%M"))
    elif 2 <= days <= 6 and gmt_when.isoweekday() < gmt_now.isoweekday():
        group = (when.strftime("%a"), when.strftime("%a %p %H:%M"))
    else:
        group = (when.strftime("%Y-%m-%d "), when.strftime("%Y-%m-%d %p %H:%M"))
    weekday = WEEKDAYS[when.weekday()]
    if when.date() == now.date():
        month_day = "今天 " + weekday
    else:
        month_day = f"{when.month}月{when.day}日 {weekday}"
    print("|".join([call, group[0], group[1], month_day, gmt_when.strftime("%a")]))
