// Feeds one input to the playback tracker's reading of a cache file: the
// first byte picks the report kind (the cache folder), the rest is the file.
// A file that reads as a complete request is encoded again, as a retry sends it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "AppRequest.pb.h"
#include "EnvironmentRequest.pb.h"
#include "EventRequest.pb.h"
#include "MusicPlayRequest.pb.h"
#include "PlayRequest.pb.h"
#include "WidgetRequest.pb.h"

namespace {

template <class Request>
void ReadCacheFile(const std::string& bytes) {
    Request request;
    if (!request.ParsePartialFromString(bytes) || !request.IsInitialized()) return;
    std::string again;
    request.SerializeToString(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0: ReadCacheFile<msg::EnvironmentRequest>(bytes); break;
        case 1: ReadCacheFile<msg::AppRequest>(bytes); break;
        case 2: ReadCacheFile<msg::EventRequest>(bytes); break;
        case 3: ReadCacheFile<msg::PlayRequest>(bytes); break;
        case 4: ReadCacheFile<msg::MusicPlayRequest>(bytes); break;
        default: ReadCacheFile<msg::WidgetRequest>(bytes); break;
    }
    return 0;
}
