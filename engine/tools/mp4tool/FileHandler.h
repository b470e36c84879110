#pragma once
#include <cstdint>
#include <string>

#include "engine/tools/mp4tool/Audio.h"
#include "engine/tools/mp4tool/ByteArray.h"
#include "engine/tools/mp4tool/Video.h"

namespace tools::mp4tool {

// Demultiplexes one MPEG-2 transport stream segment into its AAC and H.264
// tracks (`audio`, `video`). One handler serves one segment.
class FileHandler {
public:
    FileHandler();
    virtual ~FileHandler() = default;

    // `data` holds the whole segment (storage = the bytes, length = their
    // count). True when the segment was walked to its end; false when a PES
    // header was refused, with the reason in `error`.
    bool parse(ByteArray& data);

    bool synced = false;    // a sync byte was just found: a packet body follows
    uint32_t pmtPid = 0;    // learned from the PAT; 0 until then
    uint32_t audioPid = 0;  // learned from the PMT
    uint32_t videoPid = 0;
    Audio audio;
    Video video;
    std::string error;

private:
    bool processPacket(ByteArray& data);
    void readPat(ByteArray& data);
    void readPmt(ByteArray& data);
};

}  // namespace tools::mp4tool
