#pragma once
#include "engine/core/supernode/MetaData.h"

namespace core::supernode {

// The tests' way to arrange a meta's origin and header values directly,
// without a playlist to parse.
struct MetaDataTestAccess {
    explicit MetaDataTestAccess(MetaData& meta) : origin(meta.origin_), header(meta.header_) {}

    MetaData::Origin& origin;
    MetaData::Header& header;
};

}  // namespace core::supernode
