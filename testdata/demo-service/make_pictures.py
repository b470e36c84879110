#!/usr/bin/python3
"""Makes the pictures the demo service serves under /pictures/, from the
fixtures that name them, so a picture always matches its match:

  make_pictures.py DATA_DIR OUT_DIR

OUT_DIR/
  teams/<teamId>.png             a crest in the team's colour with its initials
  matches/<id>-960x540.jpg       a poster with the match's teams and title
  matches/<id>-400x225.jpg       the same poster, small, for the hall's rows
  news/<n>.jpg                   pictures of news (n = 1..6), without words
  albums/<n>.jpg                 pictures of albums (n = 1..12), without words
  avatars/<n>.png                round avatars with a letter (n = 1..6)
  nomatch.png                    the logo shown where a day has no match
  pictures.json                  the files made, for tests
"""
import colorsys
import hashlib
import json
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
ACCENT = (0, 207, 209)


def font(size):
    return ImageFont.truetype(FONT, size)


def colour_of(text):
    """A steady, saturated colour picked by the text's hash."""
    hue = hashlib.md5(text.encode("utf-8")).digest()[0] / 255.0
    r, g, b = colorsys.hsv_to_rgb(hue, 0.65, 0.75)
    return (int(r * 255), int(g * 255), int(b * 255))


def initials(name):
    """Two letters of a Latin name's words, or the first two characters."""
    words = name.split()
    if len(words) > 1 and all(w[0].isascii() for w in words):
        return (words[0][0] + words[1][0]).upper()
    return name[:2]


def crest(team_name, size=200):
    picture = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pen = ImageDraw.Draw(picture)
    main = colour_of(team_name)
    m = size * 0.08
    shield = [(m, m), (size - m, m), (size - m, size * 0.55), (size / 2, size - m), (m, size * 0.55)]
    pen.polygon(shield, fill=main, outline=(255, 255, 255), width=max(2, size // 40))
    pen.rectangle((m * 2, m * 2, size - m * 2, size * 0.22), fill=(255, 255, 255, 90))
    pen.text((size / 2, size * 0.47), initials(team_name), font=font(int(size * 0.3)), fill="white", anchor="mm")
    return picture


def poster(episode, size):
    width, height = size
    top, bottom = colour_of(episode.get("cName", "")), (20, 28, 36)
    picture = Image.new("RGB", size)
    pen = ImageDraw.Draw(picture)
    for y in range(height):
        t = y / max(height - 1, 1)
        pen.line((0, y, width, y), fill=tuple(int(top[i] * (1 - t) + bottom[i] * t) for i in range(3)))
    teams = episode.get("competitors") or []
    if len(teams) >= 2:
        side = int(height * 0.42)
        for i, team in enumerate(teams[:2]):
            x = int(width * (0.22 if i == 0 else 0.78)) - side // 2
            picture.paste(crest(team["teamName"], side), (x, int(height * 0.12)), crest(team["teamName"], side))
        pen.text((width / 2, height * 0.33), "VS", font=font(int(height * 0.14)), fill="white", anchor="mm")
        names = teams[0]["teamName"] + "  VS  " + teams[1]["teamName"]
    else:
        names = episode.get("matchName", "")
    pen.text((width / 2, height * 0.70), names, font=font(int(height * 0.10)), fill="white", anchor="mm")
    pen.text((width / 2, height * 0.86), episode.get("showName", ""), font=font(int(height * 0.06)),
             fill=ACCENT, anchor="mm")
    return picture


def headline_picture(kind, n, size=(640, 360)):
    """A picture without words: the cards, the album pane and the browser
    draw their own titles, captions and counts over it."""
    base = colour_of(kind + str(n))
    picture = Image.new("RGB", size, base)
    pen = ImageDraw.Draw(picture)
    width, height = size
    # Rings about the upper right that leave the lower left, where titles go, plain.
    for i in range(6):
        r = width * (0.08 + 0.05 * i)
        pen.ellipse((width * 0.7 - r, height * 0.3 - r, width * 0.7 + r, height * 0.3 + r),
                    outline=(255, 255, 255), width=2)
    return picture


def avatar(n, size=120):
    picture = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pen = ImageDraw.Draw(picture)
    pen.ellipse((0, 0, size - 1, size - 1), fill=colour_of("avatar" + str(n)))
    pen.text((size / 2, size / 2), "ABCDEF"[(n - 1) % 6], font=font(int(size * 0.5)), fill="white", anchor="mm")
    return picture


def no_match_logo(size=240):
    picture = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pen = ImageDraw.Draw(picture)
    pen.ellipse((size * 0.1, size * 0.05, size * 0.9, size * 0.85), outline=(180, 190, 198), width=size // 24)
    pen.line((size * 0.25, size * 0.2, size * 0.75, size * 0.7), fill=(180, 190, 198), width=size // 24)
    pen.text((size / 2, size * 0.93), "暂无比赛", font=font(size // 8), fill=(138, 152, 163), anchor="mm")
    return picture


def main():
    data, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    episodes = json.loads((data / "static" / "episodes.json").read_text(encoding="utf-8"))["episodes"]
    made = []

    def save(picture, name, **options):
        path = out / name
        path.parent.mkdir(parents=True, exist_ok=True)
        picture.save(path, **options)
        made.append(name)

    teams = {}
    for episode in episodes:
        for team in episode.get("competitors") or []:
            teams[team["teamId"]] = team["teamName"]
        big = poster(episode, (960, 540))
        save(big, "matches/%s-960x540.jpg" % episode["id"], quality=85)
        save(big.resize((400, 225), Image.LANCZOS), "matches/%s-400x225.jpg" % episode["id"], quality=85)
    for team_id, name in sorted(teams.items()):
        save(crest(name), "teams/%s.png" % team_id, optimize=True)
    for n in range(1, 7):
        save(headline_picture("news", n), "news/%d.jpg" % n, quality=85)
        save(avatar(n), "avatars/%d.png" % n, optimize=True)
    for n in range(1, 13):
        save(headline_picture("albums", n), "albums/%d.jpg" % n, quality=85)
    save(no_match_logo(), "nomatch.png", optimize=True)
    (out / "pictures.json").write_text(json.dumps({"files": made}, indent=1), encoding="utf-8")
    print("make_pictures: %d pictures in %s" % (len(made), out))


if __name__ == "__main__":
    main()
