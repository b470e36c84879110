#!/usr/bin/env python3
"""Makes the demo service's CDN media: real MPEG-TS segments cut by ffmpeg from
its test sources (testsrc or testsrc2 video, a sine tone; H.264 + AAC), the
recorded video's engine playlist and checksum XML, and media.json, the index
the demo service reads.

  make_media.py OUT_DIR [--vod-segment FILE]...

OUT_DIR/
  vod/seg0.ts .. seg9.ts   the recorded video: 10 segments of 2 s, 320x240;
                           with --vod-segment, copies of the files given, in
                           order, each lasting what ffprobe reads of its video
  vod/video.m3u8           its engine playlist (TN pieces, 16-bit fold checksums)
  vod/video.xml            CRC-32 of each piece of the segments joined in order
  live/seg0.ts .. seg7.ts  the live stream's material: 8 segments of 2 s that
                           the service cycles through as the clock moves on
  media.json               segment files, durations, sizes, live piece checksums

Checksums come from make_fixtures.py, apart from the engine's code, so tests
compare two independent implementations.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fixtures  # noqa: E402

WIDTH, HEIGHT = 320, 240
SEGMENT_SECONDS = 2
VOD = {"name": "demo", "program": "demo-video", "source": "testsrc", "tone": 440, "count": 10}
LIVE = {"name": "demo-live", "program": "demo-live", "source": "testsrc2", "tone": 880, "count": 8}


def cut_segments(folder, stream):
    """Encodes count × 2 s and lets ffmpeg's HLS muxer cut it at the key frames
    (one every 2 s); returns the segment names and their durations in ms."""
    os.makedirs(folder, exist_ok=True)
    seconds = stream["count"] * SEGMENT_SECONDS
    command = [
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "lavfi", "-i", "%s=size=%dx%d:rate=25" % (stream["source"], WIDTH, HEIGHT),
        "-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=44100" % stream["tone"],
        "-t", str(seconds), "-map", "0:v", "-map", "1:a",
        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-b:v", "300k",
        "-g", str(25 * SEGMENT_SECONDS), "-keyint_min", str(25 * SEGMENT_SECONDS), "-sc_threshold", "0",
        "-c:a", "aac", "-b:a", "64k", "-ac", "2",
        "-f", "hls", "-hls_time", str(SEGMENT_SECONDS), "-hls_list_size", "0",
        "-hls_segment_filename", os.path.join(folder, "seg%d.ts"),
        os.path.join(folder, "ffmpeg.m3u8"),
    ]
    subprocess.run(command, check=True)
    with open(os.path.join(folder, "ffmpeg.m3u8")) as f:
        listing = f.read()
    os.remove(os.path.join(folder, "ffmpeg.m3u8"))
    durations = [round(float(v) * 1000) for v in re.findall(r"#EXTINF:([0-9.]+),", listing)]
    names = re.findall(r"^(seg\d+\.ts)$", listing, re.M)
    if len(names) != stream["count"] or len(durations) != stream["count"]:
        raise SystemExit("ffmpeg cut %d segments, expected %d" % (len(names), stream["count"]))
    return names, durations


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def probe_duration_ms(path):
    """The video stream's duration, as ffmpeg's HLS muxer counts a segment;
    the container's when the stream has none."""
    command = ["ffprobe", "-v", "error", "-select_streams", "v:0",
               "-show_entries", "stream=duration:format=duration", "-of", "json", path]
    probe = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    for value in [s.get("duration") for s in probe.get("streams", [])] + [probe.get("format", {}).get("duration")]:
        try:
            return round(float(value) * 1000)
        except (TypeError, ValueError):
            continue
    raise SystemExit("ffprobe finds no duration in %s" % path)


def copy_segments(folder, files):
    """Takes the given segments as they are; returns their names and their
    durations in ms."""
    os.makedirs(folder, exist_ok=True)
    names = ["seg%d.ts" % i for i in range(len(files))]
    for name, source in zip(names, files):
        shutil.copyfile(source, os.path.join(folder, name))
    return names, [probe_duration_ms(os.path.join(folder, name)) for name in names]


def make_vod(out, segment_files):
    folder = os.path.join(out, "vod")
    if segment_files:
        names, durations = copy_segments(folder, segment_files)
    else:
        names, durations = cut_segments(folder, VOD)
    datas = [read_bytes(os.path.join(folder, name)) for name in names]
    write_lines(os.path.join(folder, "video.m3u8"),
                make_fixtures.vod_playlist_lines(names, datas, durations, VOD["program"], WIDTH, HEIGHT))
    write_lines(os.path.join(folder, "video.xml"), make_fixtures.checksum_xml_lines(b"".join(datas)))
    return {
        "name": VOD["name"], "programId": VOD["program"], "playlist": "vod/video.m3u8",
        "checksums": "vod/video.xml",
        "segments": [{"file": "vod/" + n, "durationMs": d, "size": len(data)}
                     for n, d, data in zip(names, durations, datas)],
    }


def make_live(out):
    folder = os.path.join(out, "live")
    names, durations = cut_segments(folder, LIVE)
    # Live ids come from the clock divided by one fixed duration, so every
    # segment of the cycle must last exactly that long.
    if any(d != SEGMENT_SECONDS * 1000 for d in durations):
        raise SystemExit("live segments must last %d s each, got %s ms" % (SEGMENT_SECONDS, durations))
    segments = []
    for name, duration in zip(names, durations):
        data = read_bytes(os.path.join(folder, name))
        pieces = [[len(p), make_fixtures.fold_checksum(p)] for p in make_fixtures.pieces_of(data)]
        segments.append({"file": "live/" + name, "durationMs": duration, "size": len(data), "pieces": pieces})
    return {"name": LIVE["name"], "programId": LIVE["program"], "segments": segments}


def parse_arguments():
    parser = argparse.ArgumentParser(description="Makes the demo service's CDN media.")
    parser.add_argument("out_dir", metavar="OUT_DIR")
    parser.add_argument("--vod-segment", metavar="FILE", action="append", default=[],
                        help="an MPEG-TS segment for the recorded video in place of the made ones; repeat in order")
    arguments = parser.parse_args()
    for name in arguments.vod_segment:
        if not os.path.isfile(name):
            parser.error("no segment file %s" % name)
    return arguments


def main():
    arguments = parse_arguments()
    out = os.path.abspath(arguments.out_dir)
    segment_files = arguments.vod_segment
    started = time.monotonic()
    # Build beside the target and swap in whole, so a failed run leaves no
    # half-made folder behind and a reader never sees one.
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".media-", dir=parent)
    try:
        manifest = {"pieceSize": make_fixtures.PIECE_SIZE, "width": WIDTH, "height": HEIGHT,
                    "vod": make_vod(work, segment_files), "live": make_live(work)}
        with open(os.path.join(work, "media.json"), "w") as f:
            json.dump(manifest, f, indent=1)
        shutil.rmtree(out, ignore_errors=True)
        os.rename(work, out)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(out) for f in fs)
    print("make_media: %d bytes in %s, made in %.1f s" % (total, out, time.monotonic() - started))


if __name__ == "__main__":
    main()
