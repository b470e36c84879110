// Feeds one input to both XML readers of the engine: the download list
// document and the checksum XML that a CDN node sends (also through the file
// meta that is built from it).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/platform/RvnDownloadListParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::Log;
    if (Log::Create()) Log::Instance()->SetLogType(0);

    const std::string text(reinterpret_cast<const char*>(data), size);
    RvnDownloadListParser::apply(text, {RvnDownloadItem{}});

    core::supernode::MetaData meta;
    int32_t pieceSize = 0;
    std::map<int64_t, uint32_t> checksums;
    meta.ParseChecksumXml(pieceSize, checksums, text);
    meta.SetMetaUrl("http://127.0.0.1/video/a.ts");
    meta.ParseFileMeta("http://127.0.0.1/video/a.ts", {{"content-length", "20000"}}, text);
    return 0;
}
