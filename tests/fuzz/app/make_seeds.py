#!/usr/bin/env python3
"""Writes the seeds of the application's reply and support room websocket
fuzz targets into seeds/<target>/: the demo service's own fixture replies,
each behind the byte that picks its request in the target, and replies and
server streams built here in the shapes the service gives them.

  tests/fuzz/app/make_seeds.py
"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "..", "testdata", "demo-service")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as source:
        return source.read()


def envelope(data, code=200):
    return json.dumps({"code": code, "timestamp": "1450000000", "data": data}, ensure_ascii=False).encode()


def picked(kind, reply):
    return bytes([kind]) + reply


def server_frame(opcode, payload, final=True):
    """A frame as a server sends it: never masked."""
    head = bytes([(0x80 if final else 0) | opcode])
    if len(payload) < 126:
        head += bytes([len(payload)])
    elif len(payload) < 65536:
        head += bytes([126]) + struct.pack(">H", len(payload))
    else:
        head += bytes([127]) + struct.pack(">Q", len(payload))
    return head + payload


LIKES = json.dumps({"data_type": "TYPE_ROOMLIKESINFOTO", "data": {"camp_likes": {"501": 12, "502": 30},
                                                                  "user": {"uid": "u-7", "nickName": "乙"}}},
                   ensure_ascii=False).encode()
ONLINE = json.dumps({"data_type": "TYPE_ONLINENUMBERTO", "data": {"online_number": 1, "users": [
    {"uid": "u-1", "nickName": "甲"}]}}, ensure_ascii=False).encode()
UPGRADE = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Accept: $ACCEPT\r\n\r\n")

SEEDS = {
    # The kinds: recommend 0, menu news 1, focus 2, followed 3, related 4, detail 5.
    "app_news_replies": {
        "recommends.json": picked(0, fixture("static/recommends.json")),
        "menu-news.json": picked(1, fixture("static/news-9201-page2.json")),
        "related.json": picked(4, fixture("static/news-5001-related.json")),
        "detail.json": picked(5, fixture("static/news-detail-5001.json")),
        "empty.json": picked(3, fixture("static/news-empty.json")),
    },
    # The kinds: album list 0, one album 1.
    "app_album_replies": {
        "album.json": picked(1, fixture("static/album-detail-8001.json")),
        "album-with-video.json": picked(1, fixture("static/album-detail-8006.json")),
        "list.json": picked(0, envelope({"entries": json.loads(fixture("static/albums.json"))["data"]["entries"][:3]})),
    },
    # The requests: topic list 0, topic detail 1, videos 2.
    "app_topic_replies": {
        "topics.json": picked(0, fixture("static/topics-page2.json")),
        "detail.json": picked(1, fixture("static/topic-2101.json")),
        "videos.json": picked(2, fixture("static/topic-2101-videos.json")),
    },
    # The requests: day list 0, episode 1, status 2, ranks 3, line-ups 4,
    # statistics 5, preview 6, live events 7, month counts 8, support 9.
    "app_sports_replies": {
        "ranks.json": picked(3, fixture("static/competitions-5-toplists.json")),
        "squads.json": picked(4, fixture("static/matches-60201-squads.json")),
        "stat.json": picked(5, fixture("static/matches-60201-stat.json")),
        "action.json": picked(7, fixture("static/matches-60201-action.json")),
        "counts.json": picked(8, envelope({"items": {"counts": [0, 2, 0, "3", 1]}})),
        "updown.json": picked(9, fixture("user/updown.json")),
        "episode.json": picked(1, envelope([dict(json.loads(fixture("static/episodes.json"))["episodes"][0],
                                                 matchTime="20151213200000")])),
    },
    # The requests: history 0, posted line 1, phrases 2, user list 3.
    "app_chat_replies": {
        "history.json": picked(0, envelope({"status": 1, "result": {
            "server": {"server": "127.0.0.1:9001", "token": "room-7002-9e4f"},
            "roomInfo": {"roomId": "7002", "startTime": "20151213080000", "endTime": "20151213120000", "islive": "1"},
            "post": {"roomId": "7002", "addtime": "1450000000", "message": "欢迎来到聊天室，文明发言"},
            "list": [{"message": "今天谁能赢？", "addtime": "1450000100", "color": "#FF0000",
                      "user": {"uid": "u-1", "nickName": "甲"}}]}})),
        "posted.json": picked(1, envelope({"result": {"message": "好球", "addtime": "1450000200"}})),
        "refused.json": picked(1, json.dumps({"code": 403, "data": {"errorMessage": "发言太快"}},
                                             ensure_ascii=False).encode()),
        "phrases.json": picked(2, json.dumps({"code": 2000, "data": [{"content": "加油"}, {"content": "好球"}]},
                                             ensure_ascii=False).encode()),
        "users.json": picked(3, fixture("user/users.json")),
    },
    # Frames after a proper upgrade answer, or the whole answer.
    "app_room_websocket": {
        "messages.bin": server_frame(1, LIKES) + server_frame(1, ONLINE) + server_frame(9, b"ping") +
                        server_frame(8, b"\x03\xe8bye"),
        "fragments.bin": server_frame(1, LIKES[:10], final=False) + server_frame(10, b"pong") +
                         server_frame(0, LIKES[10:]) + server_frame(2, bytes(300)),
        "whole-answer.bin": UPGRADE + server_frame(1, ONLINE),
        "refused-upgrade.bin": b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
    },
}

for target, files in SEEDS.items():
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
