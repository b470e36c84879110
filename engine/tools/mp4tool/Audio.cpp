#include "engine/tools/mp4tool/Audio.h"

#include <algorithm>

#include "engine/core/common/LogScope.h"
#include "engine/tools/mp4tool/PesHeader.h"

namespace tools::mp4tool {
namespace {

using namespace core::common::log_names;

constexpr LogScope kAudioLog{"tools::mp4tool::Audio"};

constexpr int32_t kFrameData = 7;
constexpr int32_t kHeaderSize = 7;
constexpr int32_t kCrcSize = 2;
constexpr uint64_t kFrameCapacity = 2048;
constexpr int32_t kSamplesPerFrame = 1024;
// Index 7 (22050 Hz) is taken as the core of HE-AAC v2: the configuration
// then signals SBR at 44100 Hz and parametric stereo explicitly.
constexpr int32_t kHeAacCoreIndex = 7;
constexpr uint8_t kHeAacV2Extension[] = {0x56, 0xE5, 0xA5, 0x48, 0x80};

constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

}  // namespace

Audio::Audio() { reset(); }

int32_t Audio::rateOf(int32_t frequencyIndex) {
    if (frequencyIndex < 0 || frequencyIndex > 12) return 44100;
    return kRates[frequencyIndex];
}

MediaInfo Audio::defaultInfo() {
    MediaInfo info;
    info.timescale = 44100;
    return info;
}

void Audio::reset() {
    state_ = 0;
    ptsPending_ = false;
    currentTime_ = pesTime_ = 0;
    frameDuration_ = profile_ = frequencyIndex_ = channelConfig_ = frameLength_ = remaining_ = 0;
    protectionAbsent_ = true;
    crcRemaining_ = 0;
    configPending_ = true;
    header_.clear();
    frame_.clear();
    track_.config.clear();
    track_.samples.clear();
    track_.info = defaultInfo();
    error_.clear();
}

bool Audio::process(ByteArray& data, bool payloadUnitStart) {
    if (payloadUnitStart && !readPesHeader(data)) return false;
    while (data.position < data.limit) {
        if (state_ == kFrameData) {
            readFrameData(data);
            continue;
        }
        uint8_t b = data.readU8();
        header_.putAt(static_cast<uint64_t>(state_), b);
        readHeaderByte(b);
    }
    return true;
}

bool Audio::readPesHeader(ByteArray& data) {
    PesHeader pes;
    bool complete = pes.read(data);
    // Stream ids 0xC0 and 0xD0 carry the AAC track.
    if ((pes.startCode | 0x10) != 0x000001D0) {
        kAudioLog(kLogError, "PES start code not found or not AAC/AVC, value: 0x%x", pes.startCode);
        error_ = "audio PES start code not found";
        return false;
    }
    if (!complete) {
        kAudioLog(kLogError, "%s", pes.problem.c_str());
        error_ = "audio " + pes.problem;
        return false;
    }
    if (!pes.hasPts()) {
        kAudioLog(kLogError, "No PTS in this audio PES packet, flags: 0x%x", pes.flags >> 6);
        error_ = "audio PES packet without PTS";
        return false;
    }
    pesTime_ = pes.ptsMs;
    ptsPending_ = true;
    return true;
}

void Audio::readHeaderByte(uint8_t b) {
    switch (state_) {
        case 0:
            if (ptsPending_) {
                currentTime_ = pesTime_;
                ptsPending_ = false;
            }
            if (b == 0xFF) state_ = 1;
            break;
        case 1:
            if ((b & 0xF0) == 0xF0) {
                protectionAbsent_ = (b & 1) != 0;
                state_ = 2;
            } else {
                state_ = 0;
            }
            break;
        case 2:
            profile_ = (b >> 6) & 3;
            frequencyIndex_ = (b >> 2) & 0xF;
            frameDuration_ = kSamplesPerFrame * 1000 / rateOf(frequencyIndex_);
            channelConfig_ = (b & 1) << 2;
            state_ = 3;
            break;
        case 3:
            channelConfig_ += b >> 6;
            frameLength_ = (b & 3) << 11;
            state_ = 4;
            break;
        case 4:
            frameLength_ += b * 8;
            state_ = 5;
            break;
        case 5:
            frameLength_ += b >> 5;
            state_ = 6;
            break;
        default: beginFrame(); break;
    }
}

// The seventh header byte was read: the raw frame follows, after the CRC
// when the header carries one.
void Audio::beginFrame() {
    int32_t headerSize = protectionAbsent_ ? kHeaderSize : kHeaderSize + kCrcSize;
    remaining_ = frameLength_ - headerSize;
    if (remaining_ <= 0) {
        // A frame too short to hold any raw data is a damaged header; look
        // for the next sync word instead of appending a negative count.
        kAudioLog(kLogInfo, "ADTS frame length %d leaves no data after its %d-byte header", frameLength_, headerSize);
        state_ = 0;
        return;
    }
    crcRemaining_ = protectionAbsent_ ? 0 : kCrcSize;
    frame_.reset(kFrameCapacity);
    if (configPending_) {
        buildConfig();
        configPending_ = false;
    }
    state_ = kFrameData;
}

void Audio::readFrameData(ByteArray& data) {
    uint64_t crcHere = std::min<uint64_t>(static_cast<uint64_t>(crcRemaining_), data.limit - data.position);
    data.position += crcHere;
    crcRemaining_ -= static_cast<int32_t>(crcHere);
    uint64_t available = data.limit - data.position;
    if (available < static_cast<uint64_t>(remaining_)) {
        frame_.putBytes(data, data.position, available);
        remaining_ -= static_cast<int32_t>(available);
        data.position = data.limit;
        return;
    }
    frame_.putBytes(data, data.position, static_cast<uint64_t>(remaining_));
    data.position += static_cast<uint64_t>(remaining_);
    remaining_ = 0;
    state_ = 0;
    MediaTag sample;
    sample.present = true;
    sample.timestamp = currentTime_;
    sample.data = frame_.bytes();
    track_.samples.push_back(std::move(sample));
    currentTime_ += frameDuration_;
}

void Audio::buildConfig() {
    bool heAac = frequencyIndex_ == kHeAacCoreIndex;
    track_.config.reset(heAac ? 7 : 2);
    track_.config.putAt(0, static_cast<uint8_t>(((profile_ + 1) << 3) | (frequencyIndex_ >> 1)));
    track_.config.putAt(1, static_cast<uint8_t>(((frequencyIndex_ & 1) << 7) | (channelConfig_ << 3)));
    if (heAac) {
        for (size_t i = 0; i < sizeof(kHeAacV2Extension); ++i) track_.config.putAt(2 + i, kHeAacV2Extension[i]);
    }
    track_.info.present = true;
    track_.info.channels = channelConfig_;
    track_.info.timescale = rateOf(frequencyIndex_);
    track_.info.sampleSize = 16;
}

}  // namespace tools::mp4tool
