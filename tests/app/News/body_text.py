#!/usr/bin/env python3
"""Prints {newsId: text} as JSON for every rich article (newsType 0) of the
demo-service reply files given: the text a rich news body shows, read with
lxml's HTML parser. Each p element (//p) starts a line; text nodes give
their text, br a line break, an image a break after it, a video with an id
a break after its cover; links give their first text; script and style give
nothing."""
import json
import sys

import lxml.html
from lxml import etree


def first_text(element):
    if element.text:
        return element.text
    for child in element:
        if child.tail:
            return child.tail
    return ""


def walk(element):
    tag = element.tag if isinstance(element.tag, str) else None
    if tag is None:
        return ""
    if tag == "iframe":
        return "\n" if element.get("data-vid") else ""
    if tag == "img":
        return "\n"
    if tag == "a":
        return first_text(element)
    if tag == "br":
        return "\n"
    if tag in ("script", "style"):
        return ""
    out = element.text or ""
    for child in element:
        out += walk(child)
        out += child.tail or ""
    return out


def body_text(html):
    if not html:
        return ""
    parser = lxml.html.HTMLParser(encoding="utf-8", recover=True)
    try:
        root = lxml.html.document_fromstring(html.encode("utf-8"), parser=parser)
    except etree.ParserError:
        return ""
    return "".join("\n" + walk(p) for p in root.xpath("//p"))


def articles(data):
    if isinstance(data, dict):
        for key in ("entries", "data"):
            if isinstance(data.get(key), list):
                return data[key]
        return [data]
    return data if isinstance(data, list) else []


texts = {}
for name in sys.argv[1:]:
    reply = json.load(open(name, encoding="utf-8"))
    for article in articles(reply.get("data")):
        if article.get("newsType") == 0 and article.get("content"):
            texts[str(article["id"])] = body_text(article["content"])
print(json.dumps(texts, ensure_ascii=False))
