#!/usr/bin/env python3
"""Prints [path, {parameter: value}, {form field: value}] as JSON for every
line of a demo-service request log, the query and the logged form body read
by urllib.parse.parse_qs."""
import json
import sys
import urllib.parse

for line in open(sys.argv[1], encoding="utf-8"):
    request = json.loads(line)
    query = urllib.parse.parse_qs(request["query"], keep_blank_values=True)
    form = urllib.parse.parse_qs(request.get("body", ""), keep_blank_values=True)
    print(json.dumps([request["path"], {k: v[0] for k, v in query.items()}, {k: v[0] for k, v in form.items()}],
                     ensure_ascii=False))
