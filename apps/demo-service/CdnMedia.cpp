#include "apps/demo-service/CdnMedia.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "apps/demo-service/DataFiles.h"

namespace demo {
namespace {

using json = nlohmann::json;

std::string readMediaFile(const std::filesystem::path& folder, const std::string& name) {
    return DataFiles::readWhole(DataFiles::inside(folder, name, "media file"));
}

CdnMedia::Segment readSegment(const std::filesystem::path& folder, const json& entry) {
    CdnMedia::Segment segment;
    const std::string file = entry.at("file").get<std::string>();
    segment.name = std::filesystem::path(file).filename().string();
    segment.durationMs = entry.at("durationMs").get<int64_t>();
    segment.bytes = readMediaFile(folder, file);
    if (segment.durationMs <= 0) throw std::runtime_error("media.json: " + file + " has no duration");
    if (static_cast<int64_t>(segment.bytes.size()) != entry.at("size").get<int64_t>())
        throw std::runtime_error("media.json: " + file + " does not have the size the index gives");
    int64_t pieceBytes = 0;
    for (const json& piece : entry.value("pieces", json::array())) {
        segment.pieces.emplace_back(piece.at(0).get<int64_t>(), piece.at(1).get<int64_t>());
        pieceBytes += segment.pieces.back().first;
    }
    if (!segment.pieces.empty() && pieceBytes != static_cast<int64_t>(segment.bytes.size()))
        throw std::runtime_error("media.json: the pieces of " + file + " do not cover it");
    return segment;
}

std::vector<CdnMedia::Segment> readSegments(const std::filesystem::path& folder, const json& list) {
    std::vector<CdnMedia::Segment> segments;
    for (const json& entry : list) segments.push_back(readSegment(folder, entry));
    if (segments.empty()) throw std::runtime_error("media.json: a stream without segments");
    return segments;
}

}  // namespace

CdnMedia::CdnMedia(const std::filesystem::path& folder) {
    json index = json::parse(DataFiles::readWhole(folder / "media.json"), nullptr, false);
    if (index.is_discarded() || !index.is_object()) throw std::runtime_error("media.json is not a JSON object");
    try {
        width_ = index.at("width").get<int>();
        height_ = index.at("height").get<int>();

        const json& vod = index.at("vod");
        video_.name = vod.at("name").get<std::string>();
        video_.programId = vod.at("programId").get<std::string>();
        video_.segments = readSegments(folder, vod.at("segments"));
        video_.playlist = readMediaFile(folder, vod.at("playlist").get<std::string>());
        video_.checksums = readMediaFile(folder, vod.at("checksums").get<std::string>());
        for (const Segment& segment : video_.segments) video_.wholeFile += segment.bytes;

        const json& live = index.at("live");
        live_.name = live.at("name").get<std::string>();
        live_.programId = live.at("programId").get<std::string>();
        live_.segments = readSegments(folder, live.at("segments"));
    } catch (const json::exception& error) {
        throw std::runtime_error(std::string("media.json: ") + error.what());
    }
    live_.segmentMs = live_.segments.front().durationMs;
    for (const Segment& segment : live_.segments) {
        if (segment.durationMs != live_.segmentMs)
            throw std::runtime_error("media.json: live segments of different durations");
        if (segment.pieces.empty()) throw std::runtime_error("media.json: a live segment without pieces");
        live_.pieceIdStride = std::max<int64_t>(live_.pieceIdStride, segment.pieces.size());
    }
}

const CdnMedia::Segment* CdnMedia::videoSegment(const std::string& name) const {
    for (const Segment& segment : video_.segments)
        if (segment.name == name) return &segment;
    return nullptr;
}

}  // namespace demo
