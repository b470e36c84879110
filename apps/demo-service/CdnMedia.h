#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// The CDN's media, read once from a folder made by testdata/engine/make_media.py
// (its index is media.json): the recorded video with its engine playlist and
// checksum XML, and the material the live stream cycles through.
class CdnMedia {
public:
    struct Segment {
        std::string name;  // file name, as the playlists refer to it
        int64_t durationMs = 0;
        std::string bytes;
        // Live only: (size, 16-bit fold checksum) of each piece, in order.
        std::vector<std::pair<int64_t, int64_t>> pieces;
    };
    struct Video {
        std::string name;  // the path component naming it, "demo"
        std::string programId;
        std::vector<Segment> segments;
        std::string playlist;   // engine playlist text
        std::string checksums;  // checksum XML of the segments joined in order
        std::string wholeFile;  // the segments joined in order
    };
    struct LiveStream {
        std::string name;  // "demo-live"
        std::string programId;
        std::vector<Segment> segments;
        int64_t segmentMs = 0;      // every live segment lasts this long
        int64_t pieceIdStride = 0;  // piece ids of live segment n start at n × stride
    };

    // Throws std::runtime_error naming what is missing or inconsistent.
    explicit CdnMedia(const std::filesystem::path& folder);

    const Video& video() const { return video_; }
    const LiveStream& live() const { return live_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The segment whose file name is name, or null.
    const Segment* videoSegment(const std::string& name) const;

private:
    Video video_;
    LiveStream live_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace demo
