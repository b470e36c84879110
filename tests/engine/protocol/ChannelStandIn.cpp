#include "tests/engine/protocol/ChannelStandIn.h"
#include "tests/engine/core/supernode/MetaDataTestAccess.h"

using core::supernode::MetaDataTestAccess;

#include "engine/protocol/TransportFactory.h"

namespace protocoltest {

ChannelStandIn::ChannelStandIn() { MetaDataTestAccess(meta).origin.channelId = "channel-1"; }

core::supernode::MetaSegment ChannelStandIn::MakeSegment(int64_t id, const std::string& url, int pieceCount,
                                                         int pieceSize, int64_t firstPieceId, int64_t fileOffset) {
    core::supernode::MetaSegment segment;
    segment.id = id;
    segment.url = url;
    segment.fileOffset = fileOffset;
    segment.duration = 10000;
    for (int i = 0; i < pieceCount; ++i) {
        core::supernode::MetaPiece piece;
        piece.id = firstPieceId + i;
        piece.type = core::supernode::MetaPiece::kTypeTn;
        piece.key = 100 + i;
        piece.offset = i * pieceSize;
        piece.size = pieceSize;
        piece.index = i;
        segment.pieces.push_back(piece);
    }
    segment.pieceTnCount = pieceCount;
    segment.size = pieceCount * pieceSize;
    return segment;
}

std::string ChannelStandIn::FileBytes(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed + i / 251) % 256);
    return bytes;
}

std::shared_ptr<protocol::base::Pool> ChannelStandIn::MakePool() {
    return std::make_shared<protocol::base::Pool>(environment, context, meta, io, &listener, protocol::MakeTransport);
}

}  // namespace protocoltest
