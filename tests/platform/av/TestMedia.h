#pragma once
#include <filesystem>
#include <string>

namespace avtest {

// Media made once per test run with ffmpeg's test sources: 4 s of 320x240
// video at 25 frames/s with a sine tone, as an HLS stream of 1 s segments
// ("video.m3u8"), the same stream without its end tag ("live.m3u8") and as
// one TS file ("clip.ts"); and "garbage.ts", which is no media at all.
struct TestMedia {
    static const TestMedia& shared();

    std::filesystem::path dir;
    bool made = false;
    double hlsDuration = 0;  // as ffprobe reads it
    int width = 320;
    int height = 240;
};

}  // namespace avtest
