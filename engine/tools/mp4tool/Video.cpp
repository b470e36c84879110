#include "engine/tools/mp4tool/Video.h"

#include <algorithm>

#include "engine/core/common/LogScope.h"
#include "engine/tools/mp4tool/PesHeader.h"

namespace tools::mp4tool {
namespace {

using namespace core::common::log_names;

constexpr LogScope kVideoLog{"tools::mp4tool::Video"};

constexpr uint64_t kUnitCapacity = 1024;
constexpr uint32_t kVideoStartCode = 0x000001E0;

enum NalType : int {
    kSlice = 1,
    kPartitionA = 2,
    kPartitionC = 4,
    kIdrSlice = 5,
    kSei = 6,
    kSps = 7,
    kPps = 8,
    kAccessUnitDelimiter = 9,
};

bool isSlice(int type) { return type >= kSlice && type <= kIdrSlice; }

// Without access unit delimiters a new access unit is found the way the
// H.264 byte stream defines its start: by an SEI or prefix unit (types 14-18)
// after the picture, or by a slice that begins a new picture. A slice whose
// first_mb_in_slice is 0 begins one; that field is the first ue(v) after the
// header byte, and it is 0 exactly when the first bit is set. Slices of one
// picture never restart at macroblock 0, so pictures of several slices stay
// whole. (SPS and PPS also end the picture; they are handled by the caller
// since they are not stored in samples.)
bool beginsAccessUnit(const H264Nalu& nalu) {
    int type = nalu.type();
    if (type == kSei || (type >= 14 && type <= 18)) return true;
    if (type == kSlice || type == kPartitionA || type == kIdrSlice) {
        return nalu.data.size() >= 2 && (static_cast<uint8_t>(nalu.data[1]) & 0x80) != 0;
    }
    return false;
}

}  // namespace

Video::Video() { reset(); }

MediaInfo Video::defaultInfo() {
    MediaInfo info;
    info.width = 480;
    info.height = 272;
    info.timescale = 1000;
    return info;
}

void Video::reset() {
    zeroState_ = 0;
    currentTime_ = 0;
    pendingTime_ = 0;
    pending_.reset(kUnitCapacity);
    sampleData_.clear();
    track_.config.clear();
    track_.samples.clear();
    sample_ = MediaTag();
    sampleHasPicture_ = false;
    track_.info = defaultInfo();
    error_.clear();
}

bool Video::process(ByteArray& data, bool payloadUnitStart) {
    if (payloadUnitStart && !readPesHeader(data)) return false;
    std::vector<H264Nalu> batch;
    scanStartCodes(data, batch);
    applyBatch(batch);
    return true;
}

bool Video::readPesHeader(ByteArray& data) {
    PesHeader pes;
    bool complete = pes.read(data);
    if (pes.startCode != kVideoStartCode) {
        kVideoLog(kLogError, "PES start code not found or not AAC/AVC, value: 0x%x", pes.startCode);
        error_ = "video PES start code not found";
        return false;
    }
    if (!complete) {
        kVideoLog(kLogError, "%s", pes.problem.c_str());
        error_ = "video " + pes.problem;
        return false;
    }
    if (!pes.hasPts()) {
        kVideoLog(kLogError, "PES packet without PTS cannot be decoded, flags: 0x%x", pes.flags >> 6);
        error_ = "video PES packet without PTS";
        return false;
    }
    currentTime_ = pes.hasDts() ? pes.dtsMs : pes.ptsMs;
    return true;
}

// A NAL unit is everything between two start codes; the bytes after the last
// start code of the payload stay in `pending_` for the next packet.
void Video::scanStartCodes(ByteArray& data, std::vector<H264Nalu>& batch) {
    uint64_t copied = data.position;  // payload bytes before this are in `pending_`
    while (data.position < data.limit) {
        uint8_t d = data.readU8();
        if (zeroState_ == 0) {
            if (d == 0) zeroState_ = 1;
        } else if (zeroState_ == 1) {
            zeroState_ = d == 0 ? 2 : 0;
        } else if (d == 1) {
            pending_.putBytes(data, copied, data.position - copied);
            copied = data.position;
            completePending(batch);
        } else if (d != 0) {
            zeroState_ = 0;
        }
    }
    if (copied < data.limit) pending_.putBytes(data, copied, data.limit - copied);
}

// `pending_` ends with the 3-byte start code just found; what precedes it is a
// unit when at least 2 bytes long.
void Video::completePending(std::vector<H264Nalu>& batch) {
    if (pending_.length >= 5) {
        pending_.truncate(pending_.length - 3);
        H264Nalu nalu;
        nalu.data = pending_.bytes();
        nalu.timestamp = pendingTime_;
        if (nalu.type() != 0) batch.push_back(std::move(nalu));
    }
    pending_.reset(kUnitCapacity);
    pendingTime_ = currentTime_;
    zeroState_ = 0;
}

void Video::applyBatch(const std::vector<H264Nalu>& batch) {
    const H264Nalu* sps = nullptr;
    const H264Nalu* pps = nullptr;
    for (const H264Nalu& nalu : batch) {
        if (nalu.type() == kSps) sps = &nalu;
        if (nalu.type() == kPps) pps = &nalu;
    }
    if (sps != nullptr && pps != nullptr) buildAvcConfig(sps->data, pps->data);
    for (const H264Nalu& nalu : batch) addToAccessUnit(nalu);
}

void Video::buildAvcConfig(const std::string& sps, const std::string& pps) {
    // The record stores each length in 16 bits and copies profile,
    // compatibility and level from the SPS's first bytes.
    if (sps.size() < 4 || sps.size() > 0xFFFF || pps.size() > 0xFFFF) {
        kVideoLog(kLogInfo, "Parameter sets of %zu and %zu bytes not usable", sps.size(), pps.size());
        return;
    }
    track_.config.reset(kUnitCapacity);
    track_.config.putU8(0x01);
    track_.config.putBytes(sps.data() + 1, 3);
    track_.config.putU8(0xFF);  // 4-byte NAL unit lengths
    track_.config.putU8(0xE1);  // one SPS
    track_.config.putU8(static_cast<uint8_t>(sps.size() >> 8));
    track_.config.putU8(static_cast<uint8_t>(sps.size()));
    track_.config.putBytes(sps.data(), sps.size());
    track_.config.putU8(0x01);  // one PPS
    track_.config.putU8(static_cast<uint8_t>(pps.size() >> 8));
    track_.config.putU8(static_cast<uint8_t>(pps.size()));
    track_.config.putBytes(pps.data(), pps.size());
}

void Video::addToAccessUnit(const H264Nalu& nalu) {
    int type = nalu.type();
    if (type == kAccessUnitDelimiter) {
        closeSample();
        openSample(nalu.timestamp);
        writeNalu(nalu);
        return;
    }
    if (type == kSps || type == kPps) {
        if (sampleHasPicture_) closeSample();
        return;
    }
    if (sampleHasPicture_ && beginsAccessUnit(nalu)) closeSample();
    if (!sample_.present) openSample(nalu.timestamp);
    if (type == kIdrSlice) sample_.key = true;
    if (isSlice(type)) sampleHasPicture_ = true;
    writeNalu(nalu);
}

void Video::openSample(int64_t timestamp) {
    sample_ = MediaTag();
    sample_.present = true;
    sample_.timestamp = timestamp;
    sampleData_.reset(kUnitCapacity);
    sampleHasPicture_ = false;
}

// Appends the open sample when it holds anything, and leaves none open.
void Video::closeSample() {
    if (sample_.present && sampleData_.length > 0) {
        sample_.data = sampleData_.bytes();
        track_.samples.push_back(sample_);
        track_.info.present = true;
        // The span from the first sample to the latest sample boundary; the
        // stream's clock does not start at 0 in a segment cut from a longer
        // stream.
        int64_t span = std::max<int64_t>(0, currentTime_ - track_.samples.front().timestamp);
        track_.info.duration = static_cast<double>(track_.info.timescale) * static_cast<double>(span) / 1000.0;
    }
    sample_ = MediaTag();
    sampleData_.clear();
    sampleHasPicture_ = false;
}

void Video::writeNalu(const H264Nalu& nalu) {
    sampleData_.putU32(static_cast<uint32_t>(nalu.data.size()));
    sampleData_.putBytes(nalu.data.data(), nalu.data.size());
}

void Video::finish() {
    std::vector<H264Nalu> batch;
    H264Nalu last;
    last.data = pending_.bytes();
    last.timestamp = pendingTime_;
    if (last.type() != 0) batch.push_back(std::move(last));
    applyBatch(batch);
    pending_.reset(kUnitCapacity);
    zeroState_ = 0;
    closeSample();
}

}  // namespace tools::mp4tool
