#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/tools/mp4tool/MediaInfo.h"
#include "engine/tools/mp4tool/Track.h"

namespace tools::mp4tool {

class Mp4BoxWriter;

// Lays out one MP4 file from the two tracks of a parsed segment: `ftyp`, a
// `moov` with one H.264 and one AAC track (one chunk each, uniform sample
// durations), a `free` box filling the header area, then `mdat` with every
// video sample followed by every audio sample.
class Mp4Handler : public std::enable_shared_from_this<Mp4Handler> {
public:
    Mp4Handler();
    virtual ~Mp4Handler() = default;

    // hint: width, height and duration (ms) from the playlist; values below 1
    // leave what the stream gave. `output` is replaced by the whole file.
    // False, leaving `output` alone, when a track has no sample or the file
    // would outgrow 32-bit offsets; `error` then says why.
    bool writeMp4(const MediaInfo& hint, const Track& audioSource, const Track& videoSource, std::string& output);

    // The writer's own copies of the tracks, each sample with its offset in
    // the file once a file was written.
    const Track& audioTrack() const { return audio_; }
    const Track& videoTrack() const { return video_; }
    // Bytes before the first video sample: `ftyp`, `moov`, `free` and the
    // `mdat` header.
    int64_t headerSize() const { return headerSize_; }
    // Why the last file could not be written.
    const std::string& error() const { return error_; }

private:
    // Copies the parsed tracks into the writer's stores, giving each sample
    // its offset within its track's chunk.
    void collectSamples(const Track& audioSource, const Track& videoSource);
    void applyHint(const MediaInfo& hint);
    void spreadAudioOverVideo();
    void placeChunks();
    std::string writeHeaderBoxes();
    void copySampleData(std::string& output);

    void writeFtyp(Mp4BoxWriter& w);
    void writeMoov(Mp4BoxWriter& w);
    void writeMvhd(Mp4BoxWriter& w);
    void writeMatrix(Mp4BoxWriter& w);
    void writeTrak(Mp4BoxWriter& w, bool isVideo);
    void writeTkhd(Mp4BoxWriter& w, bool isVideo);
    void writeMdia(Mp4BoxWriter& w, bool isVideo);
    void writeMdhd(Mp4BoxWriter& w, const MediaInfo& info);
    void writeHdlr(Mp4BoxWriter& w, bool isVideo);
    void writeMinf(Mp4BoxWriter& w, bool isVideo);
    void writeDinf(Mp4BoxWriter& w);
    void writeStbl(Mp4BoxWriter& w, bool isVideo);
    void writeAvc1(Mp4BoxWriter& w);
    void writeMp4a(Mp4BoxWriter& w);
    void writeEsds(Mp4BoxWriter& w);
    void writeStts(Mp4BoxWriter& w, std::size_t count, double duration);
    void writeStss(Mp4BoxWriter& w);
    void writeStsc(Mp4BoxWriter& w, std::size_t count);
    void writeStsz(Mp4BoxWriter& w, const std::vector<MediaTag>& samples);
    void writeStco(Mp4BoxWriter& w, int64_t chunkOffset);

    uint32_t audioDurationInMovieUnits() const;
    uint32_t audioBitRate() const;

    Track audio_;
    Track video_;
    int64_t headerSize_ = 0;
    int64_t videoChunkOffset_ = 0;
    int64_t videoBytes_ = 0;
    int64_t audioChunkOffset_ = 0;
    int64_t audioBytes_ = 0;
    int64_t mdatPayloadSize_ = 0;
    uint32_t creationTime_ = 0;  // seconds since 1904-01-01
    uint32_t modificationTime_ = 0;
    std::string error_;
};

}  // namespace tools::mp4tool
