"""Writes a store as the application kept it before album images were rows:
model version 1, each album's images an array of dictionaries (JSON text)
in the News row. Usage: make_old_store.py STORE.sqlite"""
import json
import sqlite3
import sys

store = sqlite3.connect(sys.argv[1])
store.executescript("""
CREATE TABLE Z_METADATA (key TEXT PRIMARY KEY, value);
INSERT INTO Z_METADATA VALUES ('modelVersion', 1);
CREATE TABLE News (Z_PK INTEGER PRIMARY KEY, newsId INTEGER, name TEXT, createTime TEXT, menuId TEXT,
                   imagesCount INTEGER, isCollected INTEGER, collectType INTEGER, imageUrl TEXT, images TEXT);
""")
rows = [
    # An album whose images came in the order C, A, B; B's caption is null
    # and one more image has no id.
    (1, 8001, "图集 1", "20160215100000", "isAlbumList", 4, 1, 1, json.dumps({"400_300_1": "http://127.0.0.1:9/1.jpg"}),
     json.dumps([{"id": 3, "image": "http://127.0.0.1:9/c.jpg", "desc": "丙", "order": 1},
                 {"id": 1, "image": "http://127.0.0.1:9/a.jpg", "desc": "甲", "order": 2},
                 {"id": 2, "image": "http://127.0.0.1:9/b.jpg", "desc": None, "order": 3},
                 {"image": "http://127.0.0.1:9/d.jpg", "name": "无号"}], ensure_ascii=False)),
    (2, 8002, "图集 2", "20160214100000", "isAlbumList", 0, 0, None, None, "[]"),
    (3, 5001, "一条新闻", "20160213100000", "NewsRecommend", None, 0, None, None, None),
    (4, 8003, "图集 3", "20160212100000", "isAlbumList", 1, 0, None, None,
     json.dumps([{"id": 7, "image": "http://127.0.0.1:9/g.jpg", "desc": "庚", "order": 1}], ensure_ascii=False)),
]
store.executemany("INSERT INTO News VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
store.commit()
store.close()
