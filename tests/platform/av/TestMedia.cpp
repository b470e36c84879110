#include "tests/platform/av/TestMedia.h"

#include <fstream>
#include <memory>

#include "tests/support/TestSupport.h"

namespace avtest {
namespace {

bool makeMedia(TestMedia& media) {
    const std::string dir = media.dir.string();
    const std::string input =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
        "-pix_fmt yuv420p -c:a aac -b:a 64k ";
    if (testsupport::runCommand(input + "-f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename " + dir +
                                "/seg%d.ts " + dir + "/video.m3u8") != 0)
        return false;
    if (testsupport::runCommand(input + "-f mpegts " + dir + "/clip.ts") != 0) return false;
    std::string playlist = testsupport::readFile(media.dir / "video.m3u8");
    const size_t endTag = playlist.find("#EXT-X-ENDLIST");
    if (endTag == std::string::npos) return false;
    std::string live = playlist.substr(0, endTag);
    const size_t typeTag = live.find("#EXT-X-PLAYLIST-TYPE:VOD\n");
    if (typeTag != std::string::npos) live.erase(typeTag, 25);
    testsupport::writeFile(media.dir / "live.m3u8", live);
    testsupport::writeFile(media.dir / "garbage.ts", std::string(20000, 'x'));
    std::string duration;
    if (testsupport::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + dir + "/video.m3u8",
                                &duration) != 0)
        return false;
    media.hlsDuration = std::stod(duration);
    return true;
}

}  // namespace

const TestMedia& TestMedia::shared() {
    static std::unique_ptr<testsupport::TempDir> folder;
    static TestMedia media = [] {
        folder = std::make_unique<testsupport::TempDir>();
        TestMedia made;
        made.dir = folder->path();
        made.made = makeMedia(made);
        return made;
    }();
    return media;
}

}  // namespace avtest
