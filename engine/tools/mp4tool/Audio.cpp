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

void Audio::reset() {
    state = 0;
    ptsPending = false;
    currentTime = pesTime = 0;
    frameDuration = profile = frequencyIndex = channelConfig = frameLength = remaining = 0;
    protectionAbsent = true;
    crcRemaining = 0;
    configPending = true;
    header.clear();
    frame.clear();
    config.clear();
    samples.clear();
    info = MediaInfo();
    info.timescale = 44100;
    error.clear();
}

bool Audio::process(ByteArray& data, bool payloadUnitStart) {
    if (payloadUnitStart && !readPesHeader(data)) return false;
    while (data.position < data.limit) {
        if (state == kFrameData) {
            readFrameData(data);
            continue;
        }
        uint8_t b = data.readU8();
        header.putAt(static_cast<uint64_t>(state), b);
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
        error = "audio PES start code not found";
        return false;
    }
    if (!complete) {
        kAudioLog(kLogError, "%s", pes.problem.c_str());
        error = "audio " + pes.problem;
        return false;
    }
    if (!pes.hasPts()) {
        kAudioLog(kLogError, "No PTS in this audio PES packet, flags: 0x%x", pes.flags >> 6);
        error = "audio PES packet without PTS";
        return false;
    }
    pesTime = pes.ptsMs;
    ptsPending = true;
    return true;
}

void Audio::readHeaderByte(uint8_t b) {
    switch (state) {
        case 0:
            if (ptsPending) {
                currentTime = pesTime;
                ptsPending = false;
            }
            if (b == 0xFF) state = 1;
            break;
        case 1:
            if ((b & 0xF0) == 0xF0) {
                protectionAbsent = (b & 1) != 0;
                state = 2;
            } else {
                state = 0;
            }
            break;
        case 2:
            profile = (b >> 6) & 3;
            frequencyIndex = (b >> 2) & 0xF;
            frameDuration = kSamplesPerFrame * 1000 / rateOf(frequencyIndex);
            channelConfig = (b & 1) << 2;
            state = 3;
            break;
        case 3:
            channelConfig += b >> 6;
            frameLength = (b & 3) << 11;
            state = 4;
            break;
        case 4:
            frameLength += b * 8;
            state = 5;
            break;
        case 5:
            frameLength += b >> 5;
            state = 6;
            break;
        default: beginFrame(); break;
    }
}

// The seventh header byte was read: the raw frame follows, after the CRC
// when the header carries one.
void Audio::beginFrame() {
    int32_t headerSize = protectionAbsent ? kHeaderSize : kHeaderSize + kCrcSize;
    remaining = frameLength - headerSize;
    if (remaining <= 0) {
        // A frame too short to hold any raw data is a damaged header; look
        // for the next sync word instead of appending a negative count.
        kAudioLog(kLogInfo, "ADTS frame length %d leaves no data after its %d-byte header", frameLength, headerSize);
        state = 0;
        return;
    }
    crcRemaining = protectionAbsent ? 0 : kCrcSize;
    frame.reset(kFrameCapacity);
    if (configPending) {
        buildConfig();
        configPending = false;
    }
    state = kFrameData;
}

void Audio::readFrameData(ByteArray& data) {
    uint64_t crcHere = std::min<uint64_t>(static_cast<uint64_t>(crcRemaining), data.limit - data.position);
    data.position += crcHere;
    crcRemaining -= static_cast<int32_t>(crcHere);
    uint64_t available = data.limit - data.position;
    if (available < static_cast<uint64_t>(remaining)) {
        frame.putBytes(data, data.position, available);
        remaining -= static_cast<int32_t>(available);
        data.position = data.limit;
        return;
    }
    frame.putBytes(data, data.position, static_cast<uint64_t>(remaining));
    data.position += static_cast<uint64_t>(remaining);
    remaining = 0;
    state = 0;
    MediaTag sample;
    sample.present = true;
    sample.timestamp = currentTime;
    sample.data = frame.bytes();
    samples.push_back(std::move(sample));
    currentTime += frameDuration;
}

void Audio::buildConfig() {
    bool heAac = frequencyIndex == kHeAacCoreIndex;
    config.reset(heAac ? 7 : 2);
    config.putAt(0, static_cast<uint8_t>(((profile + 1) << 3) | (frequencyIndex >> 1)));
    config.putAt(1, static_cast<uint8_t>(((frequencyIndex & 1) << 7) | (channelConfig << 3)));
    if (heAac) {
        for (size_t i = 0; i < sizeof(kHeAacV2Extension); ++i) config.putAt(2 + i, kHeAacV2Extension[i]);
    }
    info.present = true;
    info.channels = channelConfig;
    info.timescale = rateOf(frequencyIndex);
    info.sampleSize = 16;
}

}  // namespace tools::mp4tool
