#pragma once
#include <filesystem>

namespace avtest {

// The media make_media.sh made at build time (see there): video.m3u8,
// live.m3u8, clip.ts, tone.ts and garbage.ts.
struct TestMedia {
    static const TestMedia& shared();

    std::filesystem::path dir;
    bool made = false;
    double hlsDuration = 0;  // of video.m3u8, as ffprobe reads it
    int width = 320;
    int height = 240;
};

}  // namespace avtest
