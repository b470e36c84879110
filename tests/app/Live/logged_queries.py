#!/usr/bin/env python3
"""Prints [path, {parameter: value}] as JSON for every line of a demo-service
request log, the query read by urllib.parse.parse_qs; a request with a
logged form body gets its fields, read the same way, as a third item."""
import json
import sys
import urllib.parse

for line in open(sys.argv[1], encoding="utf-8"):
    request = json.loads(line)
    query = urllib.parse.parse_qs(request["query"], keep_blank_values=True)
    line = [request["path"], {k: v[0] for k, v in query.items()}]
    if "body" in request:
        form = urllib.parse.parse_qs(request["body"], keep_blank_values=True)
        line.append({k: v[0] for k, v in form.items()})
    print(json.dumps(line, ensure_ascii=False))
