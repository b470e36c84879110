#pragma once
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>

namespace core::media::lib {

// Writes a progressive FLV body: file header, a script-data tag, then audio
// and video tags with times relative to the script-data tag. Sequence
// headers seen before the script-data tag are kept and written right after
// it, so a reader always meets them before the first frame.
class FlvMuxer {
public:
    explicit FlvMuxer(std::streambuf* output) : output_(output) {}

    // False when the header was already written.
    bool WriteHeader(bool hasAudio, bool hasVideo);
    void WriteMetadataTag(uint32_t timestamp, const uint8_t* data, size_t length);
    void WriteVideoTag(uint32_t timestamp, const uint8_t* data, size_t length);
    void WriteAudioTag(uint32_t timestamp, const uint8_t* data, size_t length);

private:
    enum TagType : uint8_t { kAudio = 8, kVideo = 9, kScript = 18 };

    void WriteTag(TagType type, uint32_t relativeTime, const uint8_t* data, size_t length);
    void Put(const void* data, size_t length);

    std::streambuf* output_;
    uint32_t baseTimestamp_ = 0;  // milliseconds
    uint32_t lastTagSize_ = 0;
    bool headerWritten_ = false;
    bool metadataWritten_ = false;
    std::string keptAvcSequenceHeader_;
    std::string keptAacSequenceHeader_;
};

}  // namespace core::media::lib
