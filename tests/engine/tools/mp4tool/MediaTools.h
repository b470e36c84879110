#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace mp4tooltest {

// Makes a 10-second TS segment with ffmpeg: 320x240 H.264 at 25 frames/s
// (no B-frames, so decode order is presentation order) and stereo AAC at the
// given rate. Returns false when ffmpeg failed.
bool makeSegment(const std::filesystem::path& file, int sampleRate);

// Frames per stream type ("video", "audio") that ffprobe decodes.
std::map<std::string, int> countFrames(const std::filesystem::path& file);

// What `ffmpeg -v error` prints while decoding the whole file.
std::string decodeErrors(const std::filesystem::path& file);

// Drops the access unit delimiter that opens each video PES packet, keeping
// every packet 188 bytes long by growing its adaptation-field stuffing.
std::string removeAccessUnitDelimiters(const std::string& ts, int* removed = nullptr);

// Counts access unit delimiters (start code, type 9) in a byte stream.
int countAccessUnitDelimiters(const std::string& bytes);

}  // namespace mp4tooltest
