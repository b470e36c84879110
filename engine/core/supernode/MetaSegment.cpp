#include "engine/core/supernode/MetaSegment.h"

#include "engine/core/common/Clock.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/UrlParser.h"
#include "engine/core/json/Value.h"

namespace core::supernode {

MetaSegment::MetaSegment() = default;
MetaSegment::~MetaSegment() = default;

int64_t MetaSegment::FindPieceIndex(int32_t pieceType, int64_t pieceId) const {
    // Ids of one type count up by one through a segment, so the piece is
    // looked for first where that puts it: every arriving piece is looked up,
    // and a walk from the front cost a segment the square of its piece count.
    if (!pieces.empty() && pieces.front().type == pieceType && pieceId >= pieces.front().id) {
        const uint64_t guess = static_cast<uint64_t>(pieceId) - static_cast<uint64_t>(pieces.front().id);
        if (guess < pieces.size() && pieces[guess].type == pieceType && pieces[guess].id == pieceId) {
            return static_cast<int64_t>(guess);
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].type == pieceType && pieces[i].id == pieceId) return static_cast<int64_t>(i);
    }
    return -1;
}

int64_t MetaSegment::UpdateCompletion() {
    completedPieceCount = 0;
    completedSize = 0;
    for (const MetaPiece& piece : pieces) {
        if (piece.completedTime < 1) continue;
        ++completedPieceCount;
        if (piece.size >= 1) completedSize += piece.size;
    }
    return NoteCompletion();
}

int64_t MetaSegment::AddCompletedPiece(const MetaPiece& piece) {
    // A count that no longer matches the list is rebuilt from it.
    if (completedPieceCount >= static_cast<int64_t>(pieces.size())) return UpdateCompletion();
    ++completedPieceCount;
    if (piece.size >= 1) completedSize += piece.size;
    return NoteCompletion();
}

int64_t MetaSegment::NoteCompletion() {
    const int64_t now = common::GetTickMicroseconds();
    lastReceiveTime = now;
    if (completedPieceCount == static_cast<int64_t>(pieces.size())) {
        completedTime = now;
        if (completedSize <= 0) completedSize = size;
    }
    if (startReceiveTime >= 1 && now > startReceiveTime) {
        receiveSpeed = completedSize * 1000000 / (now - startReceiveTime);
    }
    return now;
}

void MetaSegment::ResetReceiveState() {
    playedTime = 0;
    completedTime = 0;
    completedSize = 0;
    arrivedSize = 0;
    completedPieceCount = 0;
    for (MetaPiece& piece : pieces) {
        piece.playedTime = 0;
        piece.completedTime = 0;
    }
}

void MetaSegment::SetContentIdFromUrl(const std::string& segmentUrl) {
    std::string scheme, host, directory, path;
    unsigned port = 0;
    common::ParseUrl(segmentUrl, scheme, host, port, directory, path, false);
    contentId = common::MD5::HexString(path, false);
}

std::string MetaSegment::MakeLocalUrl(const std::string& channelId) const {
    return common::FormatString("/play/slices/%ld.ts?id=%s&segment=%ld", static_cast<long>(id), channelId.c_str(),
                                static_cast<long>(id));
}

void MetaSegment::ToJson(json::Value& out) const {
    using json::Int64;
    out["id"] = json::Value(static_cast<Int64>(id));
    out["index"] = json::Value(static_cast<unsigned>(index));
    out["duration"] = json::Value(static_cast<Int64>(duration));
    out["url"] = json::Value(uri);
    out["pieceCount"] = json::Value(static_cast<unsigned>(pieces.size()));
    out["pieceTnCount"] = json::Value(pieceTnCount);
    out["piecePnCount"] = json::Value(piecePnCount);
    out["size"] = json::Value(size);
    out["startTime"] = json::Value(static_cast<Int64>(startTime));
    out["startTimeActual"] = json::Value(static_cast<Int64>(startTimeActual));
    out["lastActiveTime"] = json::Value(static_cast<Int64>(lastActiveTime));
    out["completedTime"] = json::Value(static_cast<Int64>(completedTime));
    out["completedPieceCount"] = json::Value(static_cast<Int64>(completedPieceCount));
    out["completedSize"] = json::Value(static_cast<Int64>(completedSize));
    out["startReceiveTime"] = json::Value(static_cast<Int64>(startReceiveTime));
    out["lastReceiveTime"] = json::Value(static_cast<Int64>(lastReceiveTime));
    out["receiveSpeed"] = json::Value(static_cast<Int64>(receiveSpeed));
    out["beginOfMeta"] = json::Value(beginOfMeta);
    out["discontinuity"] = json::Value(discontinuity);
    int pending = 0;
    json::Value& list = out["pieces"];
    list = json::Value(json::arrayValue);
    for (const MetaPiece& piece : pieces) {
        if (piece.completedTime <= 0 && piece.receiveStartTime > 0) ++pending;
        json::Value item(json::objectValue);
        piece.ToJson(item);
        list.append(item);
    }
    out["pendingPieceCount"] = json::Value(pending);
}

bool MetaSegment::LessById(const MetaSegment& a, const MetaSegment& b) { return a.id < b.id; }

}  // namespace core::supernode
