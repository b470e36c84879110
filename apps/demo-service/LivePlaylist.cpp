#include "apps/demo-service/LivePlaylist.h"

#include <cstdio>

namespace demo {
namespace {

std::string millisAsSeconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace

int64_t LivePlaylist::newestId(const CdnMedia::LiveStream& live, int64_t nowMs) { return nowMs / live.segmentMs - 1; }

const CdnMedia::Segment& LivePlaylist::segmentFor(const CdnMedia::LiveStream& live, int64_t id) {
    return live.segments[static_cast<size_t>(id % static_cast<int64_t>(live.segments.size()))];
}

std::string LivePlaylist::write(const CdnMedia& media, int64_t nowMs, const std::string& otherNodeFolder) {
    const CdnMedia::LiveStream& live = media.live();
    const int64_t newest = newestId(live, nowMs);
    const int64_t first = std::max<int64_t>(0, newest - kWindowSegments + 1);
    std::string text = "#EXTM3U\r\n#EXT-X-VERSION:3\r\n";
    text += "#EXT-X-TARGETDURATION:" + std::to_string((live.segmentMs + 999) / 1000) + "\r\n";
    text += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\r\n";
    text += "#EXT-ZENTO-M3U8-TYPE:live\r\n#EXT-ZENTO-M3U8-VER:2\r\n";
    text += "#EXT-ZENTO-PIC-WIDTH:" + std::to_string(media.width()) + "\r\n";
    text += "#EXT-ZENTO-PIC-HEIGHT:" + std::to_string(media.height()) + "\r\n";
    text += "#EXT-ZENTO-PROGRAM-ID:" + live.programId + "\r\n";
    for (int64_t id = first; id <= newest; ++id) {
        const CdnMedia::Segment& segment = segmentFor(live, id);
        const std::string uri = std::to_string(id) + ".ts";
        if (id % static_cast<int64_t>(live.segments.size()) == 0) text += "#EXT-X-DISCONTINUITY\r\n";
        text += "#EXT-ZENTO-SEGMENT-ID:" + std::to_string(id) + "\r\n";
        text += "#EXT-ZENTO-START-TIME:" + millisAsSeconds(id * live.segmentMs) + "\r\n";
        text += "#EXT-ZENTO-PATH1:" + otherNodeFolder + uri + "\r\n";
        // Piece ids stay unique along the stream: segment id × stride + index.
        int64_t pieceId = id * live.pieceIdStride;
        for (const auto& [size, checksum] : segment.pieces)
            text += "#EXT-ZENTO-CKS:PN=" + std::to_string(pieceId++) + ",SZ=" + std::to_string(size) +
                    ",CKS=" + std::to_string(checksum) + "\r\n";
        text += "#EXTINF:" + millisAsSeconds(segment.durationMs) + ",\r\n" + uri + "\r\n";
    }
    return text;
}

}  // namespace demo
