#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/Pool.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/protocol/RecordingListener.h"
#include "tests/support/EngineLoop.h"

namespace protocoltest {

// What a channel owns for its transports: settings, request context, meta,
// the event listener and an I/O service. The pool is made on demand so that
// a test can shape the settings first.
struct ChannelStandIn {
    ChannelStandIn();

    // Segment whose pieces are pieceCount TN pieces of pieceSize bytes with
    // ids firstPieceId, firstPieceId + 1, ... in offset order.
    static core::supernode::MetaSegment MakeSegment(int64_t id, const std::string& url, int pieceCount, int pieceSize,
                                                    int64_t firstPieceId, int64_t fileOffset = -1);
    // Deterministic bytes for a file whose pieces are checked by content.
    static std::string FileBytes(size_t size, int seed);

    std::shared_ptr<protocol::base::Pool> MakePool();

    supernodetest::QuietEngineLog log;  // first, so that it goes last
    testsupport::EngineLoop io;
    core::supernode::Enviroment environment;
    core::supernode::Context context;
    core::supernode::MetaData meta;
    RecordingListener listener;
};

}  // namespace protocoltest
