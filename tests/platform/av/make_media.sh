#!/usr/bin/env bash
# Makes the player tests' media in the given folder with ffmpeg's test
# sources: 4 s of 320x240 video at 25 frames/s with a 440 Hz tone, as HLS of
# 1 s segments (video.m3u8), the same playlist without its end tag
# (live.m3u8), one TS file (clip.ts), the tone alone (tone.ts), and
# garbage.ts, which is no media at all.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
source=(-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4
        -c:v libx264 -preset ultrafast -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -b:a 64k)
ffmpeg -nostdin -loglevel error -y "${source[@]}" -f hls -hls_time 1 -hls_playlist_type vod \
  -hls_segment_filename seg%d.ts video.m3u8
ffmpeg -nostdin -loglevel error -y "${source[@]}" -f mpegts clip.ts
ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 -c:a aac -b:a 64k \
  -f mpegts tone.ts
grep -v -e '^#EXT-X-ENDLIST' -e '^#EXT-X-PLAYLIST-TYPE' video.m3u8 > live.m3u8
head -c 20000 /dev/zero | tr '\0' 'x' > garbage.ts
